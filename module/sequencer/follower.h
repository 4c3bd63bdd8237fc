// Score following: "follow", "followat", "params", and matching each incoming pitch against
// the channel-1 notes ahead of the cursor, playing the accompaniment passed over.
#pragma once

#include "sequencer/sequencer.h"

// Matched score notes that wait for the performer's note-off, at most.
inline constexpr int16_t max_pending_matches = 16;

// A number at the left inlet while following: a note-off (velocity 0 received) sends the
// waiting score note with velocity 0; anything else is a note to match.
void follower_input(sequencer* x);
// Matches pitch p against the score and plays what it reaches.
void follow_note(sequencer* x, int32_t p);

void follower_follow(sequencer* x, vyr_long index);
void follower_followat(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
void follower_params(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
