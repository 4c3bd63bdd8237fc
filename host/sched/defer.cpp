// Deferred work: queued from any thread, run on the main thread once the current message is
// done ("defer" work before "defer_low" work).
#include "sched/sched.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace vyr {

namespace {

void enqueue(HostState& h, std::deque<Deferred> HostState::*queue, void* owner, vyr_deferfn fn,
             vyr_symbol* s, long argc, vyr_atom* argv) {
    if (!fn) return;
    try {
        Deferred d{owner, fn, s, {}};
        if (argc > 0 && argv) d.atoms.assign(argv, argv + argc);
        std::lock_guard lock(h.defer_mutex);
        (h.*queue).push_back(std::move(d));
        h.deferred_count.store(h.defer_high.size() + h.defer_low.size(), std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        // Work that cannot be queued is not done, and the owner says so.
        object_error(owner, "out of memory: %s not done", s ? s->s_name : "deferred work");
        return;
    }
    if (h.realtime) h.deferred_was_queued();
}

// Work goes to the queues of the host bound to the calling thread; from a thread with none
// (any thread may defer), to those of the host its owner was made under, looked up under the
// lock that a host's end takes to forget its objects. Work with neither is dropped, with a
// line on standard error.
void enqueue_for(std::deque<Deferred> HostState::*queue, void* owner, vyr_deferfn fn, vyr_symbol* s,
                 long argc, vyr_atom* argv) {
    if (Host* host = Host::bound()) {
        enqueue(host->state(), queue, owner, fn, s, argc, argv);
        return;
    }
    Registry& r = Registry::get();
    std::lock_guard lock(r.live_mutex);
    auto it = r.live.find(owner);
    if (it != r.live.end() && it->second.host) {
        enqueue(it->second.host->state(), queue, owner, fn, s, argc, argv);
        return;
    }
    std::fputs("vyr: defer for an object of no live host: dropped\n", stderr);
}

} // namespace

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
    vyr::enqueue_for(&vyr::HostState::defer_high, owner, fn, s, argc, argv);
}

VYR_EXPORT void defer_low(void* owner, vyr_deferfn fn, vyr_symbol* s, long argc, vyr_atom* argv) {
    vyr::enqueue_for(&vyr::HostState::defer_low, owner, fn, s, argc, argv);
}

} // extern "C"
