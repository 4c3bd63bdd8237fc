// Creating and freeing a sequencer: its name, its "#X" binding, its shared list.
#pragma once

#include "sequencer/sequencer.h"

void* sequencer_new(vyr_symbol* name);
void sequencer_free(sequencer* x);
