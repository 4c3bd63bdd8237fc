// Parses the bytes of a Standard MIDI File (format 0 or 1) into its notes: bytes in, notes,
// tempo map and a result out. Nothing here knows a host, a sequencer or an open file, so
// tests and the fuzzer feed bytes straight in; midi_reader.h hands the notes to a sequencer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "files/midi_timeline.h"

namespace midi {

// How a parse ended. Every way keeps the notes read before it, in file order.
enum class parse_status : uint8_t {
    whole,           // every chunk the header counts, each up to its end of track
    ends_early,      // the data ends inside a chunk, or before the header's count of chunks
    bad_header,      // wrong magic, a header length below 6, a short header: no notes
    bad_format,      // format 2 or more: no notes
    bad_track,       // a corrupt chunk: system exclusive holding a status byte or running
                     // past the data, a meta length past the data or above 999999, a data
                     // byte before any status byte, a time past 2^31 - 1 ms
    delta_too_large, // a delta too large for 32 bits: the read stops there
    no_memory,       // no room for the next note or the tempo map
};

// The note-off pairing rule: a note-off (or a note-on of velocity 0) ends the oldest hanging
// note of its pitch on its own channel, in this chunk or an earlier one. Two instruments on
// one pitch each let go of their own note; every player and file tool pairs them so, and
// pairing by pitch alone gave both notes the wrong lengths. The key names one queue of
// hanging notes (channel 0 to 15, the pitch a data byte as read, 0 to 255).
constexpr unsigned pairing_queues = 16 * 256;
constexpr unsigned oldest_of_pitch_and_channel(unsigned channel, unsigned pitch) {
    return (channel << 8) | pitch;
}

// A note of the file, timed: its start in milliseconds and its duration (-1: no note-off
// ended it). 16 bytes, for files of millions of notes.
struct note {
    int32_t time;
    int32_t duration;
    int32_t track;    // the track chunk, counted from 1
    uint8_t pitch;    // data bytes as read
    uint8_t velocity; // 1 to 255 (a note-on of velocity 0 ends a note)
    uint8_t channel;  // 1 to 16
    uint8_t unused = 0;
};

struct parse_result {
    parse_status status = parse_status::whole;
    int format = 0;         // from the header (also when it is not supported)
    int counted_chunks = 0; // the header's count of chunks
    int track_chunks = 0;   // track chunks begun
    // The notes in file order: chunk after chunk, each chunk's in time order.
    std::vector<note> notes;
    // The times of the file: its tempo map, or its time code, or plain milliseconds.
    timeline times = timeline::milliseconds();
};

// Parses `bytes`. With half_ms_ticks every delta counts delta / 2 ms (whole milliseconds per
// delta), whatever the division and tempo. Never throws; memory is only what the notes need.
parse_result parse(std::span<const uint8_t> bytes, bool half_ms_ticks);

} // namespace midi
