// The two lists of event references: `pending_notes` (first in, first out: notes waiting for
// their note-off) and `skipped_events` (last in, first out: score notes the follower passed).
#pragma once

#include "sequencer/sequencer.h"

// Appends e to the end of pending_notes. False (and a console error) without memory.
bool pending_append(sequencer* x, seq_event* e);
// Removes the first pending entry whose event has `pitch` and returns its event, or null.
seq_event* pending_take_pitch(sequencer* x, int32_t pitch);
// Pushes e onto skipped_events. False (and a console error) without memory.
bool skipped_push(sequencer* x, seq_event* e);
// Discards every entry of both lists.
void refs_discard_all(sequencer* x);
// Drops every entry of both lists that refers to e (e is leaving the sequence).
void refs_forget_event(sequencer* x, const seq_event* e);
