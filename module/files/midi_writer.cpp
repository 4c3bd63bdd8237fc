// The MIDI file writer: the sequence's notes encoded, then written through the host's files.
#include "files/midi_writer.h"
#include "files/file_io.h"
#include "files/midi_encode.h"

#include "sequencer/sequencer.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

uint8_t clamp_data(int32_t v) {
    return uint8_t(std::clamp(v, 0, 127));
}

// The sequence's events as notes to write, in time order. Throws std::bad_alloc.
std::vector<midi::note_to_write> notes_of(const sequencer* x) {
    // Channels counted from 1 (the Chan parameter's lower bound of 1) are written from 0.
    const int32_t channel_base = x->params[EV_CHAN].lower == 1 ? 1 : 0;
    std::vector<midi::note_to_write> out;
    out.reserve(size_t(linklist_getsize(x->events)));
    struct context {
        std::vector<midi::note_to_write>* out;
        int32_t channel_base;
    } c{&out, channel_base};
    linklist_apply(
        x->events,
        [](void* item, void* arg) {
            const auto* e = static_cast<const seq_event*>(item);
            const auto* c = static_cast<const context*>(arg);
            c->out->push_back({e->v[EV_TIME], e->v[EV_DUR], e->v[EV_TRACK],
                               uint8_t(std::clamp(e->v[EV_CHAN] - c->channel_base, 0, 15)),
                               clamp_data(e->v[EV_PITCH]), clamp_data(e->v[EV_VEL])});
        },
        &c);
    return out;
}

} // namespace

int midi_highest_chunk(const sequencer* x) {
    int highest = 0;
    linklist_apply(
        x->events,
        [](void* item, void* arg) {
            int& h = *static_cast<int*>(arg);
            h = std::max(h, midi::chunk_of(static_cast<const seq_event*>(item)->v[EV_TRACK]));
        },
        &highest);
    return highest;
}

void midi_write(sequencer* x, const char* name, short folder, bool split_tracks,
                bool half_ms_ticks) {
    // The bytes first: without memory for them no file is made, and the one there stays.
    midi::encoded_file encoded;
    bool room = false;
    try {
        const std::vector<midi::note_to_write> notes = notes_of(x);
        room = midi::encode(notes, {split_tracks, half_ms_ticks}, encoded);
    } catch (const std::bad_alloc&) {
    }
    if (!room) {
        object_error(x, "out of memory: can't write %s", name);
        return;
    }
    // Between opening and closing nothing but the bytes is done: a file is either written
    // whole or, closed after a failed write, not at all.
    file_io& f = module_file();
    if (short err = f.open(name, folder, VYR_TYPE_MIDI)) {
        object_error(x, "can't open %s, error %d: %s", name, int(err), sysfile_errorstring(err));
        return;
    }
    f.write_bytes(encoded.bytes.data(), long(encoded.bytes.size()));
    const vyr_err err = f.close();
    std::vector<uint8_t>().swap(encoded.bytes);
    sequencer_reset(x);
    if (split_tracks) {
        object_post(x, "there are %d tracks", encoded.tracks_used);
        object_post(x, "highest track numbered %d", encoded.highest);
        if (encoded.moved_up)
            object_post(x, "%ld events of tracks below 1 written in track 1", encoded.moved_up);
        if (encoded.moved_down)
            object_post(x, "%ld events of tracks above %d written in track %d", encoded.moved_down,
                        int(midi::last_chunk), int(midi::last_chunk));
        object_post(x, "done with all tracks");
    }
    if (err) {
        object_error(x, "can't write %s, error %ld: %s", name, long(err),
                     sysfile_errorstring(err));
        return;
    }
    object_post(x, "finished");
}
