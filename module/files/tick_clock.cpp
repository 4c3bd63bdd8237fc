// Exact tick-to-millisecond arithmetic.
#include "files/tick_clock.h"

#include <numeric>

namespace {
// A carry whose denominator would pass this (many unrelated rates in one file) is moved onto
// the current rate's grid, losing less than one tick of it once.
constexpr uint64_t max_denominator = uint64_t(1) << 40;
} // namespace

void tick_clock::set_rate(uint64_t ticks_per_second) {
    // The carry may be held over the old rate unreduced; a new rate starts from its lowest
    // terms, as if every step had reduced it.
    const uint64_t g = std::gcd(carry_num_, carry_den_);
    if (g > 1) {
        carry_num_ /= g;
        carry_den_ /= g;
    }
    rate_ = ticks_per_second ? ticks_per_second : 1;
    // A multiplier for dividing by the rate: with l = ceil(log2 rate) and k = 48 + l,
    // m = ceil(2^k / rate) gives floor(n * m / 2^k) = floor(n / rate) for every n below 2^48
    // (Granlund and Montgomery), and m stays below 2^49.
    int l = 0;
    while ((uint64_t(1) << l) < rate_)
        ++l;
    shift_ = exact_bits + l;
    using u128 = unsigned __int128;
    magic_ = uint64_t(((u128(1) << shift_) + rate_ - 1) / rate_);
}

uint64_t tick_clock::advance_slowly(uint64_t ticks) {
    using u128 = unsigned __int128;
    // A carry over a divisor of the rate is moved onto the rate's own parts, exactly.
    if (carry_den_ != rate_ && rate_ % carry_den_ == 0 && rate_ <= max_denominator) {
        carry_num_ *= rate_ / carry_den_;
        carry_den_ = rate_;
    }
    if (carry_den_ == rate_ && ticks < (uint64_t(1) << 32)) {
        const uint64_t num = ticks * 1000u + carry_num_; // below 2^32 * 1000 + 2^40
        carry_num_ = num % rate_;
        return num / rate_;
    }
    uint64_t den = std::lcm(carry_den_, rate_);
    if (den > max_denominator) {
        carry_num_ = uint64_t(u128(carry_num_) * rate_ / carry_den_);
        carry_den_ = rate_;
        den = rate_;
    }
    u128 num = u128(ticks) * 1000u * (den / rate_) + u128(carry_num_) * (den / carry_den_);
    u128 whole = num / den;
    uint64_t rest = uint64_t(num % den);
    uint64_t g = std::gcd(rest, den);
    carry_num_ = rest / g;
    carry_den_ = den / g;
    return uint64_t(whole);
}
