// The sequence as host messages: a header that recreates the sequencer, one "setparam" line
// per parameter, "restore", one line per event (time since the previous event, then the other
// seven values) and "stop". Saved inside a patcher, written to text files, and read back from
// text or binary files into an existing sequencer.
#pragma once

#include <vyr/vyr.h>

struct sequencer;

// Where saved lines go: a patcher keeps the box's attributes in its header line ("@follower
// robust", when not the default); a file holds the sequence alone.
enum class saved_into : bool { file, patcher };
// Appends the sequencer's lines to b (the "save" method: the patcher being saved, or a file).
void message_list_save(sequencer* x, vyr_binbuf* b, saved_into where = saved_into::file);
// Writes the lines to a text file; a file that cannot be written is an error naming it.
void message_list_write(sequencer* x, const char* name, short folder);
// Reads a file of such lines (text form, or the binary form with `binary`) into x. The first
// line must name the sequencer class; of the lines after it only those addressed to the
// sequencer ("#X") with the messages a saved sequence holds reach it; any other line (a line
// holding a comma too) is refused with an error.
void message_list_read(sequencer* x, const char* name, short folder, bool binary);
