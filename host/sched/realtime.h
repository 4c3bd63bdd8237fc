// Real-time running: the threads of a patching host, for the vyr command, live MIDI ports and
// a toolkit's main loop.
//
// Without it the host is one thread on virtual time, deterministic. Started, it has:
//   - a scheduler thread, which fires clocks at their wall-clock times and hands what live
//     inputs received (MIDI notes) to the patch;
//   - the main thread (the caller of start), which runs commands, windows and deferred work
//     (defer, defer_low);
//   - audio threads (JACK's process callback, a synth driver), which never take the host lock
//     and never run module code: events cross to them through SpscQueues with timestamps.
// Every thread holds the host lock (HostLock) while module code runs. Logical time (now())
// follows the wall clock: a clock fires with its due time as now(); input from a command, a
// window or a port is delivered at the wall-clock time it arrived.
//
// A toolkit's main loop (GTK) on the main thread:
//     realtime::start(host);                      // under the lock, once
//     realtime::set_main_wakeup(host, [] { g_idle_add(run_deferred_cb, nullptr); });
//     {
//         realtime::Unlocked idle(host);          // the loop waits without the lock
//         gtk_main();
//         // in run_deferred_cb: realtime::run_deferred(host);
//         // around each event it delivers: realtime::InputLock lock(host);
//     }
//     realtime::set_main_wakeup(host, {});
//     realtime::stop(host);                       // before the host goes
#pragma once

#include "runtime.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace vyr {

// The wall clock of real-time running (steady, in nanoseconds).
inline int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Logical milliseconds against the wall clock. Read from any thread (audio threads too).
class TimeMap {
  public:
    int64_t steady_ns(double logical_ms) const {
        return static_cast<int64_t>(logical_ms * 1e6) + offset_.load(std::memory_order_relaxed);
    }
    double logical_ms(int64_t steady_ns) const {
        return static_cast<double>(steady_ns - offset_.load(std::memory_order_relaxed)) / 1e6;
    }
    // From now on, logical time `logical_ms` is the wall clock's now.
    void anchor(double logical_ms) {
        offset_.store(steady_now_ns() - static_cast<int64_t>(logical_ms * 1e6),
                      std::memory_order_relaxed);
    }

  private:
    std::atomic<int64_t> offset_{0};
};

namespace realtime {

// Holds the host lock while it lives (any thread; nests on one thread).
class HostLock {
  public:
    explicit HostLock(Host& host);
    ~HostLock();
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;

  private:
    Host& host_;
};

// The host lock for delivering input from outside (a command, a window event, another
// thread's messages): also binds the host on the calling thread and brings logical time up
// to the wall clock while real-time running is on.
class InputLock : public HostLock {
  public:
    explicit InputLock(Host& host);

  private:
    Host::Binding bound_;
};

// Lets go of every level of the host lock that this thread holds while it lives, and takes
// them back at its end: for a main loop that waits for events (it takes an InputLock around
// each one it delivers).
class Unlocked {
  public:
    explicit Unlocked(Host& host);
    ~Unlocked();
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

  private:
    Host& host_;
    int depth_;
};

// Starts the scheduler thread (nothing when it runs). Logical time goes on from now() at the
// wall clock's pace. Main thread, under the host lock.
void start(Host& host);
// Stops the scheduler thread and waits for it; pending clocks stay set. Main thread.
void stop(Host& host);
bool running(Host& host);

// Brings logical time up to the wall clock (while running). Under the host lock.
void catch_up(Host& host);
// Brings logical time up to `logical_ms` (never back): the time an input arrived at a port.
void catch_up_to(Host& host, double logical_ms);

// Main thread, while running: lets `ms` of wall-clock time pass, running deferred work as it
// comes (the host lock is let go meanwhile, so the scheduler thread delivers clocks and input).
void pass(Host& host, double ms);
// The same until no clock is pending and no deferred work waits, at most `max_ms`. True when
// it stopped because nothing was pending.
bool run(Host& host, double max_ms);
// Runs the deferred work that waits (main thread; takes the host lock itself).
void run_deferred(Host& host);
// Called on any thread (it must not take the host lock) when deferred work is queued while running,
// so that a main loop wakes up and calls run_deferred. Empty: nobody is told (pass and run wake by
// themselves).
void set_main_wakeup(Host& host, std::function<void()> wakeup);

// For live ports --------------------------------------------------------------------------

TimeMap& time_map(Host& host);

// Wakes the scheduler thread. Any thread, audio threads included: it never waits.
class Waker {
  public:
    virtual void wake() noexcept = 0;

  protected:
    ~Waker() = default;
};
Waker& scheduler_waker(Host& host);

// A routine that the scheduler thread runs under the host lock each time it wakes, to deliver
// what a port received. Returns an id for remove_input. Under the host lock.
int add_input(Host& host, std::function<void()> deliver);
void remove_input(Host& host, int id);

} // namespace realtime

} // namespace vyr
