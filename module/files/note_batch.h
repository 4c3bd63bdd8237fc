// The notes of a MIDI file, parsed, handed to the sequencer and its shared list in one go. Used
// when nobody but the reading sequencer hears the shared list: the result (events, their order,
// identities, durations, hanging notes) is what adding them one by one would give, without a sorted
// insertion and two announcements per note.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/midi_parse.h"
#include "sequencer/sequencer.h"

class note_batch {
  public:
    // Takes the notes of a file in file order (chunk after chunk, each in time order).
    explicit note_batch(std::vector<midi::note>&& notes) : notes_(std::move(notes)) {}
    note_batch(const note_batch&) = delete;
    note_batch& operator=(const note_batch&) = delete;

    // Makes the events and hands them to x, whose lists are empty: in time order, equal times
    // in file order, the notes still hanging registered in file order; the cursor goes to the
    // last note read. Without memory for them all, posts an error and keeps a part of them in
    // time order.
    void commit(sequencer* x);

  private:
    // File indices in time order (file order within equal times).
    std::vector<uint32_t> time_order() const;
    // Merges the runs [begins[r], ends[r]) of file indices, each in time order, into out.
    void merge_runs(std::span<const size_t> begins, std::span<const size_t> ends,
                    uint32_t* out) const;
    // How many parts a merge of `notes` notes is split into (1: not split).
    static size_t merge_parts(size_t notes);
    void hand_over(sequencer* x);
    // The fallback of hand_over: the events made, in time order, go in one by one in file
    // order (order: the file index of each position in time order, empty when they are the
    // same), each freed once its copy is made.
    static void add_in_file_order(sequencer* x, std::span<seq_event*> in_time_order,
                                  std::vector<uint32_t>& order);

    // Its sort key: the time (sign bit flipped, so that unsigned order is time order) above the
    // file index, which makes every key distinct and any merge of them stable.
    uint64_t key(size_t index) const {
        const uint32_t t = uint32_t(notes_[index].time) ^ 0x80000000u;
        return (uint64_t(t) << 32) | index;
    }

    // The notes in file order. Their events are made only once they are in time order, so
    // that the events lie in memory in the order they are played and listed.
    std::vector<midi::note> notes_;
};

// Adds the notes (in file order) to x one by one, each with its duration, through x's own
// adding (sorted insertion, announced to the shared list's listeners); the cursor goes to the
// last one added. Without memory for some, says how many were not added.
void add_notes_one_by_one(sequencer* x, std::span<const midi::note> notes);
