// The scrivleteventlist record, the operations the sequencer calls directly, and the C
// signatures of the list's internal messages for objects that call them directly.
#pragma once

#include <cstdint>
#include <span>
#include <vyr/vyr.h>

struct seq_event;

enum { LE_TIME = 0, LE_PITCH, LE_VEL, LE_DUR, LE_CHAN, LE_TRACK, LE_X1, LE_X2, LE_COUNT };

// The duration of a note that has started and whose end is not known yet.
inline constexpr double hanging_duration = -1.0;

// The list's own copy of an event: eight doubles in parameter order; a duration of exactly
// -1.0 marks a note whose end is not yet known.
struct list_event {
    double v[LE_COUNT];
};

// The data of "event.modify".
struct modify_record {
    void* event_id;
    int32_t index;
    int32_t value;
};

struct event_list {
    vyr_object ob;
    vyr_symbol* name;
    vyr_quickmap* identity_map;   // event_id <-> list_event*
    vyr_linklist* ordered_events; // list_event* ascending by time; flag 2
    vyr_hashtab* hanging_notes;   // pitch -> vyr_linklist* of hanging list_event*, oldest first
    vyr_linklist* pending_clones; // cloned list_event* waiting for adoption; flag 2
    int32_t notifying;
    int32_t busy;
    // Which hanging_notes list holds a record (keyed by the record's address), so that a
    // removal finds its hanging entry even after the note's pitch was edited.
    vyr_hashtab* hanging_index;
    // No event lasts longer (0 or more): a time window need not look at events that start
    // longer than this before it. It grows with every duration it meets; when the longest
    // event goes or gets shorter, `longest_stale` asks the next window to measure it again, so
    // one long note, once deleted, does not make every later query walk the whole list.
    double longest_duration;
    uint8_t longest_stale;
};

// The list's notification names, interned when the class is registered.
struct event_list_words {
    vyr_symbol* event_create = nullptr; // "event.create"
    vyr_symbol* event_modify = nullptr; // "event.modify"
    vyr_symbol* event_remove = nullptr; // "event.remove"
    vyr_symbol* events_clear = nullptr; // "events.clear"
    vyr_symbol* class_name = nullptr;   // "scrivleteventlist"
};
extern event_list_words g_event_list_words;

// Registers the scrivleteventlist class (called by ext_main before the sequencer class).
void event_list_register_class();

// The add operation: mirrors the sequencer's event E, or adopts the oldest pending clone into
// it while the list is sending its own "event.create". 0 done, -1 refused.
long event_list_add(event_list* x, seq_event* e);
// Mirrors many events at once (a file read in bulk), given in time order, while the list is
// not busy and nobody but their sequencer would hear of them: each gets the copy, identity and
// place adding it would give, nothing is announced, and the events at the positions `hanging`
// of in_time_order (duration -1, listed in the order they were read) become the hanging notes
// of their pitches. Returns how many of the first events it mirrored: fewer only without
// memory (the rest have no copy), 0 while busy.
long event_list_load(event_list* x, std::span<seq_event* const> in_time_order,
                     std::span<const size_t> hanging);
// Removes the event named by id ("removeevent"); does nothing while the list itself removes.
long event_list_remove(event_list* x, void* id);
// Discards every event and notifies "events.clear".
long event_list_clear(event_list* x);
// Posts one line per event (under `poster`, the object whose console lines these are).
void event_list_dump(event_list* x, void* poster);

// Silent mirrors of changes the sequencer makes to its own events, so that the list keeps
// showing the sequence without announcing (and so without the sequencer hearing back).
//
// Sets value `index` (0 to 7) of the event named by id, with the rule of the list's edits:
// pitch is kept as given, every other value is truncated toward zero. A time change moves the
// event to its place in time order (where a stable re-sort would put it). A duration other
// than -1 ends the event's hanging-note entry. Answers 0, or -1 (nothing changed) for an
// unknown id, an index outside 0 to 7 or a value that is not a finite number.
long event_list_mirror_value(event_list* x, void* id, int index, double value);
// Adds delta (truncated toward zero) to the time of every event; the order stays as it is.
void event_list_mirror_shift(event_list* x, double delta);

