// The sequencer's file messages: "read" / "import", "write", "export", "writevyr", and the
// internal "save" the host calls when it saves a patcher.
#pragma once

#include <vyr/vyr.h>

struct sequencer;

// "read" and "import": reads a MIDI file or a message list into the sequencer, later on the
// main thread (a name, or a dialog without one).
void files_read(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
// "write": writes the sequence as a message list, later on the main thread.
void files_write(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
// "export": writes the sequence as a MIDI file, later on the main thread.
void files_export(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
// "writevyr": writes the sequence as a message list at once (a dialog without a name).
void files_writevyr(sequencer* x, vyr_symbol* s);
// "save": the host saves a patcher; the sequence goes into its lines.
void files_save(sequencer* x, vyr_binbuf* b);
