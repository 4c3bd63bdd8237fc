// The sequencer's file messages: "read" / "import", "write", "export", "writevyr", and the
// internal "save" the host calls when it saves a patcher.
#pragma once

#include <vyr/vyr.h>

// Adds "save", "import", "read", "export", "write" and "writevyr" to the scrivlet class.
void file_commands_register(vyr_class* c);
