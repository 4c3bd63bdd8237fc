// The Standard MIDI File reader.
#include "files/midi_reader.h"
#include "files/file_io.h"
#include "files/note_batch.h"
#include "files/tick_clock.h"

#include "eventlist/event_list.h"
#include "sequencer/sequencer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// How reading a file ended.
enum class read_result {
    done,       // the end of the data, where the reader stops without a word
    bad_file,   // "%s: bad midi file"
    bad_format, // "MIDI File format %d not supported"
    no_memory,  // an event could not be made
};

constexpr int64_t longest_time = std::numeric_limits<int32_t>::max();
constexpr uint32_t longest_meta = 999999;

// True when nothing but x would hear of the events x adds to its shared list (which is empty
// after the clear), so that adding them at the end in one go gives the same result.
bool may_gather(sequencer* x) {
    event_list* list = x->shared_list;
    if (!list || list->busy || list->notifying || x->adding) return false;
    const long others = object_listener_count(list) - (object_is_attached(x, list) ? 1 : 0);
    return others == 0 && linklist_getsize(list->ordered_events) == 0 &&
           linklist_getsize(x->events) == 0;
}

uint32_t big_endian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k)
        v = (v << 8) | p[k];
    return v;
}

class midi_reader {
  public:
    midi_reader(sequencer* x, bool half_ms_ticks, note_batch& batch)
        : x_(x), half_ms_(half_ms_ticks), f_(module_file()), batch_(batch) {}

    read_result read();
    int format() const { return format_; }
    // The notes went into the batch, which still has to hand them over.
    bool gathered() const { return gathering_; }

  private:
    // An internal message of the shared list, called directly (the cast goes through
    // void(*)() on purpose: method pointers travel as vyr_method).
    template <typename F> F list_method(const char* name) {
        vyr_method m = object_method_direct_getmethod(x_->shared_list, gensym(name));
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
    }
    read_result read_header();
    // Reads up to the next track chunk, skipping chunks of other types. False at the end.
    bool next_track_chunk();
    read_result read_events();
    read_result system_exclusive();
    read_result meta_event(bool& chunk_ended);
    // False when the event could not be made.
    bool note_on(int pitch, int velocity);
    void note_off(int pitch);

    sequencer* x_;
    bool half_ms_;
    file_io& f_;
    note_batch& batch_;
    // Nobody but x hears its shared list: notes are gathered and handed over at the end.
    bool gathering_ = false;
    int format_ = 0;
    uint32_t ticks_per_quarter_ = 1;
    tick_clock clock_;
    // No status byte has been read yet: a data byte here has no meaning.
    uint8_t running_status_ = 0;
    int32_t track_ = 0;
    int64_t chunk_time_ = 0;
    bool note_added_ = false;
    event_list_gethangingnote_fn gethangingnote_ = nullptr;
    event_list_modifyeventvalue_fn modifyeventvalue_ = nullptr;
};

read_result midi_reader::read() {
    if (read_result r = read_header(); r != read_result::done) return r;
    if (x_->shared_list) {
        gethangingnote_ = list_method<event_list_gethangingnote_fn>("gethangingnote");
        modifyeventvalue_ = list_method<event_list_modifyeventvalue_fn>("modifyeventvalue");
    }
    if (!next_track_chunk()) return read_result::done;
    return read_events();
}

read_result midi_reader::read_header() {
    uint8_t head[8];
    if (f_.read_bytes(head, 8) != 8 || std::memcmp(head, "MThd", 4) != 0)
        return read_result::bad_file;
    uint32_t length = big_endian(head + 4, 4);
    uint8_t fields[6];
    if (length < 6 || f_.read_bytes(fields, 6) != 6) return read_result::bad_file;
    // A longer header carries fields of a later revision: read past them.
    if (f_.skip(length - 6) != length - 6) return read_result::bad_file;
    format_ = int(big_endian(fields, 2));
    if (format_ >= 2) return read_result::bad_format;
    uint32_t division = big_endian(fields + 4, 2);
    int64_t tpq = division;
    if (division & 0x8000) {
        int frames_per_second = -int(int8_t(division >> 8));
        int ticks_per_frame = int(division & 0xFF);
        tpq = int64_t(frames_per_second) * ticks_per_frame;
    }
    ticks_per_quarter_ = tpq < 1 ? 1 : uint32_t(tpq);
    clock_.set_rate(2 * uint64_t(ticks_per_quarter_)); // 120 beats per minute
    sequencer_clear(x_);
    x_->loading = 1;
    gathering_ = may_gather(x_);
    // The shortest note takes 3 bytes (a one-byte delta and two data bytes under running
    // status), so a file holds at most a third of its size in notes (room past 2^26 notes is
    // made as they come).
    if (gathering_) batch_.expect(std::min(size_t(std::max(f_.size(), 0L)) / 3, size_t(1) << 26));
    return read_result::done;
}

bool midi_reader::next_track_chunk() {
    for (;;) {
        uint8_t head[8];
        if (f_.read_bytes(head, 8) != 8) return false;
        if (std::memcmp(head, "MTrk", 4) == 0) break;
        // Chunks of other types (vendor data) hold no events and take no track number.
        uint32_t length = big_endian(head + 4, 4);
        if (f_.skip(length) != length) return false;
    }
    ++track_;
    chunk_time_ = 0;
    clock_.clear_carry();
    return true;
}

