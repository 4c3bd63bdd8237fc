// Moving time: the run loop of clocks and deferred work on virtual time; real-time running
// hands over to the scheduler thread (sched/realtime.cpp).
#include "sched/realtime.h"
#include "sched/sched.h"

namespace vyr {

namespace {

// A routine that keeps setting its clock to fire at once would stop time forever; after this
// many firings at one instant the run stops and says so.
constexpr long max_firings_per_instant = 1000000;

// Runs the deferred work waiting, on a thread that has bound the host already. Deferred work
// may defer more; a bounded number of rounds keeps a self-deferring routine from hanging the
// host: false when it stopped for that.
bool drain_bound(HostState& h) {
    for (long i = 0; i < max_firings_per_instant; ++i)
        if (!run_one_deferred(h)) return true;
    return false;
}

void report_endless_deferring(Host& host) {
    host.console(ConsoleKind::error, "defer", "deferred work keeps deferring more: stopped");
}

// Fires clocks due up to `limit`, on a thread that has bound the host (run and advance do).
// Returns false when stopped by the loop guard.
bool fire_until(Host& host, HostState& h, double limit) {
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
        h.fire_clock(c);
        if (!drain_bound(h)) report_endless_deferring(host);
    }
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
    if (on)
        realtime::start(*this);
    else
        realtime::stop(*this);
}

bool Host::realtime() const {
    return state_->realtime;
}

void Host::drain() {
    Binding on_this_thread(*this);
    if (!drain_bound(*state_)) report_endless_deferring(*this);
}

void Host::advance(double ms) {
    Binding on_this_thread(*this);
    if (state_->realtime) return realtime::pass(*this, ms);
    HostState& h = *state_;
    drain();
    double target = h.now + (ms > 0 ? ms : 0);
    fire_until(*this, h, target);
    if (h.now < target) h.now = target;
    drain();
}

bool Host::run(double max_ms) {
    Binding on_this_thread(*this);
    if (state_->realtime) return realtime::run(*this, max_ms);
    HostState& h = *state_;
    drain();
    double limit = h.now + (max_ms > 0 ? max_ms : 0);
    if (!fire_until(*this, h, limit)) return false;
    if (h.clocks.empty()) return true;
    h.now = limit;
    return false;
}

} // namespace vyr
