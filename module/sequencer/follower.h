// Score following: "follow", "followat", "params", and matching each incoming pitch against
// the channel-1 notes ahead of the cursor, playing the accompaniment passed over.
#pragma once

#include "sequencer/sequencer.h"

// Matched score notes that wait for the performer's note-off, at most.
inline constexpr int16_t max_pending_matches = 16;

// A score pitch q answers the played pitch p when they are equal, or an octave apart when
// octave equivalence is on (both followers).
inline bool follower_pitch_matches(const sequencer* x, int32_t q, int32_t p) {
    const int64_t a = q, b = p;
    return a == b || (x->octave_equivalence && (a == b + 12 || a == b - 12));
}

// Remembers the epochs at the start of a follower step: the patch may change the sequencer
// while one of our outputs goes out, and then the step ends there.
struct follow_guard {
    const sequencer* x;
    uint32_t events_epoch;
    uint32_t follow_epoch;
    bool changed() const {
        return x->events_epoch != events_epoch || x->follow_epoch != follow_epoch;
    }
};

// A number at the left inlet while following: a note-off (velocity 0 received) sends the
// waiting score note with velocity 0; anything else is a note to match.
void follower_input(sequencer* x);
// Matches pitch p against the score and plays what it reaches (the lookahead follower).
void follow_note(sequencer* x, int32_t p);
// The setter of the "follower" attribute: lookahead or robust. Anything else is an error
// naming the choices, and the follower stays as it was.
vyr_err follower_set_kind(sequencer* x, void* attr, long argc, vyr_atom* argv);

void follower_follow(sequencer* x, vyr_long index);
void follower_followat(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
void follower_params(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
