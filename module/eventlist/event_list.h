// The scrivleteventlist record and the operations the sequencer calls directly. The list's
// internal messages, their records and answers: <vyr/event_list_protocol.h>.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vyr/event_list_protocol.h>
#include <vyr/vyr.h>

struct seq_event;

// The duration of a note that has started and whose end is not known yet.
inline constexpr double hanging_duration = -1.0;

struct event_list {
    vyr_object ob;
    vyr_symbol* name;
    vyr_quickmap* identity_map;   // event_id <-> list_event*
    vyr_linklist* ordered_events; // list_event* ascending by time; flag 2
    vyr_hashtab* hanging_notes;   // pitch -> vyr_linklist* of hanging list_event*, oldest first
    vyr_linklist* pending_clones; // cloned list_event* waiting for adoption; flag 2
    int32_t notifying;
    int32_t busy;
    // The hanging_notes list of a record whose pitch was edited while it hung (keyed by the
    // record's address), so that a removal still finds its entry; other records hang under
    // their own pitch.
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
// Mirrors every event of `events` (a sequencer's list, in time order) at once, a file read in
// bulk, into x while it is empty, not busy and nobody but that sequencer would hear of them:
// each gets the copy, identity and place adding it would give, and nothing is announced. The
// events at the positions `hanging` of `events` (duration -1, listed in the order they were
// read) become the hanging notes of their pitches; without it (a file read in time order),
// every event of duration -1 does, in time order. All or nothing: false, with x still empty,
// when x holds events or is busy, or without memory for every copy and its bookkeeping.
bool event_list_load(event_list* x, vyr_linklist* events,
                     std::optional<std::span<const uint32_t>> hanging);
// Removes the event named by id ("removeevent"). EVENT_LIST_IGNORED while the list itself
// removes (the sequencer's removal that the list announced comes back here), FAILED for an
// unknown id.
long event_list_remove(event_list* x, void* id);
// Discards every event and notifies "events.clear".
long event_list_clear(event_list* x);
// Posts one line per event, under the list: a sequencer's dump shows whose lines are whose.
void event_list_dump(event_list* x);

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
// Makes ready now what finding an event's place in the time order takes (a map the order makes
// at the first edit otherwise: a pass over every event), before an editor edits the list.
void event_list_prepare_edits(event_list* x);
