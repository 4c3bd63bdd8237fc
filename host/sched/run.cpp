// Moving virtual time: the run loop of clocks and deferred work, optionally paced by the wall
// clock.
#include "core/host_state.h"

#include <thread>

namespace vyr {

bool run_one_deferred(HostState& h);

namespace {

// A routine that keeps setting its clock to fire at once would stop time forever; after this
// many firings at one instant the run stops and says so.
constexpr long max_firings_per_instant = 1000000;

struct Pacer {
    bool on;
    std::chrono::steady_clock::time_point wall0 = std::chrono::steady_clock::now();
    double t0;
    void wait_until(double t) const {
        if (!on || t <= t0) return;
        auto due = wall0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double, std::milli>(t - t0));
        std::this_thread::sleep_until(due);
    }
};

// Fires clocks due up to `limit`. Returns false when stopped by the loop guard.
bool fire_until(Host& host, HostState& h, double limit, bool wait_to_limit) {
    Pacer pacer{h.realtime, std::chrono::steady_clock::now(), h.now};
    double instant = h.now;
    long firings = 0;
    while (!h.clocks.empty()) {
        vyr_clock* c = h.clocks.top();
        const double due = c->due;
        if (due > limit) break;
        if (due == instant) {
            if (++firings > max_firings_per_instant) {
                host.console(ConsoleKind::error, "clock",
                             "clocks keep firing at time " +
                                 std::to_string(static_cast<long long>(due)) + " ms: stopped");
                return false;
            }
        } else {
            instant = due;
            firings = 1;
        }
        pacer.wait_until(due);
        h.fire_clock(c);
        host.drain();
    }
    if (wait_to_limit) pacer.wait_until(limit);
    return true;
}

} // namespace

double Host::now() const {
    return state_->now;
}

bool Host::clocks_pending() const {
    return !state_->clocks.empty();
}

void Host::set_realtime(bool on) {
    state_->realtime = on;
}

bool Host::realtime() const {
    return state_->realtime;
}

void Host::drain() {
    // Deferred work may defer more; a bounded number of rounds keeps a self-deferring routine
    // from hanging the host.
    for (long i = 0; i < max_firings_per_instant; ++i)
        if (!run_one_deferred(*state_)) return;
    console(ConsoleKind::error, "defer", "deferred work keeps deferring more: stopped");
}

void Host::advance(double ms) {
    HostState& h = *state_;
    drain();
    double target = h.now + (ms > 0 ? ms : 0);
    fire_until(*this, h, target, true);
    if (h.now < target) h.now = target;
    drain();
}

bool Host::run(double max_ms) {
    HostState& h = *state_;
    drain();
    double limit = h.now + (max_ms > 0 ? max_ms : 0);
    if (!fire_until(*this, h, limit, false)) return false;
    if (h.clocks.empty()) return true;
    if (h.realtime) Pacer{true, std::chrono::steady_clock::now(), h.now}.wait_until(limit);
    h.now = limit;
    return false;
}

} // namespace vyr
