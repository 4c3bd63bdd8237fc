// Playback paced from outside: "start", "next"/"bang", "stop", "startat", "nth"; the output
// of one event, shared with the follower; the note search shared with "followat".
#pragma once

#include "sequencer/sequencer.h"

// Sends e's values right to left (X2 first, pitch last) unless a mute entry matches it; the
// velocity goes out as 0 when note_on is false. The time is not sent.
void output_event(sequencer* x, const seq_event* e, bool note_on);
// Sends n out of the Time outlet.
void output_time(sequencer* x, int64_t n);
// Makes the first event with this pitch, velocity and channel the cursor and returns it; else
// the cursor becomes none, "note not found" is posted, and the answer is null.
seq_event* locate_note(sequencer* x, int32_t pitch, int32_t velocity, int32_t channel);

void transport_start(sequencer* x);
void transport_next(sequencer* x);
void transport_stop(sequencer* x);
void transport_startat(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
void transport_nth(sequencer* x, vyr_long index);
