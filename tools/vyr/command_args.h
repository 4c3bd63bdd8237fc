// What the box and window commands read from their arguments: a picture's file name, and the
// pointer's place, modifier keys and wheel turn of a mouse event.
#pragma once

#include "commands.h"

#include <span>
#include <string>

namespace vyr::tool {

// A relative file name is taken in the default folder, as the file commands take it.
std::string file_path(Runner& r, const std::string& name);

// The pointer's part of a mouse event, "X Y [MODIFIERS] [DX DY]".
struct Pointer {
    vyr_pt pt{};
    long modifiers = 0; // key bits, 0 to 65535
    double dx = 0, dy = 0;
};

// Reads `w`, the pointer's words only (2, 3 or 5 of them: the command has checked the count
// against its usage). DX DY are refused unless `wheel`. Throws Failure("COMMAND: ...").
Pointer parse_pointer(const char* command, std::span<const std::string> w, bool wheel);

} // namespace vyr::tool
