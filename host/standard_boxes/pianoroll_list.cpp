// The pianoroll and its shared list: finding it by name, attaching to it, the list's
// internal messages, and what its notifications change here.
#include "standard_boxes/box_look.h"
#include "standard_boxes/pianoroll.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace vyr::boxes {
namespace {

const char* const list_class_name = "scrivleteventlist";

struct ListWords {
    vyr_symbol* event_create = gensym("event.create");
    vyr_symbol* event_modify = gensym("event.modify");
    vyr_symbol* event_remove = gensym("event.remove");
    vyr_symbol* events_clear = gensym("events.clear");
    vyr_symbol* binding = gensym("globalsymbol_binding");
};
const ListWords& words() {
    static const ListWords w;
    return w;
}

EventValues values_of(const list_event* r) {
    EventValues v{};
    std::copy(std::begin(r->v), std::end(r->v), v.begin());
    return v;
}

template <typename F> void fetch(vyr_object* list, const char* name, F& into) {
    into = vyr_function<F>(object_method_direct_getmethod(list, gensym(name)));
}

void attach(pianoroll* x, vyr_object* list) {
    PianorollState& st = *x->st;
    ListCalls calls;
    fetch(list, "cloneevent", calls.cloneevent);
    fetch(list, "removeevent", calls.removeevent);
    fetch(list, "modifyevent", calls.modifyevent);
    fetch(list, "modifyeventvalue", calls.modifyeventvalue);
    fetch(list, "getcopy", calls.getcopy);
    fetch(list, "getsize", calls.getsize);
    fetch(list, "getindex", calls.getindex);
    fetch(list, "getid", calls.getid);
    fetch(list, "findregion", calls.findregion);
    if (!calls.complete()) {
        object_error(x, "%s is not an event list", x->name->s_name);
        return;
    }
    // The list's record is the module's own; the box only passes it back to the list's calls.
    st.list = reinterpret_cast<event_list*>(list);
    st.calls = calls;
    object_attach_byptr_register(x, list, common_symbols_gettable()->s_nobox);
    st.bounds_stale = true;
    pianoroll_queue_update(x);
    jbox_redraw(&x->b);
}

void events_cleared(pianoroll* x) {
    PianorollState& st = *x->st;
    st.selection.clear();
    st.reported = nullptr;
    st.drag = {};
    st.bounds = {};
    st.bounds_stale = false;
    st.bounds_shrunk = false;
    pianoroll_history_forget(x);
}

void forget_list(pianoroll* x) {
    PianorollState& st = *x->st;
    st.list = nullptr;
    st.calls = {};
    events_cleared(x);
}

// Which event an "event.create" names. The list sends the event_id itself (an event the
// sequencer added, or a clone that got the caller's slot as its id), or a slot that holds the
// id (a clone that a listener adopted, a completed hanging note), or a slot still empty (a
// pending clone that nobody adopted: no event yet).
void* created_id(pianoroll* x, void* data) {
    PianorollState& st = *x->st;
    if (!data) return nullptr;
    double values[8];
    if (st.calls.getcopy(st.list, data, values) == 0) return data;
    void* held = *static_cast<void**>(data);
    if (held && st.calls.getcopy(st.list, held, values) == 0) return held;
    return nullptr;
}

void event_created(pianoroll* x, void* data) {
    PianorollState& st = *x->st;
    EventValues v{};
    void* id = created_id(x, data);
    if (id && pianoroll_copy_event(x, id, v)) st.bounds.add(v);
}

void event_modified(pianoroll* x, const modify_record* m) {
    PianorollState& st = *x->st;
    if (!m) return;
    EventValues v{};
    if ((m->index == EV_TIME || m->index == EV_DUR || m->index == EV_PITCH) &&
        pianoroll_copy_event(x, m->event_id, v)) {
        st.bounds.add(v);
        // It may have been the note that ended last; the box's own edits know what it was.
        if (!st.editing) st.bounds_shrunk = true;
    }
    if (m->event_id == st.drag.id && m->index <= EV_DUR && !st.editing) st.drag = {};
    if (!st.editing && m->event_id == st.reported) st.report_stale = true;
}

void event_removed(pianoroll* x, void* id) {
    PianorollState& st = *x->st;
    if (!st.editing) st.bounds_shrunk = true;
    pianoroll_history_note_removed(x, id);
    if (st.drag.id == id) st.drag = {};
    if (st.selection.erase(id) && id == st.reported) {
        st.reported = nullptr;
        st.report_stale = !st.selection.empty();
    }
}

void deferred_update(pianoroll* x, vyr_symbol*, long, vyr_atom*) {
    PianorollState& st = *x->st;
    st.update_queued = false;
    pianoroll_update_extents(x, false);
    if (st.report_stale) {
        st.report_stale = false;
        pianoroll_report_selection(x);
    }
}

} // namespace

