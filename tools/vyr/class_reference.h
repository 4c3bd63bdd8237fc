// vyr --classes and vyr --help CLASS: what a user can make, and what one class takes and gives,
// read from the loaded classes themselves (their method tables, attributes and assist texts).
#pragma once

#include "runtime.h"

#include <string>

namespace vyr::tool {

// The registered classes, one a line: name, kind (box or object) and where it comes from.
std::string class_list();
// One class's messages with their arguments, its attributes, and (for a box class) its inlets
// and outlets as its assist texts describe them. Throws Failure for an unknown class.
std::string class_help(Host& host, const std::string& classname);

} // namespace vyr::tool
