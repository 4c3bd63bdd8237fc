// The sequencer's own events: adding, removing, clearing, shifting, dumping, and notifications.
#include "sequencer/event_store.h"

#include "eventlist/event_list.h"
#include "eventlist/event_list_methods.h"
#include "module_globals.h"
#include "sequencer/event_refs.h"
#include "sequencer/message_args.h"
#include "sequencer/params.h"
#include "sequencer/restore_batch.h"
#include "sequencer/shared_mirror.h"
#include "sequencer/window_messages.h"

#include <cstring>
#include <new>

namespace {

// True when a starts at or before b: used to find the end of a run of equal times.
long seq_event_not_later(void* a, void* b) {
    return static_cast<seq_event*>(a)->v[EV_TIME] <= static_cast<seq_event*>(b)->v[EV_TIME];
}

// Takes back the event just placed at `at` in x's list. By its index, which needs no memory:
// finding it by its address may build the list's index of addresses.
void unplace(sequencer* x, seq_event* e, long at) {
    if (linklist_getindex(x->events, at) == e)
        linklist_chuckindex(x->events, at);
    else
        linklist_chuckobject(x->events, e); // moved meanwhile by a listener
}

seq_event* refuse(sequencer* x, seq_event* e, bool say) {
    sysmem_freeptr(e);
    --x->adding;
    if (say) object_error(x, "out of memory: event not added");
    return nullptr;
}

// add_event: *mirrored (when given) gets the shared list's answer, -1 when there is none.
seq_event* add_event(sequencer* x, const int32_t values[EV_COUNT], long* mirrored,
                     bool say = true) {
    if (x->adding) return nullptr;
    x->adding = 1;
    auto* e = static_cast<seq_event*>(sysmem_newptr(sizeof(seq_event)));
    if (!e) return refuse(x, e, say);
    std::memcpy(e->v, values, sizeof e->v);
    event_list* list = x->shared_list;
    long result = -1;
    if (list && list->notifying) {
        // Adopting the list's pending clone, whose values e takes: its place comes after.
        result = event_list_add(list, e);
        try {
            linklist_insert_sorted(x->events, e, seq_event_earlier);
        } catch (const std::bad_alloc&) {
            if (result == 0) event_list_remove(list, e);
            return refuse(x, e, say);
        }
    } else {
        // Our place first, then the shared list's copy: when the list has no memory for it,
        // taking our place back needs none, so the two lists cannot come to differ.
        long at = -1;
        try {
            at = linklist_insert_sorted(x->events, e, seq_event_earlier);
        } catch (const std::bad_alloc&) {
            return refuse(x, e, say);
        }
        if (list) {
            result = event_list_add(list, e);
            // Refused with no re-entry to blame: the list had no memory for a copy, and keeps
            // none. An event the list (and the editor) would never show is not kept either.
            if (result != 0 && !list->busy) {
                unplace(x, e, at);
                return refuse(x, e, say);
            }
        }
    }
    if (mirrored) *mirrored = result;
    ++x->score_epoch;
    --x->adding;
    return e;
}

void free_event(void* item, void*) {
    sysmem_freeptr(item);
}

// Puts e back in order after its time changed, where a stable re-sort of the whole list would
// put it (the others are still in order): among events of its new time it keeps its place
// relative to those that were before or after it. Without walking the list.
void reposition(sequencer* x, seq_event* e) {
    const long old_index = linklist_objptr2index(x->events, e);
    if (old_index < 0) return;
    linklist_chuckobject(x->events, e);
    const long first_same = linklist_lowerbound(x->events, e, seq_event_earlier);
    const long after_same = linklist_lowerbound(x->events, e, seq_event_not_later);
    long place = old_index;
    if (place < first_same) place = first_same;
    if (place > after_same) place = after_same;
    linklist_insertindex(x->events, e, place);
}

// An event leaves the sequence (the shared list removed it): nothing may keep referring to it.
void remove_event(sequencer* x, seq_event* e) {
    if (!holds_event(x, e)) return;
    if (x->cursor == e) x->cursor = event_after(x, e);
    linklist_chuckobject(x->events, e);
    if (x->shared_list) event_list_remove(x->shared_list, e); // absorbed: the list is removing
    refs_forget_event(x, e);
    ++x->events_epoch;
    ++x->follow_epoch;
    ++x->score_epoch;
    sysmem_freeptr(e);
}

void modify_event(sequencer* x, const modify_record* m) {
    if (!m || m->index < 0 || m->index >= EV_COUNT || !holds_event(x, m->event_id)) return;
    auto* e = static_cast<seq_event*>(m->event_id);
    e->v[m->index] = m->value;
    ++x->score_epoch;
    if (m->index == EV_TIME) reposition(x, e);
}

// The shared list asks for an event of ours for a record it is creating ("cloneevent"); its
// add operation replaces our placeholder values with the record's. A slot that already names
// an event is the list telling of a completed hanging note, not a creation. When the list has
// no pending clone for us to adopt, the record belongs to whoever cloned it: we keep no event
// for it (it would play placeholder values the editor never shows).
void create_event(sequencer* x, void* data) {
    if (!data || x->adding) return;
    auto** slot = static_cast<void**>(data);
    if (*slot) return;
    const int32_t placeholder[EV_COUNT] = {1000, 60, 100, 150, 1, 1, 0, 0};
    long mirrored = -1;
    seq_event* e = add_event(x, placeholder, &mirrored);
    if (e && mirrored != 0) {
        linklist_chuckobject(x->events, e);
        sysmem_freeptr(e);
        e = nullptr;
    }
    *slot = e;
}

} // namespace

