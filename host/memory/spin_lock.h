// A lock for sections of a few dozen instructions (the allocator's): one atomic exchange when
// free, spinning with a pause and then yielding the processor while another thread holds it,
// so that a holder that was preempted still gets to finish. Meets BasicLockable.
#pragma once

#include <atomic>
#include <sched.h>

namespace vyr {

class SpinLock {
  public:
    void lock() noexcept {
        if (!held_.exchange(true, std::memory_order_acquire)) [[likely]]
            return;
        wait();
    }
    void unlock() noexcept { held_.store(false, std::memory_order_release); }

  private:
    void wait() noexcept {
        for (int spins = 0;;) {
            while (held_.load(std::memory_order_relaxed)) {
                if (spins++ < 64)
                    pause();
                else
                    sched_yield();
            }
            if (!held_.exchange(true, std::memory_order_acquire)) return;
        }
    }
    static void pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<bool> held_{false};
};

} // namespace vyr
