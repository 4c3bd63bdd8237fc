// Turns MIDI tick deltas into whole milliseconds without drift: the part of a millisecond that
// a delta leaves over is carried exactly, as a fraction, into the next delta, also across
// changes of rate (96 one-tick deltas at 192 ticks per second add up to exactly 500 ms).
#pragma once

#include <cstdint>

class tick_clock {
  public:
    // Ticks per second; a rate of 0 counts as 1, so that no delta is divided by zero.
    void set_rate(uint64_t ticks_per_second);
    uint64_t rate() const { return rate_; }
    void clear_carry() {
        carry_num_ = 0;
        carry_den_ = 1;
    }
    // Whole milliseconds of `ticks` at the current rate plus the carry; keeps the new carry.
    uint64_t advance(uint64_t ticks);

  private:
    uint64_t rate_ = 1;
    // carry = carry_num_ / carry_den_ milliseconds, 0 <= carry < 1.
    uint64_t carry_num_ = 0;
    uint64_t carry_den_ = 1;
};
