// Changes that the sequencer makes to its own events ("delay", a recorded note-off setting a
// duration) are mirrored into the shared list silently: the editor shows the same sequence,
// and the sequencer does not hear its own change back as a notification.
#pragma once

#include "sequencer/sequencer.h"

// Copies value `index` of e into the shared list's copy of e.
void mirror_value(sequencer* x, const seq_event* e, int index);
// Moves every event of the shared list by delta milliseconds.
void mirror_shift(sequencer* x, int64_t delta);
// True when nothing but x would hear of the events x adds to its shared list (which must be
// there, and neither busy nor announcing), so that handing them over in one go, unannounced,
// gives what adding them one by one would.
bool alone_on_shared_list(sequencer* x);