// ---------------------------------------------------------------------------------------------
// Notifications, sent with object_notify to every listener of the list:
//   "event.create"  data: the new event's id (from add), or a slot, a void* holding the id
//                   (from "gethangingnote"; from "cloneevent", where it is null while a
//                   listener may still adopt the event). A listener tells the two apart by
//                   asking "getcopy" for the data first: only an id names an event (a clone
//                   without adoption uses its slot as its id, so both readings agree there).
//   "event.modify"  data: a modify_record (index 0 to 7, the value truncated toward zero).
//   "event.remove"  data: the id; the event is freed after every listener heard it.
//   "events.clear"  data: null.
//
// Internal messages (VYR_A_CANT). Callers get the function with
// object_method_direct_getmethod(list, gensym("NAME")) and cast it to the signature here.
// They run on the thread that calls them, and answer 0 for success and -1 (or -2) for failure;
// they post nothing.
//
// "cloneevent": copies the eight values of `image` as a new event. With `pending` 0 the event
// goes into the list at once and `slot` becomes its event_id; otherwise it waits for a
// listener to adopt it while its "event.create" is sent. Unless the event is hanging and not
// pending, "event.create" is sent with the slot (set to null first) as data; a listener that
// keeps its own record for the event stores that record in the slot. -1 while the list is
// busy, for a null image or slot, a value that is not a finite number, or (with `pending` 0)
// a slot that already names an event of the list.
using event_list_cloneevent_fn = long (*)(event_list* x, const double* image, void** slot,
                                          long pending);
// "removeevent": announces "event.remove" with the id, then forgets and frees the event.
// Always 0; does nothing while the list is busy or for an unknown id.
using event_list_removeevent_fn = long (*)(event_list* x, void* id);
// "modifyevent": sets all eight values, index 0 first, each announced by "event.modify".
// -1 when the id is not in the list (or a value is refused), else 0.
using event_list_modifyevent_fn = long (*)(event_list* x, void* id, const double* values);
// "modifyeventvalue": sets value `index`; pitch is kept as given, the others are truncated
// toward zero; a time change re-sorts. Announced by "event.modify" with a modify_record
// (the value truncated toward zero). 0 (and nothing changed) while busy; -1 for an unknown
// id, an index outside 0 to 7 or a value that is not a finite number (nothing announced).
using event_list_modifyeventvalue_fn = long (*)(event_list* x, void* id, long index, double value);
// "gethangingnote": completes the oldest hanging note of `pitch`: stores its event_id in the
// slot and announces "event.create" with the slot. 0 found; -1 none (nothing sent).
using event_list_gethangingnote_fn = long (*)(event_list* x, long pitch, void** slot);
// "getcopy": copies the event's eight values into dest. 0, or -1 for an unknown id.
using event_list_getcopy_fn = long (*)(event_list* x, void* id, double* dest);
// "getsize": the number of events in time order.
using event_list_getsize_fn = long (*)(event_list* x);
// "getindex": the record at that position in time order (0 first), or null past the end.
// The record stays owned by the list; valid until the event is removed or the list cleared.
using event_list_getindex_fn = list_event* (*)(event_list* x, unsigned long position);
// "getid": the event_id of a record of the list, or null.
using event_list_getid_fn = void* (*)(event_list* x, const list_event* record);
// "getduration": *dest := time + duration of the event that starts last, 0 when empty.
using event_list_getduration_fn = void (*)(event_list* x, double* dest);
// "find": the event_id of the first event in time order sounding at *time (start included,
// end excluded) whose pitch truncated equals *pitch truncated; null when none.
using event_list_find_fn = void* (*)(event_list* x, const double* time, const double* pitch);
// "findregion": appends to `out` the event_id of every event with start <= *end and
// end > *start whose truncated pitch lies from *low to *high (truncated, both included).
// 0, or -2 when out is null. `out` is not emptied first.
using event_list_findregion_fn = long (*)(event_list* x, vyr_linklist* out, const double* start,
                                          const double* end, const double* low, const double* high);
// "clear": discards every event and announces "events.clear". 0.
using event_list_clear_fn = long (*)(event_list* x);
// Typed messages of no argument: "dump" (posts every event) and "truncate" (drops pitch
// fractions, silently): void m(event_list* x).
