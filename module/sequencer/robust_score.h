// The robust follower's view of the score: the channel-1 notes in time order, gathered into
// chord groups, with an index by pitch. Made from the sequencer's events and made again when
// they changed.
#pragma once

#include "sequencer/sequencer.h"

#include <cstdint>
#include <span>
#include <vector>

struct score_note {
    int32_t time;
    int32_t pitch;
    int32_t group;
    seq_event* event;
};

// Notes [first, first + count) of the score; `time` is that of the group's first note.
struct score_group {
    int32_t first;
    int32_t count;
    int32_t time;
};

// A chord has at most this many notes: a cluster of more is cut into several groups, so that
// a group's matched notes fit one bit mask.
inline constexpr int32_t max_group_notes = 32;

class robust_score {
  public:
    // Copies the channel-1 notes of x's events; score notes within chord_ms of a group's first
    // note join it. False without memory (the copy is then empty).
    bool rebuild(sequencer* x, int32_t chord_ms);

    // Group 0 is an empty group before the first note: a position before the score starts.
    // Real groups are 1 to groups() - 1.
    int32_t groups() const { return static_cast<int32_t>(groups_.size()); }
    const score_group& group(int32_t g) const { return groups_[static_cast<size_t>(g)]; }
    const score_note& note(int32_t n) const { return notes_[static_cast<size_t>(n)]; }
    int32_t notes() const { return static_cast<int32_t>(notes_.size()); }

    // The group where following from event e starts: that of the first score note at or after
    // e's time; groups() when there is none (e null or past the last note).
    int32_t group_from(const seq_event* e) const;
    // The first group whose time is after t, or groups().
    int32_t group_after_time(int64_t t) const;
    // The notes of exactly this pitch, in score order.
    std::span<const int32_t> notes_of_pitch(int32_t pitch) const;

  private:
    std::vector<score_note> notes_;
    std::vector<score_group> groups_;
    // (pitch, note index) pairs sorted by pitch, then index; and the indices alone in that
    // order, which notes_of_pitch hands out in runs.
    std::vector<int64_t> by_pitch_keys_;
    std::vector<int32_t> by_pitch_;
};
