// The time of a tick in a MIDI file, in whole milliseconds, exactly: a map of segments, each
// adding a fixed number of parts of a millisecond per tick from its first tick on. A file
// counted in quarters gets one segment per tempo (microseconds per quarter, from any chunk);
// a time-code file one segment of its ticks per second. No host and no file here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace midi {

// Divides by a fixed divisor with one multiplication: with l = ceil(log2 d) and k = 62 + l,
// m = ceil(2^k / d) gives floor(n * m / 2^k) = floor(n / d) for every n below 2^62
// (Granlund and Montgomery). A file's millions of times share one divisor.
class exact_divider {
  public:
    explicit exact_divider(uint64_t divisor = 1);
    uint64_t divisor() const { return d_; }
    // n below 2^62.
    uint64_t divide(uint64_t n) const {
        return uint64_t((static_cast<unsigned __int128>(n) * m_) >> k_);
    }

  private:
    uint64_t d_ = 1;
    uint64_t m_ = 0;
    int k_ = 0;
};

class timeline {
  public:
    // A file counted in quarters, at 120 beats a minute (500000 microseconds a quarter) until
    // its first tempo change. ticks_per_quarter at least 1.
    static timeline quarters(uint32_t ticks_per_quarter);
    // A file counted in time code: frames_per_second (29 is 29.97, drop frame) times
    // ticks_per_frame ticks a second, whatever the tempo; 0 ticks a frame counts as 1.
    static timeline time_code(uint32_t frames_per_second, uint32_t ticks_per_frame);
    // Every tick is a millisecond (positions already counted in milliseconds).
    static timeline milliseconds();

    // A tempo change at `tick`, in file order from any chunk; applies from that tick on. A
    // later change at the same tick replaces an earlier one. Call finish() before times.
    void change_tempo(uint64_t tick, uint32_t micros_per_quarter);
    // Orders the changes into segments (once, after the last change).
    void finish();
    size_t segments() const { return segments_.size(); }

    // The highest tick whose time is at most `ms` (every tick when none passes it).
    uint64_t last_tick_within(uint64_t ms) const;
    // The time of `tick` in whole milliseconds, truncated toward zero; only for ticks up to
    // last_tick_within(2^31 - 1), whose exact numerators stay below 2^62. `hint` is the
    // segment the previous call of a run of rising ticks used (start it at 0).
    uint64_t ms_at(uint64_t tick, size_t& hint) const {
        if (!(hint < segments_.size() && segments_[hint].tick <= tick &&
              (hint + 1 == segments_.size() || tick < segments_[hint + 1].tick)))
            hint = segment_of(tick);
        const segment& s = segments_[hint];
        return divider_.divide(s.base + (tick - s.tick) * s.per_tick);
    }

  private:
    struct segment {
        uint64_t tick;     // its first tick
        uint64_t per_tick; // parts of a millisecond per tick
        uint64_t base;     // parts at its first tick (saturated past 2^63: never asked for)
    };
    size_t segment_of(uint64_t tick) const;

    std::vector<segment> segments_{segment{0, 1, 0}};
    exact_divider divider_;
    bool quarters_ = false;
};

} // namespace midi
