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
    uint64_t advance(uint64_t ticks) {
        // The usual case: the carry is already counted in the rate's own parts (it starts at
        // 0, and a rate's multiple keeps it exact), so one division does, done as a
        // multiplication; the carry is then kept unreduced over the rate.
        if (carry_den_ == rate_ && ticks < (uint64_t(1) << 32)) {
            const uint64_t num = ticks * 1000u + carry_num_;
            if (num < (uint64_t(1) << exact_bits)) {
                const auto whole =
                    uint64_t((static_cast<unsigned __int128>(num) * magic_) >> shift_);
                carry_num_ = num - whole * rate_;
                return whole;
            }
        }
        return advance_slowly(ticks);
    }

  private:
    // Every other case: a carry over another rate, or a numerator too large for the multiplier.
    uint64_t advance_slowly(uint64_t ticks);

    // Numerators below 2^exact_bits are divided by the rate with a multiplication.
    static constexpr int exact_bits = 48;
    uint64_t rate_ = 1;
    uint64_t magic_ = uint64_t(1) << exact_bits;
    int shift_ = exact_bits;
    // carry = carry_num_ / carry_den_ milliseconds, 0 <= carry < 1.
    uint64_t carry_num_ = 0;
    uint64_t carry_den_ = 1;
};
