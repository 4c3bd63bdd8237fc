// Creating and freeing a sequencer: its name, its "#X" binding, its shared list.
#pragma once

#include "sequencer/sequencer.h"

// Arguments: an optional name, then "@attribute value" pairs ("@follower robust").
void* sequencer_new(vyr_symbol* s, long argc, vyr_atom* argv);
void sequencer_free(sequencer* x);
