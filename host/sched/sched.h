// The scheduler room (clocks and deferred work), as the other host rooms use it.
#pragma once

#include "core/host_state.h"

namespace vyr {

// An object that goes away takes its clocks and its deferred work with it: its pending clocks
// are unset and never call it, its queued work is dropped. Main thread only.
void sched_forget(vyr_object* x);
// The clocks part of sched_forget.
void sched_forget_clocks(vyr_object* x);
// A host's end: every clock of h becomes inert (it never fires again, and may still be freed
// later), and its deferred work is dropped. The thread that ends the host.
void sched_release(HostState& h);
// The clocks part of sched_release.
void sched_release_clocks(HostState& h);
// Runs one deferred item of h (defer before defer_low); false when none was waiting. The
// thread h's host runs its deferred work on.
bool run_one_deferred(HostState& h);

} // namespace vyr
