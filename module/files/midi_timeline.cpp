// Exact tick-to-millisecond arithmetic over a file's tempo map.
#include "files/midi_timeline.h"

#include <algorithm>
#include <limits>

namespace midi {

namespace {
using u128 = unsigned __int128;
constexpr uint64_t saturated = std::numeric_limits<uint64_t>::max();
constexpr uint32_t starting_tempo = 500000; // 120 beats a minute
} // namespace

exact_divider::exact_divider(uint64_t divisor) : d_(divisor ? divisor : 1) {
    int l = 0;
    while ((uint64_t(1) << l) < d_)
        ++l;
    k_ = 62 + l;
    m_ = uint64_t(((u128(1) << k_) + d_ - 1) / d_);
}

timeline timeline::quarters(uint32_t ticks_per_quarter) {
    timeline t;
    t.quarters_ = true;
    // Parts of a millisecond: microseconds times ticks, over 1000 times the ticks a quarter.
    t.divider_ = exact_divider(1000 * uint64_t(std::max<uint32_t>(ticks_per_quarter, 1)));
    t.segments_ = {segment{0, starting_tempo, 0}};
    return t;
}

timeline timeline::time_code(uint32_t frames_per_second, uint32_t ticks_per_frame) {
    timeline t;
    const uint64_t per_frame = std::max<uint32_t>(ticks_per_frame, 1);
    // 29 stands for 30 frames of 1000/1001 of their length: 29.97 frames a second.
    const bool drop_frame = frames_per_second == 29;
    const uint64_t fps = std::max<uint32_t>(frames_per_second, 1);
    t.divider_ = exact_divider(drop_frame ? 30000 * per_frame : fps * per_frame);
    t.segments_ = {segment{0, drop_frame ? 1000u * 1001u : 1000u, 0}};
    return t;
}

timeline timeline::milliseconds() {
    return timeline();
}

void timeline::change_tempo(uint64_t tick, uint32_t micros_per_quarter) {
    if (!quarters_ || micros_per_quarter == 0) return;
    // Held as segments without bases until finish() orders them.
    segments_.push_back(segment{tick, micros_per_quarter, 0});
}

void timeline::finish() {
    if (segments_.size() > 1) {
        // The starting tempo first, then the changes by tick, file order kept within a tick.
        std::stable_sort(segments_.begin() + 1, segments_.end(),
                         [](const segment& a, const segment& b) { return a.tick < b.tick; });
        // Of several segments starting at one tick the last one read holds.
        size_t kept = 0;
        for (size_t k = 1; k < segments_.size(); ++k) {
            if (segments_[k].tick == segments_[kept].tick)
                segments_[kept] = segments_[k];
            else
                segments_[++kept] = segments_[k];
        }
        segments_.resize(kept + 1);
    }
    u128 base = 0;
    for (size_t k = 0; k < segments_.size(); ++k) {
        if (k > 0)
            base += u128(segments_[k].tick - segments_[k - 1].tick) * segments_[k - 1].per_tick;
        segments_[k].base = base > saturated ? saturated : uint64_t(base);
    }
}

uint64_t timeline::last_tick_within(uint64_t ms) const {
    const u128 limit = u128(ms + 1) * divider_.divisor(); // numerators below it are in time
    for (size_t k = 0; k < segments_.size(); ++k) {
        const segment& s = segments_[k];
        if (u128(s.base) >= limit) return s.tick - 1; // the segment before ends in time
        const u128 last = u128(s.tick) + (limit - 1 - s.base) / s.per_tick;
        if (k + 1 < segments_.size() && last >= segments_[k + 1].tick) continue;
        return last > saturated ? saturated : uint64_t(last);
    }
    return saturated;
}

size_t timeline::segment_of(uint64_t tick) const {
    auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                  [](uint64_t t, const segment& s) { return t < s.tick; });
    return size_t(after - segments_.begin()) - 1;
}

} // namespace midi