bool ListCalls::complete() const {
    return cloneevent && removeevent && modifyevent && modifyeventvalue && getcopy && getsize &&
           getindex && getid && findregion;
}

bool pianoroll_has_list(const pianoroll* x) {
    return x->st && x->st->list;
}

bool pianoroll_copy_event(const pianoroll* x, void* id, EventValues& out) {
    const PianorollState& st = *x->st;
    return st.list && id && st.calls.getcopy(st.list, id, out.data()) == 0;
}

void* pianoroll_id_at(pianoroll* x, long position) {
    PianorollState& st = *x->st;
    if (!st.list || position < 0) return nullptr;
    const list_event* record = st.calls.getindex(st.list, static_cast<unsigned long>(position));
    return record ? st.calls.getid(st.list, record) : nullptr;
}

void pianoroll_notes_in(pianoroll* x, double start, double end, double low, double high, bool ids,
                        std::vector<RegionNote>& out) {
    PianorollState& st = *x->st;
    out.clear();
    if (!st.list) return;
    const double lo = std::trunc(low), hi = std::trunc(high);
    auto in_region = [&](const EventValues& v) {
        const double p = std::trunc(v[EV_PITCH]);
        return v[EV_TIME] <= end && v[EV_TIME] + v[EV_DUR] > start && lo <= p && p <= hi;
    };
    // The notes that began by `start` and still sound there: the list knows how far back
    // to look for them.
    linklist_clear(st.region);
    st.calls.findregion(st.list, st.region, &start, &start, &low, &high);
    const long sounding = linklist_getsize(st.region);
    EventValues v{};
    for (long i = 0; i < sounding; ++i) {
        void* id = linklist_getindex(st.region, i);
        if (pianoroll_copy_event(x, id, v) && in_region(v)) out.push_back({id, nullptr, v});
    }
    linklist_clear(st.region);
    // Then every note starting after `start`, up to `end`, straight from the list's records in
    // time order: no lookup by id unless the ids are asked for.
    const long n = st.calls.getsize(st.list);
    long first = 0, past = n;
    while (first < past) {
        const long mid = first + (past - first) / 2;
        const list_event* r = st.calls.getindex(st.list, static_cast<unsigned long>(mid));
        if (r && r->v[EV_TIME] <= start)
            first = mid + 1;
        else
            past = mid;
    }
    for (long i = first; i < n; ++i) {
        const list_event* r = st.calls.getindex(st.list, static_cast<unsigned long>(i));
        if (!r || r->v[EV_TIME] > end) break;
        v = values_of(r);
        if (in_region(v)) out.push_back({ids ? st.calls.getid(st.list, r) : nullptr, r, v});
    }
}

void pianoroll_name_notes(pianoroll* x, std::span<void* const> wanted,
                          std::vector<RegionNote>& notes) {
    PianorollState& st = *x->st;
    if (!st.list) return;
    std::vector<EventValues> values;
    for (void* id : wanted) {
        EventValues v{};
        if (pianoroll_copy_event(x, id, v)) values.push_back(v);
    }
    std::sort(values.begin(), values.end());
    for (RegionNote& n : notes) {
        if (n.id || !n.record) continue;
        // A note with the same values as a wanted one may be it (or its twin): ask the list.
        if (std::binary_search(values.begin(), values.end(), n.v))
            n.id = st.calls.getid(st.list, n.record);
    }
}

