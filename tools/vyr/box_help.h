// The help lines of the host's standard boxes, for vyr --help.
#pragma once

#include <string>

namespace vyr::tool {

// "Boxes:" and one entry per standard box, each its usage and what it does.
std::string box_help_text();

} // namespace vyr::tool
