// The Standard MIDI File encoder: header, chunks, and the note messages of each chunk in time
// order.
#include "files/midi_encode.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <queue>

namespace midi {

namespace {

constexpr uint8_t tempo_event[7] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}; // 500000 us
constexpr uint8_t end_of_track[4] = {0x00, 0xFF, 0x2F, 0x00};
// 28 bits hold at most 0x0FFFFFFF; an even step keeps half-millisecond ticks whole when a long
// delta is split.
constexpr int64_t longest_delta = 0x0FFFFFFE;
// An empty text event, to carry a delta longer than one delta can hold.
constexpr uint8_t empty_text[3] = {0xFF, 0x01, 0x00};
// The most bytes one note message takes with its delta, unless the delta is split.
constexpr size_t message_room = 4 + 3;

// A note started in the current chunk, waiting for its note-off: the two bytes of its
// message besides the velocity of 0.
struct started_note {
    int64_t end;
    uint64_t order; // when it started: of notes ending together the one started last ends first
    uint8_t status;
    uint8_t pitch;
    bool operator>(const started_note& o) const {
        return end != o.end ? end > o.end : order < o.order;
    }
};

// Writes straight into the output's bytes, which it grows ahead of need; the output is cut to
// what was written by finish().
class encoder {
  public:
    encoder(write_options o, std::vector<uint8_t>& out, size_t expected)
        : o_(o), out_(out) {
        out_.resize(expected);
        at_ = out_.data();
        end_ = at_ + out_.size();
    }

    void header(int format, int chunks) {
        const uint8_t h[14] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format),
                               uint8_t(chunks >> 8), uint8_t(chunks),
                               // 25 frames of 80 ticks: the 2000 ticks a second the
                               // half-millisecond mode writes.
                               uint8_t(o_.half_ms_ticks ? 0xE7 : 0x00),
                               uint8_t(o_.half_ms_ticks ? 0x50 : 0x60)};
        put_bytes(h, sizeof h);
    }

    // One chunk of the notes, in time order.
    void chunk(std::span<const note_to_write> notes, bool with_tempo) {
        static constexpr uint8_t mtrk[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
        put_bytes(mtrk, 8);
        const size_t start = written();
        previous_tick_ = 0;
        if (with_tempo) put_bytes(tempo_event, 7);
        started_.clear();
        uint64_t order = 0;
        for (const note_to_write& n : notes) {
            const int64_t t = n.time;
            // At equal times note-ons come first.
            while (!started_.empty() && started_.front().end < t)
                note_off();
            const auto status = uint8_t(0x90 | (n.channel & 0x0F));
            start_note({t + std::max<int64_t>(n.duration, 0), order++, status, n.pitch});
            message(t, status, n.pitch, n.velocity);
        }
        while (!started_.empty())
            note_off();
        put_bytes(end_of_track, 4);
        const auto length = uint32_t(written() - start);
        uint8_t* at = out_.data() + start - 4;
        for (int k = 0; k < 4; ++k)
            at[k] = uint8_t(length >> (24 - 8 * k));
    }

    void finish() { out_.resize(written()); }

  private:
    size_t written() const { return size_t(at_ - out_.data()); }
    void room(size_t n) {
        if (size_t(end_ - at_) >= n) return;
        const size_t used = written();
        out_.resize(std::max(out_.size() * 2, used + n + 64));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    void put_bytes(const uint8_t* b, size_t n) {
        room(n);
        std::memcpy(at_, b, n);
        at_ += n;
    }
    // Needs room for 4 bytes.
    void put_vlq(uint32_t v) {
        if (v < 0x80) {
            *at_++ = uint8_t(v);
            return;
        }
        uint8_t b[4];
        int n = 0;
        do {
            b[n++] = uint8_t(v & 0x7F);
            v >>= 7;
        } while (v && n < 4);
        while (n--)
            *at_++ = uint8_t(b[n] | (n ? 0x80 : 0));
    }
    // A min-heap by end (then latest start) of the notes waiting for their note-offs.
    void start_note(const started_note& s) {
        started_.push_back(s);
        std::push_heap(started_.begin(), started_.end(), std::greater<>());
    }
    void note_off() {
        std::pop_heap(started_.begin(), started_.end(), std::greater<>());
        const started_note s = started_.back();
        started_.pop_back();
        message(s.end, s.status, s.pitch, 0);
    }
    // A note message at `ms`; no running status: every message carries its status byte.
    void message(int64_t ms, uint8_t status, uint8_t pitch, uint8_t velocity) {
        const int64_t tick = std::max(tick_of(ms, o_.half_ms_ticks), previous_tick_);
        int64_t delta = tick - previous_tick_;
        previous_tick_ = tick;
        while (delta > longest_delta) {
            room(message_room);
            put_vlq(uint32_t(longest_delta));
            put_bytes(empty_text, 3);
            delta -= longest_delta;
        }
        room(message_room);
        put_vlq(uint32_t(delta));
        at_[0] = status;
        at_[1] = pitch;
        at_[2] = velocity;
        at_ += 3;
    }

    write_options o_;
    std::vector<uint8_t>& out_;
    uint8_t* at_;
    uint8_t* end_;
    int64_t previous_tick_ = 0;
    std::vector<started_note> started_;
};

} // namespace

bool encode(std::span<const note_to_write> notes, write_options options, encoded_file& out) {
    out = encoded_file{};
    try {
        // About 8 bytes a note (two messages of a one- or two-byte delta and three bytes).
        encoder e(options, out.bytes, notes.size() * 8 + 64);
        if (!options.split_tracks) {
            out.chunks = 1;
            e.header(0, 1);
            e.chunk(notes, false);
            e.finish();
            return true;
        }
        // Counting sort by chunk keeps time order within each chunk; each chunk's notes are
        // copied next to each other, so that a chunk reads its notes in one sweep of memory.
        int highest = 0;
        for (const note_to_write& n : notes) {
            highest = std::max(highest, chunk_of(n.track));
            if (n.track < 1) ++out.moved_up;
            if (n.track > last_chunk) ++out.moved_down;
        }
        out.highest = highest;
        out.chunks = std::max(highest, 1);
        std::vector<size_t> starts(size_t(out.chunks) + 2, 0);
        for (const note_to_write& n : notes)
            ++starts[size_t(chunk_of(n.track)) + 1];
        for (size_t c = 1; c < starts.size(); ++c) {
            if (c >= 2 && starts[c] > 0) ++out.tracks_used;
            starts[c] += starts[c - 1];
        }
        std::vector<note_to_write> by_chunk(notes.size());
        std::vector<size_t> fill(starts.begin(), starts.end() - 1);
        for (const note_to_write& n : notes)
            by_chunk[fill[size_t(chunk_of(n.track))]++] = n;
        e.header(1, out.chunks);
        for (int c = 1; c <= out.chunks; ++c) {
            const std::span<const note_to_write> chunk_notes(
                by_chunk.data() + starts[size_t(c)], starts[size_t(c) + 1] - starts[size_t(c)]);
            e.chunk(chunk_notes, c == 1 && !options.half_ms_ticks);
        }
        e.finish();
        return true;
    } catch (const std::bad_alloc&) {
        out = encoded_file{};
        return false;
    }
}

} // namespace midi
