// The inlets and outlets room, as the other host rooms use it.
// Main thread only (the thread the object's host runs module code on).
#pragma once

#include "core/state.h"

namespace vyr {

// Removes every connection to and from x, which is being freed.
void io_forget(vyr_object* x);
// x's inlet `number` (1 or more, made by intin), or null.
Inlet* find_inlet(vyr_object* x, long number);

} // namespace vyr
