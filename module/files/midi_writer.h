// Writes a sequencer's events as a Standard MIDI File: midi_encode.h makes the bytes, this
// step writes them through the host's files and tells the user what was written.
#pragma once

struct sequencer;

// Posts "finished" when the file was written; a file that cannot be created or written, or no
// memory to make its bytes, is an error naming it (the file that was there stays). The
// sequencer's events are unchanged; it is left reset when the file was written.
void midi_write(sequencer* x, const char* name, short folder, bool split_tracks,
                bool half_ms_ticks);

// The chunks "write" would make: the highest chunk number a note of x goes in (0 without
// events). More than 1 makes "write" choose split tracks.
int midi_highest_chunk(const sequencer* x);
