// The Standard MIDI File parse: chunks, events, note pairing, then the times of the notes.
#include "files/midi_parse.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace midi {

namespace {

constexpr uint32_t longest_meta = 999999;
constexpr uint64_t longest_time = std::numeric_limits<int32_t>::max(); // milliseconds
constexpr uint64_t no_end = std::numeric_limits<uint64_t>::max();
constexpr int32_t no_note = -1;

enum class vlq_read { ok, no_data, too_large };

uint32_t big_endian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k)
        v = (v << 8) | p[k];
    return v;
}

// A note while the file is read: where it starts and ends in the file's own units (ticks, or
// milliseconds with half-millisecond ticks), known only as positions until the tempo map is
// complete at the end of the file.
struct held_note {
    uint64_t on;
    uint64_t off; // no_end while it hangs
    int32_t track;
    int32_t next; // the next hanging note of its pairing queue, newer
    uint8_t pitch;
    uint8_t velocity;
    uint8_t channel;
};

class parser {
  public:
    parser(std::span<const uint8_t> bytes, bool half_ms, parse_result& r)
        : begin_(bytes.data()), p_(bytes.data()), end_(bytes.data() + bytes.size()),
          half_ms_(half_ms), r_(r) {}

    parse_status run();

  private:
    parse_status header();
    // Every chunk after the header; positions past `limit` make the file bad.
    parse_status chunks(uint64_t limit);
    // One track chunk's events, up to its end of track (then `whole`).
    parse_status events(uint64_t limit);
    parse_status system_exclusive();
    parse_status meta_event(bool& chunk_ended);
    void start_over();
    bool note_on(uint8_t channel, uint8_t pitch, uint8_t velocity);
    void note_off(uint8_t channel, uint8_t pitch);
    // The held notes timed, into r_.notes; false when not all of them had room. Notes from
    // position `limit` on (only after running out of memory) are not kept.
    bool time_notes(uint64_t limit);

    vlq_read read_vlq(uint64_t& value) {
        value = 0;
        // Any number of bytes, as long as the value fits in 32 bits.
        for (;;) {
            if (p_ == end_) return vlq_read::no_data;
            const uint8_t b = *p_++;
            value = (value << 7) | (b & 0x7F);
            if (value > std::numeric_limits<uint32_t>::max()) return vlq_read::too_large;
            if (!(b & 0x80)) return vlq_read::ok;
        }
    }

    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
    const uint8_t* first_chunk_ = nullptr;
    bool half_ms_;
    parse_result& r_;
    bool metrical_ = false; // positions are ticks of the tempo map
    bool collect_tempo_ = true;
    std::vector<held_note> held_;
    int32_t head_[pairing_queues];
    int32_t tail_[pairing_queues];
    uint8_t running_status_ = 0; // 0: no status byte read yet
    int32_t track_ = 0;
    uint64_t position_ = 0;
    uint64_t latest_ = 0; // the highest position any event reached
};

parse_status parser::header() {
    const size_t size = size_t(end_ - begin_);
    if (size < 14 || std::memcmp(begin_, "MThd", 4) != 0) return parse_status::bad_header;
    const uint32_t length = big_endian(begin_ + 4, 4);
    // A longer header carries fields of a later revision: read past them.
    if (length < 6 || size - 8 < length) return parse_status::bad_header;
    r_.format = int(big_endian(begin_ + 8, 2));
    r_.counted_chunks = int(big_endian(begin_ + 10, 2));
    if (r_.format >= 2) return parse_status::bad_format;
    const uint32_t division = big_endian(begin_ + 12, 2);
    if (half_ms_) {
        r_.times = timeline::milliseconds();
    } else if (division & 0x8000) {
        const int frames_per_second = -int(int8_t(division >> 8)); // 1 to 128
        r_.times = timeline::time_code(uint32_t(frames_per_second), division & 0xFF);
    } else {
        metrical_ = true;
        r_.times = timeline::quarters(division);
    }
    first_chunk_ = begin_ + 8 + length;
    p_ = first_chunk_;
    return parse_status::whole;
}

