// The list's events: add and adoption, clone, hanging-note completion, removal, clear, dump.
#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "eventlist/event_list.h"
#include "eventlist/event_list_methods.h"
#include "eventlist/event_order.h"
#include "eventlist/hanging_notes.h"
#include "eventlist/list_value.h"
#include "sequencer/sequencer.h"

list_event* list_event_new() {
    return static_cast<list_event*>(sysmem_newptr(sizeof(list_event)));
}

list_event* event_list_record_of(event_list* x, void* id) {
    void* found = nullptr;
    if (!id || quickmap_lookup_key1(x->identity_map, id, &found) != VYR_ERR_NONE) return nullptr;
    return static_cast<list_event*>(found);
}

void* event_list_id_of(event_list* x, const list_event* r) {
    void* id = nullptr;
    if (!r ||
        quickmap_lookup_key2(x->identity_map, const_cast<list_event*>(r), &id) != VYR_ERR_NONE)
        return nullptr;
    return id;
}

void event_list_note_duration(event_list* x, const list_event* r) {
    x->longest_duration = std::max(x->longest_duration, r->v[EV_DUR]);
}

void event_list_drop_duration(event_list* x, double duration) {
    if (duration >= x->longest_duration) x->longest_stale = 1;
}

// Sends "event.create" for an event the list itself is making; a listener that answers by
// adding an event of its own adopts the pending clone meanwhile.
static void announce_creation(event_list* x, void* data) {
    ++x->notifying;
    object_notify(x, g_event_list_words.event_create, data);
    --x->notifying;
}

// A listener answering the list's own "event.create" by making its event: that event takes
// the oldest pending clone's values and becomes its identity. Nothing is announced, since the
// clone's "event.create" is still being sent.
static long adopt_pending_clone(event_list* x, seq_event* e) {
    if (!e || linklist_getsize(x->pending_clones) == 0) return -1;
    auto* r = static_cast<list_event*>(linklist_getindex(x->pending_clones, 0));
    insert_in_time_order(x->ordered_events, r);
    linklist_chuckindex(x->pending_clones, 0);
    event_list_note_duration(x, r);
    for (int i = 0; i < EV_COUNT; ++i)
        e->v[i] = list_value_to_int32(r->v[i]);
    quickmap_add(x->identity_map, e, r);
    if (list_event_hanging(r)) return hanging_notes_register(x, r);
    return 0;
}

long event_list_add(event_list* x, seq_event* e) {
    if (!x) return -1;
    if (x->notifying) return adopt_pending_clone(x, e);
    if (x->busy || !e) return -1;
    list_event* r = list_event_new();
    if (!r) return -1;
    for (int i = 0; i < EV_COUNT; ++i)
        r->v[i] = static_cast<double>(e->v[i]);
    ++x->busy;
    // Without memory for its place, its hanging note or its identity the list keeps no copy
    // (the sequencer takes its own event back). Each step is undone by position, which needs no
    // memory: finding a record by its address may build an index, and a lookup of the identity
    // map may place its waiting pairs. The identity goes last: it fails leaving the map as it was.
    auto undo = [&](long at) {
        if (at >= 0 && linklist_getindex(x->ordered_events, at) == r)
            linklist_chuckindex(x->ordered_events, at);
        sysmem_freeptr(r);
        --x->busy;
        return -1L;
    };
    long at = -1;
    try {
        at = insert_in_time_order(x->ordered_events, r);
    } catch (const std::bad_alloc&) {
        return undo(-1);
    }
    // A started note is announced once its end is known (gethangingnote). No memory to
    // remember it as hanging: its end could never be found, so the list keeps no copy of it.
    const bool hanging = list_event_hanging(r);
    if (hanging && hanging_notes_register(x, r) != 0) return undo(at);
    try {
        quickmap_add(x->identity_map, e, r);
    } catch (const std::bad_alloc&) {
        if (hanging) hanging_notes_unregister_newest(x, r);
        return undo(at);
    }
    event_list_note_duration(x, r);
    if (!hanging) announce_creation(x, e);
    --x->busy;
    return 0;
}

