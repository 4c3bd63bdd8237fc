// A saved sequence restored in one go. A loader (a patch being loaded, a message-list file being
// read) gives a sequencer its saved lines and says when they end. Between "restore" and then,
// while nobody but the sequencer hears its shared list, each complete event line only makes
// its event; the events are handed to the sequencer's list and the shared list together, as a
// MIDI file's notes are, instead of one sorted insertion and one announcement each. The result
// (events, order, equal times in line order, hanging notes, cursor) is what adding them one by
// one gives.
//
// The gathered events are handed over before anything could see they are missing: at the end
// of the lines, at any reset (so at "stop", and at "restore" before its clear), before a line
// that is not a complete event, and before an event that cannot be gathered.
#pragma once

#include "sequencer/sequencer.h"

// The loader's side (the "savedlines" method): the lines begin (1) or have ended (0: all
// gathered events are handed over).
void restore_batch_lines(sequencer* x, long giving);
// "restore", after its clear: gathers the events that follow while a loader gives the lines
// and only x hears the shared list.
void restore_batch_begin(sequencer* x);
// Takes a complete recorded event. False when no batch is gathering, or the event cannot be
// gathered (no memory): what was gathered has then been handed over, and the caller adds the
// event itself.
bool restore_batch_take(sequencer* x, const int32_t values[EV_COUNT]);
// Hands the gathered events to both lists now; the cursor goes to the last of them. Without
// room to hand them over at once, they are added one by one, as far as memory lasts.
void restore_batch_hand_over(sequencer* x);
// Frees the batch and the events it still holds (the sequencer is being freed).
void restore_batch_discard(sequencer* x);