void parser::start_over() {
    held_.clear();
    std::fill(std::begin(head_), std::end(head_), no_note);
    std::fill(std::begin(tail_), std::end(tail_), no_note);
    running_status_ = 0;
    track_ = 0;
    latest_ = 0;
    r_.track_chunks = 0;
    p_ = first_chunk_;
}

parse_status parser::run() {
    if (parse_status s = header(); s != parse_status::whole) return s;
    parse_status status = parse_status::whole;
    try {
        // A typical note takes 6 to 8 bytes (its note-on and note-off): room for the usual
        // case ahead, more as it comes.
        held_.reserve(size_t(end_ - p_) / 8);
    } catch (const std::bad_alloc&) {
    }
    // Positions past it are past 2^31 - 1 ms. Known ahead unless the file has a tempo map.
    uint64_t limit = r_.times.last_tick_within(longest_time);
    try {
        start_over();
        status = chunks(metrical_ ? no_end : limit);
    } catch (const std::bad_alloc&) {
        status = parse_status::no_memory;
    }
    if (metrical_) {
        r_.times.finish();
        limit = r_.times.last_tick_within(longest_time);
        // A time past the limit is only known once the tempo map is: read again, stopping at
        // the first event past it, with the same map.
        if (latest_ > limit && status != parse_status::no_memory) {
            collect_tempo_ = false;
            try {
                start_over();
                status = chunks(limit);
            } catch (const std::bad_alloc&) {
                status = parse_status::no_memory;
            }
        }
    }
    if (!time_notes(limit)) status = parse_status::no_memory;
    return status;
}

parse_status parser::chunks(uint64_t limit) {
    for (;;) {
        if (end_ - p_ < 8)
            return r_.track_chunks < r_.counted_chunks ? parse_status::ends_early
                                                       : parse_status::whole;
        const bool is_track = std::memcmp(p_, "MTrk", 4) == 0;
        const uint32_t length = big_endian(p_ + 4, 4);
        p_ += 8;
        if (!is_track) {
            // Chunks of other types (vendor data) hold no events and take no track number.
            if (uint64_t(end_ - p_) < length) {
                p_ = end_;
                return parse_status::ends_early;
            }
            p_ += length;
            continue;
        }
        // A track chunk's length is not needed: it ends at its end-of-track event.
        ++track_;
        ++r_.track_chunks;
        position_ = 0;
        const parse_status s = events(limit);
        latest_ = std::max(latest_, position_);
        if (s != parse_status::whole) return s;
    }
}

parse_status parser::events(uint64_t limit) {
    for (;;) {
        uint64_t delta = 0;
        if (vlq_read v = read_vlq(delta); v != vlq_read::ok)
            return v == vlq_read::no_data ? parse_status::ends_early
                                          : parse_status::delta_too_large;
        if (p_ == end_) return parse_status::ends_early;
        const uint8_t status = *p_++;
        position_ += half_ms_ ? delta / 2 : delta;
        if (position_ > limit) return parse_status::bad_track;

        if (status == 0xF0 || status == 0xF7) {
            if (parse_status s = system_exclusive(); s != parse_status::whole) return s;
            continue;
        }
        if (status > 0xF0) {
            bool chunk_ended = false;
            if (parse_status s = meta_event(chunk_ended); s != parse_status::whole) return s;
            if (chunk_ended) return parse_status::whole;
            continue;
        }
        uint8_t first;
        if (status & 0x80) {
            running_status_ = status; // carries over into later chunks too
            if (p_ == end_) return parse_status::ends_early;
            first = *p_++;
        } else {
            // A data byte before any status byte has no meaning.
            if (running_status_ == 0) return parse_status::bad_track;
            first = status;
        }
        const unsigned kind = running_status_ & 0xF0;
        if (kind == 0xC0 || kind == 0xD0) continue;
        // A file that ends inside a message loses that message only.
        if (p_ == end_) return parse_status::ends_early;
        const uint8_t second = *p_++;
        const auto channel = uint8_t(running_status_ & 0x0F);
        if (kind == 0x90 && second != 0) {
            if (!note_on(channel, first, second)) return parse_status::no_memory;
        } else if (kind == 0x80 || kind == 0x90) {
            note_off(channel, first);
        }
    }
}

