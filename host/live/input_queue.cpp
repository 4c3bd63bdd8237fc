// Delivering what live MIDI inputs received, on the scheduler thread.
#include "live/input_queue.h"

#include "midi/midi_ports.h"

namespace vyr::live {

namespace {

// Messages that may wait between two wake-ups of the scheduler thread.
constexpr size_t input_capacity = 8192;

} // namespace

InputQueue::InputQueue(Host& host, std::string port)
    : host_(host), port_(std::move(port)), waker_(realtime::scheduler_waker(host)),
      queue_(input_capacity) {}

void InputQueue::deliver() {
    if (const long n = dropped_.exchange(0, std::memory_order_relaxed); n > 0)
        host_.console(ConsoleKind::error, port_,
                      std::to_string(n) + " incoming MIDI messages were lost: too many at once");
    const TimeMap& time = realtime::time_map(host_);
    while (const TimedMessage* e = queue_.front()) {
        const TimedMessage m = *e;
        queue_.pop();
        realtime::catch_up_to(host_, time.logical_ms(m.steady_ns));
        midi::ShortMessage s;
        s.status = m.bytes[0];
        s.data1 = m.bytes[1];
        s.data2 = m.size > 2 ? m.bytes[2] : 0;
        s.size = m.size;
        midi::ports_of(host_).deliver_input(s);
    }
}

} // namespace vyr::live
