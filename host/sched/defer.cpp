// Deferred work: queued from any thread, run on the main thread once the current message is
// done ("defer" work before "defer_low" work).
#include "core/host_state.h"

#include <algorithm>

namespace vyr {

namespace {

void enqueue(std::deque<Deferred> HostState::*queue, void* owner, vyr_deferfn fn, vyr_symbol* s,
             long argc, vyr_atom* argv) {
    if (!fn) return;
    HostState& h = host_state();
    Deferred d{owner, fn, s, {}};
    if (argc > 0 && argv) d.atoms.assign(argv, argv + argc);
    std::lock_guard lock(h.defer_mutex);
    (h.*queue).push_back(std::move(d));
    h.deferred_count.store(h.defer_high.size() + h.defer_low.size(), std::memory_order_relaxed);
}

} // namespace

void sched_forget_clocks(vyr_object* x);
void sched_release_clocks(HostState& h);

// Work queued for an object that goes away is dropped.
void sched_forget(vyr_object* x) {
    sched_forget_clocks(x);
    HostState& h = host_state();
    std::lock_guard lock(h.defer_mutex);
    auto owned = [x](const Deferred& d) { return d.owner == x; };
    h.defer_high.erase(std::remove_if(h.defer_high.begin(), h.defer_high.end(), owned),
                       h.defer_high.end());
    h.defer_low.erase(std::remove_if(h.defer_low.begin(), h.defer_low.end(), owned),
                      h.defer_low.end());
    h.deferred_count.store(h.defer_high.size() + h.defer_low.size(), std::memory_order_relaxed);
}

void sched_release(HostState& h) {
    sched_release_clocks(h);
    std::lock_guard lock(h.defer_mutex);
    h.defer_high.clear();
    h.defer_low.clear();
    h.deferred_count.store(0, std::memory_order_relaxed);
}

// Runs one deferred item; false when none was waiting.
bool run_one_deferred(HostState& h) {
    // Work queued by another thread just now is run by the next drain.
    if (h.deferred_count.load(std::memory_order_relaxed) == 0) return false;
    Deferred d;
    {
        std::lock_guard lock(h.defer_mutex);
        if (!h.defer_high.empty()) {
            d = std::move(h.defer_high.front());
            h.defer_high.pop_front();
        } else if (!h.defer_low.empty()) {
            d = std::move(h.defer_low.front());
            h.defer_low.pop_front();
        } else {
            return false;
        }
        h.deferred_count.store(h.defer_high.size() + h.defer_low.size(), std::memory_order_relaxed);
    }
    d.fn(d.owner, d.s, static_cast<long>(d.atoms.size()),
         d.atoms.empty() ? nullptr : d.atoms.data());
    return true;
}

} // namespace vyr

extern "C" {

VYR_EXPORT void defer(void* owner, vyr_deferfn fn, vyr_symbol* s, long argc, vyr_atom* argv) {
    vyr::enqueue(&vyr::HostState::defer_high, owner, fn, s, argc, argv);
}

VYR_EXPORT void defer_low(void* owner, vyr_deferfn fn, vyr_symbol* s, long argc, vyr_atom* argv) {
    vyr::enqueue(&vyr::HostState::defer_low, owner, fn, s, argc, argv);
}

} // extern "C"
