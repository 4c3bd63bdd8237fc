// The sequencer's own events: time order, adding (mirrored into the shared list), removing,
// clearing, shifting ("delay"), "dump", and the shared list's notifications ("notify").
#pragma once

#include "sequencer/sequencer.h"

// True when a starts strictly earlier than b: the order of `events`.
long seq_event_earlier(void* a, void* b);
// The event after e in time order, or null.
seq_event* event_after(sequencer* x, seq_event* e);
// The first event, or null.
seq_event* first_event(sequencer* x);
// True when e is one of the sequencer's events (without dereferencing it).
bool holds_event(sequencer* x, const void* e);

void store_clear(sequencer* x);
void store_delay(sequencer* x, vyr_long n);
void store_dump(sequencer* x);
vyr_err store_notify(sequencer* x, vyr_symbol* sendername, vyr_symbol* msg, void* sender,
                     void* data);
