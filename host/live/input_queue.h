// Messages from a live MIDI input on their way to the patch. The port's own thread (JACK's
// audio thread, the ALSA reader) pushes each with the wall-clock time it arrived, without
// waiting; the scheduler thread delivers them under the host lock to every notein, each at the
// logical time of its arrival.
#pragma once

#include "runtime.h"
#include "sched/realtime.h"
#include "sched/spsc_queue.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vyr::live {

struct TimedMessage {
    int64_t steady_ns; // when it arrived (steady_now_ns's clock)
    uint8_t bytes[3];
    uint8_t size; // 2 or 3
};

// True for the short messages that reach the patch: channel messages of two or three bytes.
inline bool is_channel_message(const uint8_t* bytes, size_t size) {
    return size >= 2 && size <= 3 && bytes[0] >= 0x80 && bytes[0] < 0xF0;
}

class InputQueue {
  public:
    // `port` names the input in console lines ("jack", "alsa").
    InputQueue(Host& host, std::string port);

    // The port's thread. A full queue drops the message and counts it.
    void push(const TimedMessage& m) noexcept {
        if (!queue_.push(m)) dropped_.fetch_add(1, std::memory_order_relaxed);
    }
    // The port's thread, after pushing: the scheduler thread comes to deliver.
    void wake() noexcept { waker_.wake(); }

    // Scheduler thread, under the host lock: delivers what waits, and reports what was lost.
    void deliver();

  private:
    Host& host_;
    std::string port_;
    realtime::Waker& waker_;
    SpscQueue<TimedMessage> queue_;
    std::atomic<long> dropped_{0};
};

} // namespace vyr::live
