// The robust score follower (the "follower" attribute set to robust): each played note is
// aligned with the channel-1 score by dynamic programming over a window of chord groups around
// the position, with costs for matched, wrong, missed and extra notes, the notes of a chord
// taken in any order, and the played timing held against the score's under a tempo estimated
// from recent matches. The played time of a note is the host's logical time when it arrives.
#pragma once

#include "sequencer/sequencer.h"

// Decides which score note the played pitch p is, and plays it (after the accompaniment up to
// its time), or nothing for an extra or a wrong note. Called for each played note-on while
// following.
void robust_follow_note(sequencer* x, int32_t p);
// The next played note starts a new alignment at the cursor ("follow", "followat", a change of
// the follower attribute).
void robust_follower_restart(sequencer* x);
// Frees the follower's state (the sequencer's free routine).
void robust_follower_free(sequencer* x);

// The costs and limits, tuned on bench/follow_bench. A match in time costs nothing.
namespace robust_tuning {
// A score note the performer left out.
inline constexpr double missed = 0.7;
// A run of missed notes costs at most missed_run_in_time (below `extra`) plus
// missed_run_off_weight times the square of how far, in timing tolerances, the note after them
// is from the time the tempo expects it at from the latest matched note: a note played in time
// after notes left out is taken for itself, not for an extra note.
inline constexpr double missed_run_in_time = 0.8;
inline constexpr double missed_run_off_weight = 0.5;
// A played note of another pitch where a score note was expected (the position moves on).
inline constexpr double wrong = 1.2;
// A played note that is no score note at all (the position stays).
inline constexpr double extra = 1.2;
// Leaving the path: a jump back (a repeated passage) or ahead (a skipped one), whatever lies
// between; the played time is not held against the score's across it.
inline constexpr double jump = 2.2;
// A played time that does not fit the score's costs at most timing_cap while the played clock
// has not been seen to move (notes sent without time), kept below `extra` so that the
// expected note is then always taken for itself.
inline constexpr double timing_cap = 0.8;
// Once the played clock has been seen to move, time decides more: up to this much for a note
// played early, and for one played late (a hesitation) less than `extra`, so that the note
// after a pause is still taken for the one expected.
inline constexpr double timing_cap_known = 2.5;
inline constexpr double timing_cap_late = 0.9;
inline constexpr double timing_weight = 0.25;
// The tolerance of the timing: a fixed part for jitter and a part of the expected gap for
// tempo changes, in milliseconds.
inline constexpr double timing_tolerance_ms = 60.0;
inline constexpr double timing_tolerance_share = 0.3;
// Score notes within this many milliseconds of a group's first note form one chord.
inline constexpr int32_t chord_ms = 50;
// A chord's notes are expected within this many played milliseconds of each other.
inline constexpr double chord_spread_ms = 120.0;
// The window of jumps around the best position: groups behind it, and ahead of it at most
// window_ahead_max (at least window_ahead_min) and no later than window_ahead_ms of score time
// past where the tempo says the player is.
inline constexpr int window_behind = 12;
inline constexpr int window_ahead_max = 40;
inline constexpr int window_ahead_min = 6;
inline constexpr double window_ahead_ms = 3000.0;
// Steps of the path: a move of up to this many groups ahead may also be taken as missed notes,
// each costing `missed`, with the timing held against the score's.
inline constexpr int step_max = 6;
// Alignments kept from one played note to the next, and how far above the best one they may
// cost.
inline constexpr int kept = 24;
inline constexpr double kept_margin = 4.5;
// Played notes in a row that answer nothing before the search widens to the whole score, and
// how many of the latest played notes must fit a place of the score for the follower to move
// there.
inline constexpr int lost_before_search = 4;
inline constexpr int search_run = 3;
// Matches that the tempo is estimated from (the median of their ratios), and its bounds as
// played milliseconds per score millisecond.
inline constexpr int tempo_matches = 8;
inline constexpr double tempo_min = 0.4;
inline constexpr double tempo_max = 2.5;
} // namespace robust_tuning
