// Reads a Standard MIDI File (format 0 or 1) into a sequencer, replacing its events: the
// file's bytes come through the host, midi_parse.h turns them into timed notes, and this step
// hands the notes to the sequencer and its shared list.
#pragma once

struct sequencer;

// Reads the file already opened for reading in module_file(), and always closes it. `name`
// is the file name for messages. With half_ms_ticks set, every tick is half a millisecond
// whatever the division and tempo. The sequencer is reset at the end, on every path.
void midi_read(sequencer* x, const char* name, bool half_ms_ticks);