void pianoroll_unbind(pianoroll* x) {
    PianorollState& st = *x->st;
    if (st.list) object_detach_byptr(x, st.list);
    if (st.referenced) globalsymbol_dereference(x, st.referenced->s_name, list_class_name);
    st.referenced = nullptr;
    forget_list(x);
}

void pianoroll_bind(pianoroll* x) {
    pianoroll_unbind(x);
    PianorollState& st = *x->st;
    st.bounds_stale = false;
    st.fitted = false;
    pianoroll_queue_update(x);
    jbox_redraw(&x->b);
    if (!x->name || !*x->name->s_name) return;
    st.referenced = x->name;
    // Without a list of that name yet, the binding notification brings it later.
    if (void* list = globalsymbol_reference(x, x->name->s_name, list_class_name))
        attach(x, static_cast<vyr_object*>(list));
}

void pianoroll_queue_update(pianoroll* x) {
    PianorollState& st = *x->st;
    if (st.update_queued) return;
    st.update_queued = true;
    defer_low(x, vyr_function<vyr_deferfn>(as_method(deferred_update)), nullptr, 0, nullptr);
}

void NoteBounds::add(const EventValues& v) {
    if (v[EV_DUR] >= 0) end = std::max(end, v[EV_TIME] + v[EV_DUR]);
    low = std::min(low, std::floor(v[EV_PITCH]));
    high = std::max(high, std::floor(v[EV_PITCH]));
}

const NoteBounds& pianoroll_note_bounds(pianoroll* x, bool exact) {
    PianorollState& st = *x->st;
    // Notes only widen the bounds as they come and change; a removal or a change that may
    // have narrowed them is measured again when asked to be exact, or when the list is small
    // enough to walk within a frame. Until then the extents keep some room to spare.
    const bool narrow =
        st.bounds_shrunk && (exact || !st.list || st.calls.getsize(st.list) <= exact_bounds_notes);
    if (!st.bounds_stale && !narrow) return st.bounds;
    st.bounds_stale = false;
    st.bounds_shrunk = false;
    st.bounds = {};
    if (!st.list) return st.bounds;
    // Read in place, record after record: a lookup by id per note would cost more than the
    // walk itself.
    const long n = st.calls.getsize(st.list);
    for (long i = 0; i < n; ++i)
        if (const list_event* r = st.calls.getindex(st.list, static_cast<unsigned long>(i)))
            st.bounds.add(values_of(r));
    return st.bounds;
}

void pianoroll_note_leaves(pianoroll* x, const EventValues& before) {
    PianorollState& st = *x->st;
    const double pitch = std::floor(before[EV_PITCH]);
    if (before[EV_TIME] + before[EV_DUR] >= st.bounds.end || pitch <= st.bounds.low ||
        pitch >= st.bounds.high)
        st.bounds_shrunk = true;
}

bool pianoroll_list_notify(pianoroll* x, vyr_symbol* msg, void* sender, void* data) {
    PianorollState& st = *x->st;
    const ListWords& w = words();
    if (msg == w.binding) {
        // The name this box waits for now has a list.
        auto* bound = static_cast<vyr_object*>(data);
        if (!st.list && bound && st.referenced == x->name &&
            object_classname(bound) == gensym(list_class_name))
            attach(x, bound);
        return true;
    }
    if (!st.list || sender != st.list) return false;
    if (msg == common_symbols_gettable()->s_free) {
        object_detach_byptr(x, st.list);
        forget_list(x);
    } else if (msg == w.event_create) {
        event_created(x, data);
    } else if (msg == w.event_modify) {
        event_modified(x, static_cast<const modify_record*>(data));
    } else if (msg == w.event_remove) {
        event_removed(x, data);
    } else if (msg == w.events_clear) {
        events_cleared(x);
    } else {
        return false;
    }
    pianoroll_queue_update(x);
    jbox_redraw(&x->b);
    return true;
}

} // namespace vyr::boxes
