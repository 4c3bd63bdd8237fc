// A single-producer single-consumer queue of fixed size without locks: the way events cross to
// and from an audio thread, which must never wait. The producer and the consumer may each be
// any one thread at a time (several producer threads are fine while one lock serializes them).
// Nothing allocates after construction; a full queue refuses the item.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace vyr {

template <typename T> class SpscQueue {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied without constructors");

  public:
    // Room for at least `capacity` items (rounded up to a power of two).
    explicit SpscQueue(size_t capacity) {
        size_t n = 2;
        while (n < capacity + 1)
            n *= 2;
        mask_ = n - 1;
        items_ = std::make_unique<T[]>(n);
    }

    // Producer side. False when the queue is full (the item is not taken).
    bool push(const T& item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        const size_t next = (tail + 1) & mask_;
        if (next == head_.load(std::memory_order_acquire)) return false;
        items_[tail] = item;
        tail_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer side: the oldest item, or null when empty. Valid until pop().
    const T* front() const {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return nullptr;
        return &items_[head];
    }
    // Either side: true when nothing waits.
    bool empty() const {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }
    void pop() {
        const size_t head = head_.load(std::memory_order_relaxed);
        head_.store((head + 1) & mask_, std::memory_order_release);
    }

  private:
    std::unique_ptr<T[]> items_;
    size_t mask_ = 0;
    // Apart, so that the two threads do not share a cache line.
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

} // namespace vyr
