// Turns a sequence's notes into the bytes of a Standard MIDI File: events in, bytes out. A
// note-on at each note's start and a note-on of velocity 0 at its end, at 96 ticks a quarter
// and 120 beats a minute, or at two ticks a millisecond. No host and no file here;
// midi_writer.h writes the bytes through the host's files.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace midi {

// A note to write, its values already MIDI's (channel 0 to 15, pitch and velocity 0 to 127).
struct note_to_write {
    int32_t time;     // milliseconds; before 0 it is written at 0
    int32_t duration; // milliseconds; below 0 it ends where it starts
    int32_t track;
    uint8_t channel;
    uint8_t pitch;
    uint8_t velocity;
    uint8_t unused = 0;
};

struct write_options {
    bool split_tracks = false; // format 1, a chunk per track number; else format 0
    bool half_ms_ticks = false;
};

// A header counts its chunks in 16 bits: no file holds a chunk past this one.
constexpr int32_t last_chunk = 65535;
// The chunk a track is written in with split tracks: 1 for tracks below 1, last_chunk for
// those above it, else its own.
constexpr int32_t chunk_of(int32_t track) {
    return track < 1 ? 1 : track > last_chunk ? last_chunk : track;
}

// The tick at which a time in milliseconds is written: in the half-millisecond mode 2 ticks
// a millisecond; otherwise the smallest whole tick that reads back as that millisecond (a
// tick is 125/24 ms), so that a time read from such a file is written back where it was.
constexpr int64_t tick_of(int64_t ms, bool half_ms_ticks) {
    if (ms < 0) ms = 0;
    return half_ms_ticks ? 2 * ms : (ms * 24 + 124) / 125;
}

struct encoded_file {
    std::vector<uint8_t> bytes;
    int chunks = 0;      // track chunks written
    int tracks_used = 0; // chunks that hold notes
    int highest = 0;     // the highest of them, 0 without notes
    long moved_up = 0;   // notes of tracks below 1, written in the first chunk
    long moved_down = 0; // notes of tracks past last_chunk, written in that chunk
};

// Encodes the notes, given in time order (equal times in the order they are listed). False
// without memory for it (`out` is then empty).
bool encode(std::span<const note_to_write> in_time_order, write_options options, encoded_file& out);

} // namespace midi
