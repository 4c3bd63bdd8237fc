// The shared list's notes that have started and wait for their end, per pitch, oldest first.
#include "eventlist/hanging_notes.h"

#include <cstdint>
#include <new>

#include "eventlist/list_value.h"

// hanging_notes maps a pitch to its list of hanging records. A record hangs under the pitch it
// had when it was registered: its own pitch, unless that was edited while it hung; only such
// records are in hanging_index (record's address -> the pitch it hangs under), so a file of
// millions of hanging notes costs one list entry a note.

static vyr_long record_key(const list_event* r) {
    return static_cast<vyr_long>(reinterpret_cast<intptr_t>(r));
}

static vyr_long pitch_of(const list_event* r) {
    return list_value_to_int32(r->v[EV_PITCH]);
}

static vyr_linklist* pitch_list(event_list* x, vyr_long pitch) {
    void* found = nullptr;
    if (hashtab_lookuplong(x->hanging_notes, pitch, &found) != VYR_ERR_NONE) return nullptr;
    return static_cast<vyr_linklist*>(found);
}

// The list of a MIDI pitch (0 to 127) stays when it empties: a file read hangs and ends notes
// of the same pitches over and over, and making a list for each note cost more than the rest
// of the note. Lists of other pitches (edited values) go, so the table stays small.
static void drop_if_empty(event_list* x, vyr_long pitch, vyr_linklist* notes) {
    if ((pitch >= 0 && pitch <= 127) || linklist_getsize(notes) != 0) return;
    hashtab_chucklong(x->hanging_notes, pitch);
    object_free(notes);
}

void hanging_notes_create(event_list* x) {
    x->hanging_notes = hashtab_new(VYR_HASHTAB_DEFAULT_SLOTS);
    x->hanging_index = hashtab_new(VYR_HASHTAB_DEFAULT_SLOTS);
}

long hanging_notes_register(event_list* x, list_event* record) {
    // Only records new to the list are registered, so none hangs already.
    vyr_long pitch = pitch_of(record);
    vyr_linklist* notes = pitch_list(x, pitch);
    if (!notes) {
        notes = linklist_new();
        if (!notes) return -1;
        linklist_flags(notes, VYR_LINKLIST_DONTFREE);
        try {
            hashtab_storelong(x->hanging_notes, pitch, notes);
        } catch (const std::bad_alloc&) {
            object_free(notes); // the table would never free it
            return -1;
        }
    }
    try {
        // New to the list: no lookup, which for notes of many tracks (their records' addresses
        // out of order) would build the pitch list's index of addresses.
        return linklist_append_new(notes, record) >= 0 ? 0 : -1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// The pitch r hangs under if it hangs, and forgets that r's pitch was edited.
static vyr_long hanging_pitch(event_list* x, list_event* r) {
    void* found = nullptr;
    if (hashtab_lookuplong(x->hanging_index, record_key(r), &found) != VYR_ERR_NONE)
        return pitch_of(r);
    hashtab_chucklong(x->hanging_index, record_key(r));
    return static_cast<vyr_long>(reinterpret_cast<intptr_t>(found));
}

list_event* hanging_notes_take_oldest(event_list* x, vyr_long pitch) {
    vyr_linklist* notes = pitch_list(x, pitch);
    if (!notes) return nullptr;
    auto* r = static_cast<list_event*>(linklist_chuckindex(notes, 0));
    if (r) hanging_pitch(x, r);
    drop_if_empty(x, pitch, notes);
    return r;
}

void hanging_notes_forget(event_list* x, list_event* r) {
    vyr_long pitch = hanging_pitch(x, r);
    if (vyr_linklist* notes = pitch_list(x, pitch)) {
        linklist_chuckobject(notes, r);
        drop_if_empty(x, pitch, notes);
    }
}

void hanging_notes_unregister_newest(event_list* x, list_event* r) {
    const vyr_long pitch = pitch_of(r);
    vyr_linklist* notes = pitch_list(x, pitch);
    if (!notes) return;
    const long last = linklist_getsize(notes) - 1;
    if (last < 0 || linklist_getindex(notes, last) != r) return;
    linklist_chuckindex(notes, last);
    drop_if_empty(x, pitch, notes);
}

void hanging_notes_pitch_edited(event_list* x, list_event* r, double before) {
    const vyr_long was = list_value_to_int32(before);
    if (was == pitch_of(r)) return;
    void* found = nullptr;
    if (hashtab_lookuplong(x->hanging_index, record_key(r), &found) == VYR_ERR_NONE) return;
    vyr_linklist* notes = pitch_list(x, was);
    if (notes && linklist_objptr2index(notes, r) >= 0)
        hashtab_storelong(x->hanging_index, record_key(r),
                          reinterpret_cast<void*>(static_cast<intptr_t>(was)));
}

static void free_pitch_list(void* notes, void*) {
    object_free(notes);
}

// Frees the list of a pitch, if there is one.
static void free_list_of(event_list* x, vyr_long pitch) {
    if (vyr_linklist* notes = pitch_list(x, pitch)) {
        hashtab_chucklong(x->hanging_notes, pitch);
        object_free(notes);
    }
}

void hanging_notes_forget_all(event_list* x) {
    if (!x->hanging_notes) return;
    // Without a copy of the table (walking it copies its values), so that emptying the list
    // cannot fail for want of memory: the pitch lists are found by their pitches, those of
    // MIDI pitches and those of the records still hanging.
    for (vyr_long pitch = 0; pitch <= 127; ++pitch)
        free_list_of(x, pitch);
    if (hashtab_getsize(x->hanging_notes) != 0 && x->ordered_events)
        linklist_apply(
            x->ordered_events,
            [](void* r, void* list) {
                auto* x = static_cast<event_list*>(list);
                const auto* record = static_cast<const list_event*>(r);
                void* found = nullptr;
                if (hashtab_lookuplong(x->hanging_index, record_key(record), &found) ==
                    VYR_ERR_NONE)
                    free_list_of(x, static_cast<vyr_long>(reinterpret_cast<intptr_t>(found)));
                else if (list_event_hanging(record))
                    free_list_of(x, pitch_of(record));
            },
            x);
    // Anything left (none is known of) goes the way that may need memory.
    if (hashtab_getsize(x->hanging_notes) != 0)
        hashtab_apply(x->hanging_notes, free_pitch_list, nullptr);
    hashtab_clear(x->hanging_notes);
    hashtab_clear(x->hanging_index);
}

void hanging_notes_free(event_list* x) {
    hanging_notes_forget_all(x);
    object_free(x->hanging_notes);
    object_free(x->hanging_index);
    x->hanging_notes = nullptr;
    x->hanging_index = nullptr;
}