parse_status parser::system_exclusive() {
    uint64_t n = 0;
    if (read_vlq(n) != vlq_read::ok) return parse_status::bad_track;
    if (n == 0) return parse_status::whole;
    if (uint64_t(end_ - p_) < n) return parse_status::bad_track;
    // Data bytes only; the last may be the closing F7.
    for (uint64_t k = 0; k + 1 < n; ++k)
        if (p_[k] >= 0x80) return parse_status::bad_track;
    if (p_[n - 1] >= 0x80 && p_[n - 1] != 0xF7) return parse_status::bad_track;
    p_ += n;
    return parse_status::whole;
}

parse_status parser::meta_event(bool& chunk_ended) {
    if (p_ == end_) return parse_status::bad_track;
    const uint8_t type = *p_++;
    uint64_t n = 0;
    if (read_vlq(n) != vlq_read::ok || n > longest_meta || uint64_t(end_ - p_) < n)
        return parse_status::bad_track;
    const uint8_t* data = p_;
    p_ += n;
    if (type == 0x2F) {
        chunk_ended = true;
    } else if (type == 0x51 && n >= 3 && metrical_ && collect_tempo_) {
        // A shorter tempo event, or a tempo of 0, names no tempo: it is read past.
        r_.times.change_tempo(position_, big_endian(data, 3));
    }
    return parse_status::whole;
}

bool parser::note_on(uint8_t channel, uint8_t pitch, uint8_t velocity) {
    if (held_.size() >= size_t(std::numeric_limits<int32_t>::max())) return false;
    const auto index = int32_t(held_.size());
    held_.push_back({position_, no_end, track_, no_note, pitch, velocity, uint8_t(channel + 1)});
    const unsigned q = oldest_of_pitch_and_channel(channel, pitch);
    if (tail_[q] == no_note)
        head_[q] = index;
    else
        held_[size_t(tail_[q])].next = index;
    tail_[q] = index;
    return true;
}

void parser::note_off(uint8_t channel, uint8_t pitch) {
    const unsigned q = oldest_of_pitch_and_channel(channel, pitch);
    const int32_t oldest = head_[q];
    if (oldest == no_note) return;
    held_note& n = held_[size_t(oldest)];
    head_[q] = n.next;
    if (head_[q] == no_note) tail_[q] = no_note;
    n.off = position_;
}

bool parser::time_notes(uint64_t limit) {
    // Without room for them all, the first ones in file order are kept.
    size_t count = held_.size();
    if (latest_ > limit)
        for (size_t k = 0; k < count; ++k)
            if (held_[k].on > limit) {
                count = k;
                break;
            }
    // Room first, then each note written once (a resize would clear them all before).
    for (;;) {
        try {
            r_.notes.reserve(count);
            break;
        } catch (const std::bad_alloc&) {
            count /= 2;
        }
    }
    const timeline& times = r_.times;
    size_t on_hint = 0, off_hint = 0;
    for (size_t k = 0; k < count; ++k) {
        const held_note& h = held_[k];
        const auto start = int64_t(times.ms_at(h.on, on_hint));
        int64_t duration = -1;
        if (h.off != no_end && h.off <= limit) {
            // A note-off in a later chunk may lie before its note-on.
            duration = std::max<int64_t>(int64_t(times.ms_at(h.off, off_hint)) - start, 0);
        }
        r_.notes.push_back(
            {int32_t(start), int32_t(duration), h.track, h.pitch, h.velocity, h.channel});
    }
    const bool all = count == held_.size();
    std::vector<held_note>().swap(held_);
    return all;
}

} // namespace

parse_result parse(std::span<const uint8_t> bytes, bool half_ms_ticks) {
    parse_result r;
    parser p(bytes, half_ms_ticks, r);
    r.status = p.run();
    return r;
}

} // namespace midi
