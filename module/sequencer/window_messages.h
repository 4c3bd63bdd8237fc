// The sequencer's editor-window messages: "open", "dblclick" and "wclose".
#pragma once

#include <vyr/vyr.h>

struct sequencer;

// Adds "dblclick" (labelled "Edit" in the class's method table), "open" and "wclose".
void window_messages_register(vyr_class* c);
// The sequencer's part of its window's object-freed notification: stop listening, forget it.
void window_messages_forget(sequencer* x);
