// The host lock: one recursive lock that every thread holds while module code runs (message
// delivery, clocks, deferred work), so that module code, which takes no locks, never runs on
// two threads at once. A thread that waits (the main thread in --advance) lets go of every
// level it holds and takes them back afterwards. Threads get the lock in the order they asked
// for it: a scheduler thread with clocks always due lets go between its turns and, with a plain
// mutex, would take it straight back, so that the main thread (windows, typed commands) waited
// for ever.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
        {
            std::unique_lock<std::mutex> guard(mutex_);
            const uint64_t ticket = next_ticket_.fetch_add(1, std::memory_order_relaxed);
            turn_.wait(guard, [&] { return serving_.load(std::memory_order_relaxed) == ticket; });
        }
        owner_.store(me, std::memory_order_relaxed);
        depth_ = 1;
    }
    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> guard(mutex_);
            serving_.fetch_add(1, std::memory_order_relaxed);
        }
        turn_.notify_all();
    }
    // Asked by the holder: another thread waits for the lock (a long turn should end).
    bool others_waiting() const {
        return next_ticket_.load(std::memory_order_relaxed) -
                   serving_.load(std::memory_order_relaxed) >
               1;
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
    std::mutex mutex_; // guards the tickets
    std::condition_variable turn_;
    // Changed under mutex_; atomic so that the holder may look without it.
    std::atomic<uint64_t> next_ticket_{0};
    std::atomic<uint64_t> serving_{0};
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0; // only touched by the owner
};

} // namespace vyr
