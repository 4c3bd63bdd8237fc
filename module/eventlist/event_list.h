// The scrivleteventlist record and the operations the sequencer calls directly.
#pragma once

#include <cstdint>
#include <vyr/vyr.h>

struct seq_event;

enum { LE_TIME = 0, LE_PITCH, LE_VEL, LE_DUR, LE_CHAN, LE_TRACK, LE_X1, LE_X2, LE_COUNT };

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
};

// Registers the scrivleteventlist class (called by ext_main before the sequencer class).
void event_list_register_class();

// The add operation: mirrors the sequencer's event E, or adopts the oldest pending clone into
// it while the list is sending its own "event.create". 0 done, -1 refused.
long event_list_add(event_list* x, seq_event* e);
// Removes the event named by id ("removeevent"); does nothing while the list itself removes.
long event_list_remove(event_list* x, void* id);
// Discards every event and notifies "events.clear".
long event_list_clear(event_list* x);
// Posts one line per event (under `poster`, the object whose console lines these are).
void event_list_dump(event_list* x, void* poster);