read_result midi_reader::read_events() {
    for (;;) {
        uint32_t delta = 0;
        vlq_status vs = f_.read_vlq(delta);
        if (vs == vlq_status::no_data) return read_result::done;
        if (vs == vlq_status::overflow) return read_result::bad_file;
        uint64_t ms = half_ms_ ? delta / 2 : clock_.advance(delta);
        int status = f_.read_byte();
        if (status < 0) return read_result::done;
        chunk_time_ += int64_t(ms);
        if (chunk_time_ > longest_time) return read_result::bad_file;

        if (status == 0xF0 || status == 0xF7) {
            if (read_result r = system_exclusive(); r != read_result::done) return r;
            continue;
        }
        if (status > 0xF0) {
            bool chunk_ended = false;
            if (read_result r = meta_event(chunk_ended); r != read_result::done) return r;
            if (chunk_ended && !next_track_chunk()) return read_result::done;
            continue;
        }
        int first;
        if (status & 0x80) {
            running_status_ = uint8_t(status);
            first = f_.read_byte();
            if (first < 0) return read_result::done;
        } else {
            if (running_status_ == 0) return read_result::bad_file;
            first = status;
        }
        int kind = running_status_ & 0xF0;
        if (kind == 0xC0 || kind == 0xD0) continue;
        int second = f_.read_byte();
        // A file that ends inside a note message loses that message only.
        if (second < 0) return read_result::done;
        if (kind == 0x90 && second != 0) {
            if (!note_on(first, second)) return read_result::no_memory;
        } else if (kind == 0x80 || kind == 0x90) {
            note_off(first);
        }
    }
}

read_result midi_reader::system_exclusive() {
    uint32_t n = 0;
    if (f_.read_vlq(n) != vlq_status::ok) return read_result::bad_file;
    for (uint32_t k = 0; k < n; ++k) {
        int b = f_.read_byte();
        bool last = k + 1 == n;
        if (b < 0 || (b >= 0x80 && !(last && b == 0xF7))) return read_result::bad_file;
    }
    return read_result::done;
}

read_result midi_reader::meta_event(bool& chunk_ended) {
    int type = f_.read_byte();
    uint32_t n = 0;
    if (type < 0 || f_.read_vlq(n) != vlq_status::ok || n > longest_meta)
        return read_result::bad_file;
    uint8_t data[3] = {};
    uint32_t kept = n < 3 ? n : 3;
    if (f_.read_bytes(data, long(kept)) != long(kept) || f_.skip(n - kept) != n - kept)
        return read_result::bad_file;
    if (type == 0x2F) {
        chunk_ended = true;
    } else if (type == 0x51 && n >= 3) {
        // A shorter tempo event names no tempo: it is read past like any other meta event.
        uint32_t micros = big_endian(data, 3);
        uint64_t bpm = micros ? 60000000u / micros : 120;
        if (bpm < 1) bpm = 120;
        clock_.set_rate(bpm * ticks_per_quarter_ / 60);
    }
    return read_result::done;
}

bool midi_reader::note_on(int pitch, int velocity) {
    int32_t time = int32_t(chunk_time_);
    x_->record_time = time;
    const int channel = (running_status_ & 0x0F) + 1;
    if (gathering_) {
        // Data bytes: pitch and velocity are 0 to 255 here.
        if (!batch_.start(time, uint8_t(pitch), uint8_t(velocity), uint8_t(channel), track_))
            return false;
    } else {
        const int32_t values[P_COUNT] = {time, pitch, velocity, -1, channel, track_, 0, 0};
        seq_event* e = sequencer_add_event(x_, values);
        if (!e) return false;
        x_->cursor = e;
    }
    if (track_ == 1 || !note_added_) x_->params[P_DUR].received = 0;
    note_added_ = true;
    return true;
}

void midi_reader::note_off(int pitch) {
    if (gathering_) {
        batch_.end(pitch, chunk_time_);
        return;
    }
    if (!gethangingnote_ || !modifyeventvalue_) return;
    ++x_->adding;
    void* slot = nullptr;
    if (gethangingnote_(x_->shared_list, pitch, &slot) == 0 && slot) {
        auto* e = static_cast<seq_event*>(slot);
        int64_t duration = chunk_time_ - e->v[P_TIME];
        if (duration < 0) duration = 0;
        e->v[P_DUR] = int32_t(duration);
        modifyeventvalue_(x_->shared_list, e, P_DUR, double(duration));
    }
    --x_->adding;
}

} // namespace

void midi_read(sequencer* x, const char* name, bool half_ms_ticks) {
    x->loading = 1;
    note_batch batch;
    midi_reader reader(x, half_ms_ticks, batch);
    read_result r = reader.read();
    // Every way of finishing keeps the notes read so far.
    if (reader.gathered()) batch.commit(x);
    if (vyr_err err = module_file().read_error())
        object_error(x, "can't read %s, error %ld", name, long(err));
    else if (r == read_result::bad_file)
        object_error(x, "%s: bad midi file", name);
    else if (r == read_result::bad_format)
        object_error(x, "MIDI File format %d not supported", reader.format());
    else if (r == read_result::no_memory)
        object_error(x, "%s: not enough memory, the rest of the file is not read", name);
    module_file().close();
    sequencer_reset(x);
}
