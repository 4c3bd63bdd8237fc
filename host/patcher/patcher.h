// The patcher room, as the other host rooms use it. Main thread only.
#pragma once

#include "core/state.h"

namespace vyr {

// Makes the top patcher of a new host (its class is registered on first use).
vyr_object* patcher_make_top();
// Takes x, which is being freed, out of the patcher that holds it.
void patcher_forget(vyr_object* x);

} // namespace vyr
