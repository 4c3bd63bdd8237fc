// The Standard MIDI File writer.
#include "files/midi_writer.h"
#include "files/file_io.h"

#include "sequencer/sequencer.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <vector>

namespace {

constexpr uint8_t tempo_event[7] = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}; // 500000 us
constexpr uint8_t end_of_track[4] = {0x00, 0xFF, 0x2F, 0x00};
// 28 bits hold at most 0x0FFFFFFF; an even step keeps half-millisecond ticks whole when a long
// delta is split.
constexpr uint32_t longest_delta = 0x0FFFFFFE;
// An empty text event, to carry a delta longer than one delta can hold.
constexpr uint8_t empty_text[3] = {0xFF, 0x01, 0x00};

std::vector<seq_event*> events_of(const sequencer* x) {
    std::vector<seq_event*> out;
    out.reserve(size_t(linklist_getsize(x->events)));
    linklist_apply(
        x->events,
        [](void* item, void* arg) {
            static_cast<std::vector<seq_event*>*>(arg)->push_back(static_cast<seq_event*>(item));
        },
        &out);
    return out;
}

int track_bound(const sequencer* x) {
    int n = int16_t(x->params[P_TRACK].upper);
    // A bound below 1 leaves one track to write everything the bound allows: track 1.
    return n < 1 ? 1 : n;
}

uint8_t clamp_data(int32_t v) {
    return uint8_t(std::clamp(v, 0, 127));
}

// The end of a note: a negative duration (a note still hanging) ends where it starts.
int64_t note_end(const seq_event* e) {
    return int64_t(e->v[P_TIME]) + std::max<int64_t>(e->v[P_DUR], 0);
}

// A note started in the current chunk, waiting for its note-off.
struct started_note {
    int64_t end;
    uint64_t order; // when it started: of notes ending together the one started last ends first
    const seq_event* event;
    bool operator>(const started_note& o) const {
        return end != o.end ? end > o.end : order < o.order;
    }
};

class midi_writer {
  public:
    midi_writer(sequencer* x, bool split, bool half_ms)
        : x_(x), split_(split), half_ms_(half_ms), f_(module_file()) {}
    void write(const char* name);

  private:
    // events[i] is the i-th event of the chunk in time order (a pointer or a copy).
    template <typename Events> void write_chunk(int track, const Events& events);
    void write_delta(int64_t ms);
    void note_message(const seq_event* e, bool on);
    void put(const uint8_t* bytes, long n) {
        f_.write_bytes(bytes, n);
        track_bytes_ += uint32_t(n);
    }
    void put_u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        f_.write_bytes(b, 4);
    }
    void put_u16(uint16_t v) {
        uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        f_.write_bytes(b, 2);
    }

    sequencer* x_;
    bool split_;
    bool half_ms_;
    file_io& f_;
    uint32_t track_bytes_ = 0;
    int64_t previous_time_ = 0;
    int64_t carry_ = 0; // remainder of ms x 24 over 125 ticks
};

void midi_writer::write_delta(int64_t ms) {
    // Events before time 0 (a sequence moved earlier) are written at time 0.
    ms = std::max<int64_t>(ms, 0);
    int64_t ticks;
    if (half_ms_) {
        ticks = 2 * ms;
    } else {
        int64_t scaled = ms * 24 + carry_;
        ticks = scaled / 125;
        carry_ = scaled % 125;
    }
    while (ticks > int64_t(longest_delta)) {
        track_bytes_ += uint32_t(f_.write_vlq(longest_delta));
        put(empty_text, 3);
        ticks -= longest_delta;
    }
    track_bytes_ += uint32_t(f_.write_vlq(uint32_t(ticks)));
}

void midi_writer::note_message(const seq_event* e, bool on) {
    int32_t channel = e->v[P_CHAN];
    if (x_->params[P_CHAN].lower == 1) channel -= 1;
    uint8_t bytes[3] = {uint8_t(0x90 | std::clamp(channel, 0, 15)), clamp_data(e->v[P_PITCH]),
                        on ? clamp_data(e->v[P_VEL]) : uint8_t(0)};
    put(bytes, 3);
}

