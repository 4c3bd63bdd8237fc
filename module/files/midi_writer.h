// Writes a sequencer's events as a Standard MIDI File: a note-on at each event's start and a
// note-on of velocity 0 at its end, at 96 ticks per quarter note and 120 beats per minute, or
// with two ticks per millisecond (half_ms_ticks). With split_tracks, format 1 with one chunk
// per track number; otherwise format 0 with one chunk.
#pragma once

struct sequencer;

// Posts "finished" when the file was written; a file that cannot be created or written is an
// error naming it. The sequencer's events are unchanged; it is left reset unless the file
// could not be created.
void midi_write(sequencer* x, const char* name, short folder, bool split_tracks,
                bool half_ms_ticks);

// The chunk layout "write" and the writer share: the track numbers in use, each counted as
// the writer counts it (1 or less as 1, above the Track parameter's upper bound as that bound).
struct track_usage {
    int marked = 0;  // how many track numbers are in use
    int highest = 0; // the highest, 0 without events
};
track_usage midi_track_usage(const sequencer* x);
