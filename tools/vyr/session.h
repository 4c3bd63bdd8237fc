// What vyr does once its commands have run: with --stdin it reads further commands from
// standard input as they come, with --gui it shows the windows and handles them until the top
// patcher's window is closed; "quit" ends either.
#pragma once

#include "commands.h"

namespace vyr::tool {

// Thrown by "quit": the run ends there, as after its last command.
struct Quit {};

// Runs what --stdin and --gui asked for (nothing when neither was given).
void run_session(Runner& runner);
// Lines of standard input that were refused (a usage error): they count as console errors.
long refused_lines();

} // namespace vyr::tool
