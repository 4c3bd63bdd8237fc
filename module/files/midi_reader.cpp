// The MIDI file reader: the file's bytes through the host, the parse, and the notes handed to
// the sequencer and its shared list.
#include "files/midi_reader.h"
#include "files/file_io.h"
#include "files/midi_parse.h"
#include "files/note_batch.h"

#include "eventlist/event_list.h"
#include "sequencer/sequencer.h"
#include "sequencer/shared_mirror.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

namespace {

// True when nothing but x would hear of the events x adds to its shared list (which is empty
// after the clear), so that adding them at the end in one go gives the same result.
bool may_gather(sequencer* x) {
    return alone_on_shared_list(x) && linklist_getsize(x->shared_list->ordered_events) == 0 &&
           linklist_getsize(x->events) == 0;
}

// The open file's bytes, as far as they could be read (a failed host read keeps those before
// it). False without memory for them.
bool read_bytes(file_io& f, std::vector<uint8_t>& out) {
    try {
        // Room for the size the file has now; a file that grows meanwhile is read on.
        out.resize(size_t(std::max(f.size(), 0L)));
        out.resize(size_t(f.read_into(out.data(), long(out.size()))));
        uint8_t more[file_io::buffer_size];
        while (!f.ended()) {
            const long got = f.read_into(more, file_io::buffer_size);
            out.insert(out.end(), more, more + got);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void hand_over(sequencer* x, midi::parse_result& r) {
    if (r.notes.empty()) return;
    // What reading each note-on one after another leaves behind.
    x->record_time = r.notes.back().time;
    x->params[EV_DUR].received = 0;
    if (may_gather(x))
        note_batch(std::move(r.notes)).commit(x);
    else
        // Another listener hears of every note once, complete, as of any other note added.
        add_notes_one_by_one(x, r.notes);
}

} // namespace

void midi_read(sequencer* x, const char* name, bool half_ms_ticks) {
    x->loading = 1;
    file_io& f = module_file();
    std::vector<uint8_t> bytes;
    const bool room = read_bytes(f, bytes);
    const vyr_err read_error = f.read_error();
    f.close();
    if (!room) {
        object_error(x, "out of memory: %s is not read", name);
        sequencer_reset(x);
        return;
    }
    midi::parse_result r = midi::parse(bytes, half_ms_ticks);
    std::vector<uint8_t>().swap(bytes);
    const long notes_read = long(r.notes.size());
    using midi::parse_status;
    if (r.status != parse_status::bad_header && r.status != parse_status::bad_format) {
        // A header that is read replaces the sequence, whatever the chunks hold.
        sequencer_clear(x);
        x->loading = 1;
        hand_over(x, r);
    }
    if (read_error) {
        // The bytes stop where the read failed: that is the reason, not the data.
        object_error(x, "can't read %s, error %ld: %s", name, long(read_error),
                     sysfile_errorstring(read_error));
    } else {
        switch (r.status) {
        case parse_status::whole:
            break;
        case parse_status::ends_early:
            object_error(x, "%s: file ends early: %ld notes read", name, notes_read);
            break;
        case parse_status::bad_header:
        case parse_status::bad_track:
            object_error(x, "%s: bad midi file", name);
            break;
        case parse_status::bad_format:
            object_error(x, "MIDI File format %d not supported", r.format);
            break;
        case parse_status::delta_too_large:
            object_post(x, "fdt < 0... something's funky");
            break;
        case parse_status::no_memory:
            object_error(x, "out of memory: %s: %ld notes read, the rest is not", name, notes_read);
            break;
        }
    }
    sequencer_reset(x);
}