long seq_event_earlier(void* a, void* b) {
    return static_cast<seq_event*>(a)->v[EV_TIME] < static_cast<seq_event*>(b)->v[EV_TIME];
}

seq_event* event_after(sequencer* x, seq_event* e) {
    void* next = nullptr;
    linklist_next(x->events, e, &next);
    return static_cast<seq_event*>(next);
}

seq_event* first_event(sequencer* x) {
    return static_cast<seq_event*>(linklist_getindex(x->events, 0));
}

bool holds_event(sequencer* x, const void* e) {
    return e && linklist_objptr2index(x->events, const_cast<void*>(e)) >= 0;
}

seq_event* sequencer_add_event(sequencer* x, const int32_t values[EV_COUNT]) {
    return add_event(x, values, nullptr);
}

seq_event* sequencer_add_event_quietly(sequencer* x, const int32_t values[EV_COUNT]) {
    return add_event(x, values, nullptr, false);
}

bool sequencer_load_events(sequencer* x, std::span<seq_event* const> in_time_order) {
    if (linklist_getsize(x->events) != 0) return false;
    if (in_time_order.empty()) return true;
    ++x->score_epoch;
    try {
        // In time order into an empty list, appending is the sorted insertion.
        static_assert(sizeof(seq_event*) == sizeof(void*));
        linklist_append_many(x->events, reinterpret_cast<void* const*>(in_time_order.data()),
                             static_cast<long>(in_time_order.size()));
    } catch (const std::bad_alloc&) {
        // The list was empty, and emptying it allocates nothing.
        linklist_clear(x->events);
        return false;
    }
    return true;
}

void sequencer_unload_events(sequencer* x) {
    ++x->score_epoch;
    linklist_clear(x->events);
}

void sequencer_reset(sequencer* x) {
    // Whatever a reset leads to may look at the events: the gathered ones join them first.
    restore_batch_hand_over(x);
    x->mode = transport_mode::idle;
    for (param_desc& p : x->params) {
        p.current = p.default_value;
        p.received = 0;
    }
    refs_discard_all(x);
    x->pending_count = 0;
    x->loading = 0;
    ++x->follow_epoch;
}

void sequencer_clear(sequencer* x) {
    sequencer_reset(x);
    x->cursor = nullptr;
    ++x->events_epoch;
    ++x->score_epoch;
    linklist_apply(x->events, free_event, nullptr);
    linklist_clear(x->events);
    if (x->shared_list) event_list_clear(x->shared_list);
    mute_discard_all(x);
}

void store_clear(sequencer* x) {
    sequencer_clear(x);
}

void store_delay(sequencer* x, vyr_long n) {
    seq_event* first = first_event(x);
    if (!first) return;
    void* last_item = nullptr;
    linklist_last(x->events, &last_item);
    const auto* last = static_cast<seq_event*>(last_item);
    // n is checked first, so that the shift below cannot overflow.
    const bool n_fits = clamp_to_int32(n) == n;
    const int64_t d = n_fits ? static_cast<int64_t>(n) - first->v[EV_TIME] : 0;
    if (n_fits && d == 0) return;
    const int64_t new_last = last->v[EV_TIME] + d;
    if (!n_fits || clamp_to_int32(new_last) != new_last) {
        object_error(x, "delay: %lld moves the sequence out of the time range",
                     static_cast<long long>(n));
        return;
    }
    // A constant shift keeps the order of both lists.
    for (seq_event* e = first; e; e = event_after(x, e))
        e->v[EV_TIME] = static_cast<int32_t>(e->v[EV_TIME] + d);
    ++x->score_epoch;
    mirror_shift(x, d);
}

void store_dump(sequencer* x) {
    object_post(x, "starting -- dumping internal event list");
    for (seq_event* e = first_event(x); e; e = event_after(x, e)) {
        const int32_t* v = e->v;
        object_post(x, "EVENT time:%ld pit:%ld vel:%ld dur:%ld chan:%ld track:%ld x1:%ld x2:%ld",
                    static_cast<long>(v[0]), static_cast<long>(v[1]), static_cast<long>(v[2]),
                    static_cast<long>(v[3]), static_cast<long>(v[4]), static_cast<long>(v[5]),
                    static_cast<long>(v[6]), static_cast<long>(v[7]));
    }
    object_post(x, "completed -- dumping internal event list");
    object_post(x, "starting -- dumping external event list");
    if (x->shared_list) event_list_dump(x->shared_list);
    object_post(x, "completed -- dumping external event list");
}

vyr_err store_notify(sequencer* x, vyr_symbol*, vyr_symbol* msg, void* sender, void* data) {
    const vyr_common_symbols* cs = g_module.common;
    // Only a shared list may become ours: anything else bound under the name is not one.
    if (msg == g_module.binding_notification && data &&
        object_classname(data) == g_event_list_words.class_name)
        x->shared_list = static_cast<event_list*>(data);
    if (sender && sender == x->shared_list) {
        if (msg == g_event_list_words.event_remove)
            remove_event(x, static_cast<seq_event*>(data));
        else if (msg == g_event_list_words.event_modify)
            modify_event(x, static_cast<const modify_record*>(data));
        else if (msg == g_event_list_words.event_create)
            create_event(x, data);
        else if (cs && msg == cs->s_free) {
            // The list is going away under us: stop mirroring into it.
            object_detach_byptr(x, x->shared_list);
            if (x->created_list == x->shared_list) x->created_list = nullptr;
            x->shared_list = nullptr;
        }
    } else if (sender && sender == x->window && cs && msg == cs->s_free) {
        window_messages_forget(x);
    }
    return 0;
}
