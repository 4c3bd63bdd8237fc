// The sequencer's editor-window messages: "open", "dblclick" and "wclose".
#pragma once

#include <vyr/vyr.h>

struct sequencer;

// "open": makes the editor window on first use, then shows it.
void sequencer_open(sequencer* x);
// Makes both lists (the sequencer's and the shared one) ready for the editor's edits, so that
// the first edit costs no more than the next: done by "open" and by a read while the window is
// open.
void sequencer_prepare_edits(sequencer* x);
// "dblclick": the same as "open".
void sequencer_dblclick(sequencer* x);
// "wclose": closes the window and frees it.
void sequencer_wclose(sequencer* x);
// The sequencer's part of its window's object-freed notification: stop listening, forget it.
void window_messages_forget(sequencer* x);
