// The internal message protocol of the named event list "scrivleteventlist", as the module
// that defines the list and the host's "pianoroll" box both speak it: the index of each of an
// event's eight values, the records the messages pass, what their answers mean, and the C
// signature of each internal message (VYR_A_CANT). A caller gets a message's function with
// object_method_direct_getmethod(list, gensym(NAME)) and casts it to the signature here
// (vyr_function<event_list_NAME_fn> in C++).
//
// The messages run on the thread that calls them (main or scheduler thread, under the host's
// lock) and post nothing. Records they return stay owned by the list.
#ifndef VYR_EVENT_LIST_PROTOCOL_H
#define VYR_EVENT_LIST_PROTOCOL_H

#include "containers.h"
#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// An event's eight values in parameter order: the index of each in every event record, in
// "event.modify", the outlets and inlets, the edit fields and the file formats. Times and
// durations are in milliseconds.
enum event_value_index {
    EV_TIME = 0,
    EV_PITCH,
    EV_VEL,
    EV_DUR,
    EV_CHAN,
    EV_TRACK,
    EV_X1,
    EV_X2,
    EV_COUNT
};

// The list's record; only the module that defines the list sees inside it.
typedef struct event_list event_list;

// The list's copy of an event: eight doubles in parameter order; a duration of exactly -1.0
// marks a note whose end is not yet known.
typedef struct list_event {
    double v[EV_COUNT];
} list_event;

// The data of "event.modify": the event, the index (0 to 7) and the new value truncated
// toward zero.
typedef struct modify_record {
    void* event_id;
    int32_t index;
    int32_t value;
} modify_record;

// What an internal edit answers. An edit that arrives while the list is busy (a listener
// calling back during one of its notifications) is ignored: nothing changes, nothing is
// announced, and the answer says so; it is neither a success nor a fault of the call.
enum event_list_answer {
    EVENT_LIST_DONE = 0,       // done
    EVENT_LIST_FAILED = -1,    // refused: nothing changed (the contract of each message says why)
    EVENT_LIST_NO_OUTPUT = -2, // "findregion" without a list to fill
    EVENT_LIST_IGNORED = 1     // the list was busy: nothing changed
};

// Notifications, sent with object_notify to every listener of the list:
//   "event.create"  data: the new event's id (from add), or a slot, a void* holding the id
//                   (from "gethangingnote"; from "cloneevent", where it is null while a
//                   listener may still adopt the event). A listener tells the two apart by
//                   asking "getcopy" for the data first: only an id names an event (a clone
//                   without adoption uses its slot as its id, so both readings agree there).
//   "event.modify"  data: a modify_record.
//   "event.remove"  data: the id; the event is freed after every listener heard it.
//   "events.clear"  data: null.

// "cloneevent": copies the eight values of `image` as a new event. With `pending` 0 the event
// goes into the list at once and `slot` becomes its event_id; otherwise it waits for a
// listener to adopt it while its "event.create" is sent. Unless the event is hanging and not
// pending, "event.create" is sent with the slot (set to null first) as data; a listener that
// keeps its own record for the event stores that record in the slot. DONE; FAILED while the
// list is busy, for a null image or slot, a value that is not a finite number, or (with
// `pending` 0) a slot that already names an event of the list.
// `image` stays the caller's; the event is the list's. Main or scheduler thread.
typedef long (*event_list_cloneevent_fn)(event_list* x, const double* image, void** slot,
                                         long pending);
// "removeevent": announces "event.remove" with the id, then forgets and frees the event.
// DONE; FAILED for an unknown id; IGNORED while busy.
// Main or scheduler thread.
typedef long (*event_list_removeevent_fn)(event_list* x, void* id);
// "modifyevent": sets all eight values, index 0 first, each announced by "event.modify".
// FAILED when the id is not in the list (or a value is refused); IGNORED while busy; else DONE.
// `values` stay the caller's. Main or scheduler thread.
typedef long (*event_list_modifyevent_fn)(event_list* x, void* id, const double* values);
// "modifyeventvalue": sets value `index`; pitch is kept as given, the others are truncated
// toward zero; a time change re-sorts. Announced by "event.modify". DONE; IGNORED while busy;
// FAILED for an unknown id, an index outside 0 to 7 or a value that is not a finite number
// (nothing announced).
// Main or scheduler thread.
typedef long (*event_list_modifyeventvalue_fn)(event_list* x, void* id, long index, double value);
// "gethangingnote": completes the oldest hanging note of `pitch` (the note-off pairing rule:
// first on, first off): stores its event_id in the slot and announces "event.create" with
// the slot. DONE; FAILED when none hangs (nothing sent).
// Main or scheduler thread.
typedef long (*event_list_gethangingnote_fn)(event_list* x, long pitch, void** slot);
// "getcopy": copies the event's eight values into dest. DONE, or FAILED for an unknown id.
// Main or scheduler thread.
typedef long (*event_list_getcopy_fn)(event_list* x, void* id, double* dest);
// "getsize": the number of events in time order.
// Main or scheduler thread.
typedef long (*event_list_getsize_fn)(event_list* x);
// "getindex": the record at that position in time order (0 first), or null past the end.
// Valid until the event is removed or the list cleared.
// Main or scheduler thread.
typedef list_event* (*event_list_getindex_fn)(event_list* x, unsigned long position);
// "getid": the event_id of a record of the list, or null.
// Main or scheduler thread.
typedef void* (*event_list_getid_fn)(event_list* x, const list_event* record);
// "getduration": *dest := time + duration of the event that starts last, 0 when empty.
// Main or scheduler thread.
typedef void (*event_list_getduration_fn)(event_list* x, double* dest);
// "find": the event_id of the first event in time order sounding at *time (start included,
// end excluded) whose pitch truncated equals *pitch truncated; null when none.
// Main or scheduler thread.
typedef void* (*event_list_find_fn)(event_list* x, const double* time, const double* pitch);
// "findregion": appends to `out` the event_id of every event with start <= *end and
// end > *start whose truncated pitch lies from *low to *high (truncated, both included).
// DONE, or NO_OUTPUT when out is null. `out` is not emptied first.
// `out` stays the caller's; the ids in it name events of the list. Main or scheduler
// thread.
typedef long (*event_list_findregion_fn)(event_list* x, vyr_linklist* out, const double* start,
                                         const double* end, const double* low, const double* high);
// "clear": discards every event and announces "events.clear". DONE.
// Main or scheduler thread.
typedef long (*event_list_clear_fn)(event_list* x);
// Typed messages of no argument: "dump" (posts every event) and "truncate" (drops pitch
// fractions, silently): void m(event_list* x). Main or scheduler thread.

#ifdef __cplusplus
}
#endif

#endif
