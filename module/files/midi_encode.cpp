// The Standard MIDI File encoder: header, chunks, and the note messages of each chunk in time
// order.
#include "files/midi_encode.h"

#include <algorithm>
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

// A note started in the current chunk, waiting for its note-off.
struct started_note {
    int64_t end;
    uint64_t order; // when it started: of notes ending together the one started last ends first
    const note_to_write* note;
    bool operator>(const started_note& o) const {
        return end != o.end ? end > o.end : order < o.order;
    }
};

class encoder {
  public:
    encoder(write_options o, std::vector<uint8_t>& out) : o_(o), out_(out) {}

    void header(int format, int chunks) {
        put({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), uint8_t(chunks >> 8),
             uint8_t(chunks)});
        // 25 frames of 80 ticks: the 2000 ticks a second the half-millisecond mode writes.
        put(o_.half_ms_ticks ? std::initializer_list<uint8_t>{0xE7, 0x50}
                             : std::initializer_list<uint8_t>{0x00, 0x60});
    }

    // One chunk of the notes listed by `indices` (positions in `notes`, in time order).
    template <typename Index>
    void chunk(std::span<const note_to_write> notes, std::span<const Index> indices,
               bool with_tempo) {
        put({'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const size_t start = out_.size();
        previous_tick_ = 0;
        if (with_tempo) put_bytes(tempo_event, 7);
        std::priority_queue<started_note, std::vector<started_note>, std::greater<>> started;
        uint64_t order = 0;
        size_t next = 0;
        for (;;) {
            const bool have_candidate = next < indices.size();
            if (!have_candidate && started.empty()) break;
            const note_to_write* n = have_candidate ? &notes[size_t(indices[next])] : nullptr;
            const int64_t t = n ? n->time : std::numeric_limits<int64_t>::max();
            // At equal times note-ons come first.
            if (!started.empty() && started.top().end < t) {
                const started_note s = started.top();
                started.pop();
                message(s.end, *s.note, false);
                continue;
            }
            ++next;
            started.push({int64_t(n->time) + std::max<int64_t>(n->duration, 0), order++, n});
            message(t, *n, true);
        }
        put_bytes(end_of_track, 4);
        const auto length = uint32_t(out_.size() - start);
        for (int k = 0; k < 4; ++k)
            out_[start - 4 + size_t(k)] = uint8_t(length >> (24 - 8 * k));
    }

  private:
    void put(std::initializer_list<uint8_t> b) { out_.insert(out_.end(), b); }
    void put_bytes(const uint8_t* b, size_t n) { out_.insert(out_.end(), b, b + n); }
    void put_vlq(uint32_t v) {
        uint8_t b[4];
        int n = 0;
        do {
            b[n++] = uint8_t(v & 0x7F);
            v >>= 7;
        } while (v && n < 4);
        while (n--)
            out_.push_back(uint8_t(b[n] | (n ? 0x80 : 0)));
    }
    // A note message at `ms`; no running status: every message carries its status byte.
    void message(int64_t ms, const note_to_write& n, bool on) {
        const int64_t tick = std::max(tick_of(ms, o_.half_ms_ticks), previous_tick_);
        int64_t delta = tick - previous_tick_;
        previous_tick_ = tick;
        while (delta > longest_delta) {
            put_vlq(uint32_t(longest_delta));
            put_bytes(empty_text, 3);
            delta -= longest_delta;
        }
        put_vlq(uint32_t(delta));
        put({uint8_t(0x90 | (n.channel & 0x0F)), n.pitch, on ? n.velocity : uint8_t(0)});
    }

    write_options o_;
    std::vector<uint8_t>& out_;
    int64_t previous_tick_ = 0;
};

} // namespace

bool encode(std::span<const note_to_write> notes, write_options options, encoded_file& out) {
    out = encoded_file{};
    try {
        // About 8 bytes a note (two messages of a one- or two-byte delta and three bytes).
        out.bytes.reserve(notes.size() * 8 + 64);
        encoder e(options, out.bytes);
        if (!options.split_tracks) {
            out.chunks = 1;
            e.header(0, 1);
            std::vector<uint32_t> indices(notes.size());
            for (size_t k = 0; k < notes.size(); ++k)
                indices[k] = uint32_t(k);
            e.chunk(notes, std::span<const uint32_t>(indices), false);
            return true;
        }
        // Counting sort by chunk keeps time order within each chunk.
        int highest = 0;
        for (const note_to_write& n : notes) {
            highest = std::max(highest, chunk_of(n.track));
            if (n.track < 1) ++out.moved_up;
            if (n.track > last_chunk) ++out.moved_down;
        }
        out.highest = highest;
        out.chunks = std::max(highest, 1);
        std::vector<uint32_t> starts(size_t(out.chunks) + 2, 0);
        for (const note_to_write& n : notes)
            ++starts[size_t(chunk_of(n.track)) + 1];
        for (size_t c = 1; c < starts.size(); ++c) {
            if (c >= 2 && starts[c] > 0) ++out.tracks_used;
            starts[c] += starts[c - 1];
        }
        std::vector<uint32_t> by_chunk(notes.size());
        std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
        for (size_t k = 0; k < notes.size(); ++k)
            by_chunk[fill[size_t(chunk_of(notes[k].track))]++] = uint32_t(k);
        e.header(1, out.chunks);
        for (int c = 1; c <= out.chunks; ++c) {
            const std::span<const uint32_t> chunk_notes(by_chunk.data() + starts[size_t(c)],
                                                        starts[size_t(c) + 1] - starts[size_t(c)]);
            e.chunk(notes, chunk_notes, c == 1 && !options.half_ms_ticks);
        }
        return true;
    } catch (const std::bad_alloc&) {
        out = encoded_file{};
        return false;
    }
}

} // namespace midi
