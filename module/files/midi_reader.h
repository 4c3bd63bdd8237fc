// Reads a Standard MIDI File (format 0 or 1) into a sequencer, replacing its events: each
// note-on becomes an event at its time in milliseconds, and the next note-off of its pitch
// gives it its duration.
#pragma once

struct sequencer;

// Reads the file already opened for reading in module_file(), and always closes it. `name`
// is the file name for messages. With half_ms_ticks set, every tick is half a millisecond
// whatever the division and tempo. The sequencer is reset at the end, on every path.
void midi_read(sequencer* x, const char* name, bool half_ms_ticks);
