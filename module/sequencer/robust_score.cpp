// The robust follower's copy of the channel-1 score, its chord groups and its pitch index.
#include "sequencer/robust_score.h"

#include "sequencer/event_store.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// Packs pitch and index so that plain integer order is pitch first, then index: pitch 60, index 5
// gives 60 * 2^32 + 5. Multiplying rather than shifting keeps negative pitches in order too.
int64_t pitch_key(int32_t pitch, int32_t index) {
    return static_cast<int64_t>(pitch) * (int64_t{1} << 32) + index;
}

} // namespace

bool robust_score::rebuild(sequencer* x, int32_t chord_ms) {
    notes_.clear();
    groups_.clear();
    by_pitch_keys_.clear();
    by_pitch_.clear();
    try {
        // The lowest possible time keeps the group times ascending for the binary search in
        // group_after_time.
        groups_.push_back({0, 0, INT32_MIN});
        for (seq_event* e = first_event(x); e; e = event_after(x, e)) {
            if (e->v[EV_CHAN] != 1) continue;
            const auto n = static_cast<int32_t>(notes_.size());
            score_group& last = groups_.back();
            // The size test keeps notes out of group 0. Distance is measured from the group's
            // first note, not its latest: with chord_ms 50, times 0, 40, 80 give one group of two
            // and a new one at 80. The 64-bit subtraction cannot overflow.
            const bool joins = groups_.size() > 1 && last.count < max_group_notes &&
                               static_cast<int64_t>(e->v[EV_TIME]) - last.time <= chord_ms;
            if (joins)
                ++last.count;
            else
                groups_.push_back({n, 1, e->v[EV_TIME]});
            notes_.push_back(
                {e->v[EV_TIME], e->v[EV_PITCH], static_cast<int32_t>(groups_.size()) - 1, e});
        }
        by_pitch_keys_.reserve(notes_.size());
        for (size_t n = 0; n < notes_.size(); ++n)
            by_pitch_keys_.push_back(pitch_key(notes_[n].pitch, static_cast<int32_t>(n)));
        std::sort(by_pitch_keys_.begin(), by_pitch_keys_.end());
        by_pitch_.reserve(notes_.size());
        // The low half is the note index even for a negative pitch, since the pitch part is a
        // multiple of 2^32.
        for (int64_t k : by_pitch_keys_)
            by_pitch_.push_back(static_cast<int32_t>(k & 0xffffffff));
    } catch (const std::bad_alloc&) {
        notes_.clear();
        groups_.clear();
        by_pitch_keys_.clear();
        by_pitch_.clear();
        return false;
    }
    return true;
}

int32_t robust_score::group_from(const seq_event* e) const {
    if (!e) return groups();
    // Only e's time counts, so e may be on another channel. A note inside a chord yields the whole
    // group, which may start before e: with notes at 0 and 40 in one group, an event at 30 gives
    // that group.
    auto it = std::lower_bound(notes_.begin(), notes_.end(), e->v[EV_TIME],
                               [](const score_note& n, int32_t t) { return n.time < t; });
    return it == notes_.end() ? groups() : it->group;
}

int32_t robust_score::group_after_time(int64_t t) const {
    // The search skips group 0, so the result is at least 1; it needs the group 0 that a
    // successful rebuild leaves.
    auto it = std::upper_bound(groups_.begin() + 1, groups_.end(), t,
                               [](int64_t v, const score_group& g) { return v < g.time; });
    return static_cast<int32_t>(it - groups_.begin());
}

std::span<const int32_t> robust_score::notes_of_pitch(int32_t pitch) const {
    // Both bounds are keys of this pitch, so a pitch that is not in the score gives an empty span.
    // The span points into by_pitch_ and is valid only until the next rebuild.
    auto lo = std::lower_bound(by_pitch_keys_.begin(), by_pitch_keys_.end(), pitch_key(pitch, 0));
    auto hi = std::lower_bound(lo, by_pitch_keys_.end(), pitch_key(pitch, INT32_MAX));
    const auto start = static_cast<size_t>(lo - by_pitch_keys_.begin());
    return {by_pitch_.data() + start, static_cast<size_t>(hi - lo)};
}