const seq_event& event_at(const std::vector<seq_event*>& events, size_t i) {
    return *events[i];
}
const seq_event& event_at(const std::vector<seq_event>& events, size_t i) {
    return events[i];
}

template <typename Events> void midi_writer::write_chunk(int track, const Events& events) {
    track_bytes_ = 0;
    previous_time_ = 0;
    carry_ = 0;
    if (split_ && !half_ms_ && track == 1) put(tempo_event, 7);
    std::priority_queue<started_note, std::vector<started_note>, std::greater<>> started;
    uint64_t order = 0;
    size_t next = 0;
    for (;;) {
        bool have_candidate = next < events.size();
        if (!have_candidate && started.empty()) break;
        int64_t t =
            have_candidate ? event_at(events, next).v[P_TIME] : std::numeric_limits<int64_t>::max();
        // At equal times note-ons come first.
        if (!started.empty() && started.top().end < t) {
            started_note n = started.top();
            started.pop();
            write_delta(n.end - previous_time_);
            note_message(n.event, false);
            previous_time_ = std::max(previous_time_, n.end);
            continue;
        }
        const seq_event* e = &event_at(events, next++);
        started.push({note_end(e), order++, e});
        write_delta(t - previous_time_);
        note_message(e, true);
        previous_time_ = std::max(previous_time_, t);
    }
    put(end_of_track, 4);
}

void midi_writer::write(const char* name) {
    std::vector<seq_event*> all = events_of(x_);
    int chunks = 1;
    // Copies, so that each chunk reads its events one after another in memory.
    std::vector<std::vector<seq_event>> by_track;
    if (split_) {
        track_usage u = midi_track_usage(x_);
        object_post(x_, "there are %d tracks", u.marked);
        object_post(x_, "highest track numbered %d", u.highest);
        chunks = u.highest > 0 ? u.highest : 1;
        by_track.resize(size_t(chunks) + 1);
        for (seq_event* e : all)
            if (e->v[P_TRACK] >= 1 && e->v[P_TRACK] <= chunks)
                by_track[size_t(e->v[P_TRACK])].push_back(*e);
    }
    const uint8_t magic[4] = {'M', 'T', 'h', 'd'};
    f_.write_bytes(magic, 4);
    put_u32(6);
    put_u16(split_ ? 1 : 0);
    put_u16(uint16_t(chunks));
    put_u16(half_ms_ ? 0xE728 : 0x0060);
    const uint8_t mtrk[4] = {'M', 'T', 'r', 'k'};
    for (int k = 1; k <= chunks; ++k) {
        sequencer_reset(x_);
        f_.write_bytes(mtrk, 4);
        long length_at = f_.tell();
        put_u32(0);
        if (split_)
            write_chunk(k, by_track[size_t(k)]);
        else
            write_chunk(k, all);
        long end = f_.tell();
        f_.seek(length_at);
        put_u32(track_bytes_);
        f_.seek(end);
    }
    if (split_) object_post(x_, "done with all tracks");
    vyr_err err = f_.close();
    sequencer_reset(x_);
    if (err) {
        object_error(x_, "can't write %s, error %ld", name, long(err));
        return;
    }
    object_post(x_, "finished");
}

} // namespace

track_usage midi_track_usage(const sequencer* x) {
    int bound = track_bound(x);
    std::vector<bool> used(size_t(bound) + 1, false);
    for (const seq_event* e : events_of(x))
        used[size_t(std::clamp(e->v[P_TRACK], 1, bound))] = true;
    track_usage u;
    for (int t = 1; t <= bound; ++t)
        if (used[size_t(t)]) {
            ++u.marked;
            u.highest = t;
        }
    return u;
}

void midi_write(sequencer* x, const char* name, short folder, bool split_tracks,
                bool half_ms_ticks) {
    file_io& f = module_file();
    if (short err = f.open(name, folder, VYR_TYPE_MIDI)) {
        object_error(x, "can't open %s, error %d", name, int(err));
        return;
    }
    midi_writer(x, split_tracks, half_ms_ticks).write(name);
}
