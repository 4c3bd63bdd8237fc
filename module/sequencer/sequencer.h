// The scrivlet sequencer record and the operations other rooms of the module call.
#pragma once

#include <cstdint>
#include <span>
#include <vyr/event_list_protocol.h>
#include <vyr/vyr.h>

struct event_list;

// One event of the sequencer: eight values in parameter order.
struct seq_event {
    int32_t v[EV_COUNT];
};

struct param_desc {
    vyr_symbol* name;
    // The role in its setparam form (role_setparam_form, params.h): 0 for none, else the role
    // plus one. Read it through param_role().
    int8_t role;
    void* outlet;
    int32_t lower;
    int32_t upper;
    int32_t default_value;
    int32_t current;
    int32_t span;
    int32_t unit;
    uint8_t flag;
    uint8_t received;
};

struct mute_entry {
    int32_t index;
    int32_t value;
    mute_entry* next; // newest first
};

// A node of the lists of event references: pending_notes (first in, first out, kept with its
// tail) and skipped_events (last in, first out).
struct event_ref {
    seq_event* event;
    event_ref* next;
};

enum class transport_mode : uint8_t { idle = 0, playing = 3, recording = 4, following = 5 };

// Which follower decides what a played note is (the "follower" attribute).
enum class follower_kind : uint8_t { lookahead = 0, robust = 1 };

struct robust_follower;
struct restore_batch;

struct sequencer {
    vyr_object ob;
    vyr_linklist* events; // seq_event records in ascending time; flag 2, the sequencer frees
    vyr_symbol* name;
    param_desc params[EV_COUNT];
    int32_t record_time;
    seq_event* cursor;
    int32_t last_match_time;
    uint8_t octave_equivalence;
    int16_t lookahead;
    int16_t match_window;
    int16_t pending_count;
    event_ref* skipped_events;
    event_ref* pending_head;
    event_ref* pending_tail;
    // Nodes that left either list since the last reset, kept for the next entry: a follower
    // or a recording takes and releases one at nearly every note.
    event_ref* spare_refs;
    transport_mode mode;
    int32_t role2_holder;
    int32_t role4_holder;
    int32_t role3_holder;
    uint8_t loading;
    vyr_clock* retry_clock;
    mute_entry* mute_list;
    int16_t output_busy; // a counter: outputs may nest through the patch
    vyr_critical lock;
    event_list* shared_list;
    vyr_object* window;
    uint8_t adding;
    // Re-entry guards for steps that send values out: the patch may change the sequencer from
    // inside an output. `events_epoch` rises whenever events may have been freed (a removal,
    // a clear); `follow_epoch` whenever the reference lists or the follower's position may
    // have changed (a reset, a removal, each follower step). A step compares them around each
    // output and stops when they moved.
    uint32_t events_epoch;
    uint32_t follow_epoch;
    // Rises with every change to the events' values or membership (an edit, a "delay"): the
    // robust follower keeps a copy of the score and makes it again when this moved.
    uint32_t score_epoch;
    // A run of "setparam" lines for indices 0, 1, ... in order (a saved parameter block): the
    // next index expected and the roles the lines asked for (see params.cpp).
    int8_t param_run_next;
    int8_t param_run_roles[EV_COUNT];
    // The shared list when this sequencer created it (it frees it with itself).
    event_list* created_list;
    // The "follower" attribute: its symbol as set, and what it names.
    vyr_symbol* follower_name;
    follower_kind follower;
    // The robust follower's state, made on its first use; owned (robust_follower.h).
    robust_follower* robust;
    // A loader (a patch, a message-list file) is giving the sequencer its saved lines and will
    // say when they end; meanwhile a saved sequence's events are gathered in `restoring` and
    // handed to both lists in one go (restore_batch.h); owned.
    uint8_t saved_lines_open;
    restore_batch* restoring;
};

// Registers the scrivlet class with its methods (the last class ext_main registers).
void sequencer_register_class();

// Adds an event with the eight values; returns it, or null while the sequencer is adding.
seq_event* sequencer_add_event(sequencer* x, const int32_t values[EV_COUNT]);
// The same, saying nothing when memory runs out (also null then): for a batch, which stops
// there and says once how many events it did not add.
seq_event* sequencer_add_event_quietly(sequencer* x, const int32_t values[EV_COUNT]);
// Takes over events made with sysmem_newptr (a file read in bulk), given in time order, as the
// whole of x's list, which is empty: the list is what adding them one by one would give. All or
// nothing: false, with the list still empty, when x holds events or without memory for the
// list. The shared list's copies are the caller's (event_list_load).
bool sequencer_load_events(sequencer* x, std::span<seq_event* const> in_time_order);
// Empties x's list of loaded events without freeing them, when their copies could not be made.
void sequencer_unload_events(sequencer* x);
// The stop-and-reset step shared by the transport, recording and clearing.
void sequencer_reset(sequencer* x);
// The "clear" message: reset, forget the cursor, discard all events and mute entries, and
// clear the shared list.
void sequencer_clear(sequencer* x);