static void free_record(void* r, void*) {
    sysmem_freeptr(r);
}

// Frees every record and forgets every identity and hanging note; allocates nothing.
static void empty_records(event_list* x) {
    hanging_notes_forget_all(x); // finds pitch lists by the records' pitches
    linklist_apply(x->ordered_events, free_record, nullptr);
    linklist_clear(x->ordered_events);
    quickmap_clear(x->identity_map);
    x->longest_duration = 0;
    x->longest_stale = 0;
}

bool event_list_load(event_list* x, vyr_linklist* events,
                     std::optional<std::span<const uint32_t>> hanging) {
    if (!x || !events || x->busy || x->notifying || linklist_getsize(x->ordered_events) != 0)
        return false;
    const long n = linklist_getsize(events);
    if (n == 0) return true;
    // Room for every identity first: pairs added a chunk at a time would otherwise grow the
    // map's array, copying it each time.
    if (quickmap_reserve(x->identity_map, n) != VYR_ERR_NONE) return false;
    ++x->busy;
    constexpr long load_chunk = 4096;
    // A chunk at a time, so that nothing of the size of the sequence is needed beside the
    // records themselves. Records, order and identities each go in as one batch a chunk: the
    // list's leaves are filled directly, and the map's pairs wait to be placed in its tables in
    // one sweep when something first looks one up. The events are gathered by one walk over
    // the sequencer's list, which is cheaper a step than asking it for each one's next.
    struct loader {
        loader(event_list* list, bool hanging_as_they_come)
            : x(list), register_hanging(hanging_as_they_come) {}
        event_list* x;
        bool register_hanging; // the file was read in time order: hanging notes as they come
        bool whole = true;
        long got = 0;
        long done = 0;
        void* seqs[load_chunk];
        void* records[load_chunk];

        // Copies the events gathered; `whole` false once anything failed. Throws nothing.
        void flush() noexcept {
            const long batch = got;
            got = 0;
            if (!whole || batch == 0) return;
            try {
                const long made =
                    std::max(sysmem_newptrs(long(sizeof(list_event)), batch, records), 0L);
                for (long k = 0; k < made; ++k) {
                    const auto* from = static_cast<const seq_event*>(seqs[k]);
                    auto* r = static_cast<list_event*>(records[k]);
                    for (int i = 0; i < EV_COUNT; ++i)
                        r->v[i] = static_cast<double>(from->v[i]);
                    event_list_note_duration(x, r);
                }
                try {
                    // In time order into an empty list: appending is the sorted insertion.
                    linklist_append_many(x->ordered_events, records, made);
                } catch (const std::bad_alloc&) {
                    // Those it did not take are nobody's.
                    for (long k = linklist_getsize(x->ordered_events) - done; k < made; ++k)
                        sysmem_freeptr(records[k]);
                    throw;
                }
                if (made < batch) {
                    whole = false; // no memory for the rest
                    return;
                }
                quickmap_add_many(x->identity_map, seqs, records, made);
                // Their records are at hand: no lookup, which would build the identity map's
                // tables.
                for (long k = 0; k < made && whole && register_hanging; ++k) {
                    auto* r = static_cast<list_event*>(records[k]);
                    if (list_event_hanging(r) && hanging_notes_register(x, r) != 0) whole = false;
                }
                done += made;
            } catch (const std::bad_alloc&) {
                whole = false;
            }
        }
    };
    loader l(x, !hanging.has_value());
    linklist_apply(
        events,
        [](void* e, void* arg) {
            auto& l = *static_cast<loader*>(arg);
            if (!l.whole) return;
            l.seqs[l.got++] = e;
            if (l.got == load_chunk) l.flush();
        },
        &l);
    l.flush();
    bool whole = l.whole;
    try {
        if (hanging)
            for (size_t h = 0; h < hanging->size() && whole; ++h) {
                auto* r = static_cast<list_event*>(
                    linklist_getindex(x->ordered_events, long((*hanging)[h])));
                if (r && hanging_notes_register(x, r) != 0) whole = false;
            }
    } catch (const std::bad_alloc&) {
        whole = false;
    }
    if (!whole) {
        // x was empty: emptying it again undoes the load, and allocates nothing.
        empty_records(x);
    }
    --x->busy;
    return whole;
}

