// Edits of the list's events by other objects, each value change announced by "event.modify".
#include <cmath>

#include "eventlist/event_list.h"
#include "eventlist/event_list_methods.h"
#include "eventlist/event_order.h"
#include "eventlist/hanging_notes.h"
#include "eventlist/list_value.h"

// Stores value `index` of r by the edit rule, keeping the order and the duration bound.
static void set_value(event_list* x, list_event* r, int index, double value) {
    const double before = r->v[index];
    r->v[index] = list_stored_value(index, value);
    if (index == EV_TIME) {
        reposition_after_time_change(x->ordered_events, r);
    } else if (index == EV_PITCH) {
        hanging_notes_pitch_edited(x, r, before);
    } else if (index == EV_DUR) {
        if (r->v[EV_DUR] < before) event_list_drop_duration(x, before);
        event_list_note_duration(x, r);
    }
}

long event_list_modifyeventvalue(event_list* x, void* id, long index, double value) {
    if (x->busy) return EVENT_LIST_IGNORED;
    // Listeners index their eight values with the announced index, so no other is accepted.
    if (!list_index_valid(index) || !std::isfinite(value)) return EVENT_LIST_FAILED;
    ++x->busy;
    list_event* r = event_list_record_of(x, id);
    if (!r) {
        --x->busy;
        return EVENT_LIST_FAILED;
    }
    set_value(x, r, static_cast<int>(index), value);
    modify_record change{id, static_cast<int32_t>(index), list_value_to_int32(value)};
    object_notify(x, g_event_list_words.event_modify, &change);
    --x->busy;
    return EVENT_LIST_DONE;
}

long event_list_modifyevent(event_list* x, void* id, const double* values) {
    if (!values) return EVENT_LIST_FAILED;
    // Each step checks `busy` on its own: the answer is the worst of the eight.
    long result = EVENT_LIST_DONE;
    for (long i = 0; i < EV_COUNT; ++i) {
        const long step = event_list_modifyeventvalue(x, id, i, values[i]);
        if (step == EVENT_LIST_FAILED)
            result = EVENT_LIST_FAILED;
        else if (step == EVENT_LIST_IGNORED && result == EVENT_LIST_DONE)
            result = EVENT_LIST_IGNORED;
    }
    return result;
}

void event_list_truncate(event_list* x) {
    linklist_apply(
        x->ordered_events,
        [](void* item, void*) {
            double& pitch = static_cast<list_event*>(item)->v[EV_PITCH];
            pitch = std::trunc(pitch);
        },
        nullptr);
}

long event_list_mirror_value(event_list* x, void* id, int index, double value) {
    if (!x || !list_index_valid(index) || !std::isfinite(value)) return -1;
    list_event* r = event_list_record_of(x, id);
    if (!r) return -1;
    set_value(x, r, index, value);
    // The owner knows the note's end now.
    if (index == EV_DUR && !list_event_hanging(r)) hanging_notes_forget(x, r);
    return 0;
}

void event_list_prepare_edits(event_list* x) {
    if (x) linklist_prepare_lookups(x->ordered_events);
}

void event_list_mirror_shift(event_list* x, double delta) {
    if (!x || !std::isfinite(delta)) return;
    double whole = std::trunc(delta);
    // Truncation and saturation never reverse two times, so the order stays valid.
    linklist_apply(
        x->ordered_events,
        [](void* item, void* arg) {
            double& time = static_cast<list_event*>(item)->v[EV_TIME];
            time = list_stored_value(EV_TIME, time + *static_cast<double*>(arg));
        },
        &whole);
}
