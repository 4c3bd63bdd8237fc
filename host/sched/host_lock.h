// The host lock: one recursive lock that every thread holds while module code runs (message
// delivery, clocks, deferred work), so that module code, which takes no locks, never runs on
// two threads at once. A thread that waits (the main thread in --advance) lets go of every
// level it holds and takes them back afterwards.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace vyr {

class HostMutex {
  public:
    void lock() {
        const std::thread::id me = std::this_thread::get_id();
        if (owner_.load(std::memory_order_relaxed) == me) {
            ++depth_;
            return;
        }
        mutex_.lock();
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mutex_.unlock();
    }
    bool held_here() const {
        return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    // Lets go of every level the calling thread holds (none: returns 0) and says how many.
    int release_all() {
        if (!held_here()) return 0;
        const int depth = depth_;
        depth_ = 1;
        unlock();
        return depth;
    }
    // Takes back what release_all gave up.
    void reacquire(int depth) {
        if (depth <= 0) return;
        lock();
        depth_ = depth;
    }

  private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0; // only touched by the owner
};

} // namespace vyr
