// Exact tick-to-millisecond arithmetic.
#include "files/tick_clock.h"

#include <numeric>

namespace {
// A carry whose denominator would pass this (many unrelated rates in one file) is moved onto
// the current rate's grid, losing less than one tick of it once.
constexpr uint64_t max_denominator = uint64_t(1) << 40;
} // namespace

uint64_t tick_clock::advance(uint64_t ticks) {
    using u128 = unsigned __int128;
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
