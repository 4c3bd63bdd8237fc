// The exact tick clock, against plain fraction arithmetic.
#include "files/tick_clock.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace {

// The carry as a reduced fraction, stepped with 128-bit arithmetic and no shortcuts.
struct reference_clock {
    using u128 = unsigned __int128;
    uint64_t rate = 1, num = 0, den = 1;
    uint64_t advance(uint64_t ticks) {
        const uint64_t d = std::lcm(den, rate);
        const u128 n = u128(ticks) * 1000u * (d / rate) + u128(num) * (d / den);
        const uint64_t rest = uint64_t(n % d), g = std::gcd(rest, d);
        num = rest / g;
        den = d / g;
        return uint64_t(n / d);
    }
};

} // namespace

TEST(TickClock, MatchesExactFractionsAcrossRatesAndDeltas) {
    std::mt19937_64 random(42);
    // Rates from 1 tick a second up to the largest a tempo and division give (about 2^36),
    // powers of two and their neighbours among them.
    const uint64_t rates[] = {1,      2,          3,           192,        1000,     2000,
                              4095,   4096,       4097,        65535,      1u << 20, (1u << 20) + 1,
                              999999, 1999998000, 65536000001, 68719476735};
    for (uint64_t rate : rates) {
        tick_clock clock;
        reference_clock ref;
        clock.set_rate(rate);
        ref.rate = rate;
        for (int k = 0; k < 20000; ++k) {
            const uint64_t ticks = k % 7 == 0 ? random() % (uint64_t(1) << 28) : random() % 400;
            ASSERT_EQ(clock.advance(ticks), ref.advance(ticks)) << "rate " << rate << " step " << k;
        }
    }
}

TEST(TickClock, KeepsExactCarryWhenTheRateChanges) {
    std::mt19937_64 random(7);
    tick_clock clock;
    reference_clock ref;
    for (int k = 0; k < 50000; ++k) {
        if (k % 50 == 0) {
            // Rates whose common multiple is small, so that the carry's denominator stays
            // far below the point where the clock moves it onto the current rate.
            const uint64_t choices[] = {192, 190, 160, 96, 200, 384, 1, 57};
            const uint64_t rate = choices[random() % 8];
            clock.set_rate(rate);
            ref.rate = rate;
        }
        const uint64_t ticks = random() % 500;
        ASSERT_EQ(clock.advance(ticks), ref.advance(ticks)) << "step " << k;
    }
}
