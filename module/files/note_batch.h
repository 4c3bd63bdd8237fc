// The notes of a MIDI file gathered while it is read, then handed to the sequencer and its
// shared list in one go. Used when nobody but the reading sequencer hears the shared list: the
// result (events, their order, identities, durations, hanging notes) is what adding them one
// by one would give, without a sorted insertion and two announcements per note.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sequencer/sequencer.h"

class note_batch {
  public:
    note_batch();
    note_batch(const note_batch&) = delete;
    note_batch& operator=(const note_batch&) = delete;

    // Makes room ahead for up to `notes` notes, so that a long file is not copied as it
    // grows. Only room that is used takes memory; without room, the batch grows as it goes.
    void expect(size_t notes);
    // A note-on: a new hanging note (duration -1, X1 and X2 0), in file order. False when no
    // more can be held (nothing is added).
    bool start(int32_t time, uint8_t pitch, uint8_t velocity, uint8_t channel, int32_t track);
    // A note-off of `pitch` at `time`: ends the oldest hanging note of that pitch, whatever its
    // channel or track, with duration time - start (0 when negative).
    void end(int32_t pitch, int64_t time);

    // Makes the events and hands them to x, whose lists are empty: in time order, equal times
    // in file order, the notes still hanging registered in file order; the cursor goes to the
    // last note read. Without memory for them all, posts an error and keeps those it made.
    void commit(sequencer* x);

  private:
    static constexpr int32_t no_note = -1;
    // File indices in time order (file order within equal times).
    std::vector<uint32_t> time_order() const;
    // Merges the runs [begins[r], ends[r]) of file indices, each in time order, into out.
    void merge_runs(std::span<const size_t> begins, std::span<const size_t> ends,
                    uint32_t* out) const;
    // How many parts a merge of `notes` notes is split into (1: not split).
    static size_t merge_parts(size_t notes);

    // A note as read: what its event will hold (X1 and X2 are 0).
    struct held_note {
        int32_t time;
        int32_t duration;
        int32_t track;
        uint8_t pitch;
        uint8_t velocity;
        uint8_t channel;
    };
    // Its sort key: the time (sign bit flipped, so that unsigned order is time order) above the
    // file index, which makes every key distinct and any merge of them stable.
    uint64_t key(size_t index) const {
        const uint32_t t = uint32_t(notes_[index].time) ^ 0x80000000u;
        return (uint64_t(t) << 32) | index;
    }

    // The notes in file order. Their events are made only once they are in time order, so
    // that the events lie in memory in the order they are played and listed.
    std::vector<held_note> notes_;
    // Hanging notes per pitch value (a data byte: 0 to 255), oldest first, as a singly linked
    // queue through next_.
    std::vector<int32_t> next_;
    int32_t head_[256];
    int32_t tail_[256];
    bool in_order_ = true; // every start so far at or after the one before
};