long event_list_cloneevent(event_list* x, const double* image, void** slot, long pending) {
    if (x->busy) return -1;
    if (!image || !slot || !list_values_finite(image)) return -1;
    // Without adoption the slot becomes the event's identity; a slot that already names an
    // event would leave that event without one.
    if (!pending && event_list_record_of(x, slot)) return -1;
    list_event* r = list_event_new();
    if (!r) return -1;
    sysmem_copyptr(image, r, sizeof(list_event));
    ++x->busy;
    event_list_note_duration(x, r);
    if (pending) {
        linklist_append(x->pending_clones, r);
    } else {
        insert_in_time_order(x->ordered_events, r);
        quickmap_add(x->identity_map, slot, r);
    }
    long result = 0;
    if (!list_event_hanging(r) || pending) {
        *slot = nullptr;
        announce_creation(x, slot);
    } else {
        result = hanging_notes_register(x, r);
    }
    --x->busy;
    return result;
}

long event_list_gethangingnote(event_list* x, long pitch, void** slot) {
    if (!slot) return -1;
    list_event* r = hanging_notes_take_oldest(x, pitch);
    if (!r) return -1;
    *slot = event_list_id_of(x, r);
    object_notify(x, g_event_list_words.event_create, slot);
    return 0;
}

long event_list_remove(event_list* x, void* id) {
    if (!x) return EVENT_LIST_FAILED;
    if (x->busy) return EVENT_LIST_IGNORED;
    ++x->busy;
    list_event* r = event_list_record_of(x, id);
    const bool known = r != nullptr;
    if (r) {
        // Out of the order first, so that a listener clearing the list meanwhile cannot free
        // it; the identity stays until the listeners have heard of the removal.
        linklist_chuckobject(x->ordered_events, r);
        object_notify(x, g_event_list_words.event_remove, id);
        quickmap_drop(x->identity_map, id, r);
        hanging_notes_forget(x, r);
        event_list_drop_duration(x, r->v[EV_DUR]);
        sysmem_freeptr(r);
    }
    --x->busy;
    return known ? EVENT_LIST_DONE : EVENT_LIST_FAILED;
}

long event_list_removeevent(event_list* x, void* id) {
    return event_list_remove(x, id);
}

long event_list_clear(event_list* x) {
    if (!x) return 0;
    empty_records(x);
    object_notify(x, g_event_list_words.events_clear, nullptr);
    return 0;
}

long event_list_clearevents(event_list* x) {
    return event_list_clear(x);
}

void event_list_dump(event_list* x) {
    if (!x) return;
    linklist_apply(
        x->ordered_events,
        [](void* item, void* to) {
            const double* v = static_cast<list_event*>(item)->v;
            object_post(to,
                        "EVENT time:%ld pit:%ld vel:%ld dur:%ld chan:%ld track:%ld x1:%ld x2:%ld",
                        static_cast<long>(list_value_to_int32(v[EV_TIME])),
                        static_cast<long>(list_value_to_int32(v[EV_PITCH])),
                        static_cast<long>(list_value_to_int32(v[EV_VEL])),
                        static_cast<long>(list_value_to_int32(v[EV_DUR])),
                        static_cast<long>(list_value_to_int32(v[EV_CHAN])),
                        static_cast<long>(list_value_to_int32(v[EV_TRACK])),
                        static_cast<long>(list_value_to_int32(v[EV_X1])),
                        static_cast<long>(list_value_to_int32(v[EV_X2])));
        },
        x);
}

void event_list_dumpevents(event_list* x) {
    event_list_dump(x);
}
