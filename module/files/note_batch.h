// The notes of a MIDI file gathered while it is read, then handed to the sequencer and its
// shared list in one go. Used when nobody but the reading sequencer hears the shared list: the
// result (events, their order, identities, durations, hanging notes) is what adding them one
// by one would give, without a sorted insertion and two announcements per note.
#pragma once

#include <cstdint>
#include <vector>

#include "sequencer/sequencer.h"

class note_batch {
  public:
    note_batch();
    note_batch(const note_batch&) = delete;
    note_batch& operator=(const note_batch&) = delete;
    // Frees every event not handed over.
    ~note_batch();

    // A note-on: a new hanging event (duration -1) with these values, in file order. False
    // without memory (nothing is added).
    bool start(const int32_t values[P_COUNT]);
    // A note-off of `pitch` at `time`: ends the oldest hanging note of that pitch, whatever its
    // channel or track, with duration time - start (0 when negative).
    void end(int32_t pitch, int64_t time);

    // Hands every event to x, whose lists are empty: in time order, equal times in file order,
    // the notes still hanging registered in file order; the cursor goes to the last note read.
    // Posts an error and drops the rest when the shared list runs out of memory.
    void commit(sequencer* x);

  private:
    static constexpr int32_t no_note = -1;
    // The events in time order (file order within equal times).
    std::vector<seq_event*> time_order() const;

    std::vector<seq_event*> events_; // file order
    // Hanging notes per pitch value (a data byte: 0 to 255), oldest first, as a singly linked
    // queue through next_.
    std::vector<int32_t> next_;
    int32_t head_[256];
    int32_t tail_[256];
    bool queues_ready_ = false;
    bool in_order_ = true; // every start so far at or after the one before
};
