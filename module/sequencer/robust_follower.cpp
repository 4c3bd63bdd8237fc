// The robust follower: a set of alignments of the performance with the score, each standing
// in one chord group with the notes of it already answered, carried from one played note to
// the next by the steps of an edit distance (match, wrong, missed, extra, jump), the cheapest
// one deciding what the played note is.
#include "sequencer/robust_follower.h"

#include "sequencer/event_refs.h"
#include "sequencer/event_store.h"
#include "sequencer/follower.h"
#include "sequencer/robust_score.h"
#include "sequencer/transport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

namespace rt = robust_tuning;

namespace {

// What an alignment made of the latest played note.
enum class step_kind : uint8_t { match, wrong, extra };

struct alignment {
    double cost;
    int32_t group;
    uint32_t answered; // bit k: note first + k of the group has been played (or taken as wrong)
    int32_t note;      // the score note the latest step took (match or wrong), else -1
    step_kind last;
    bool jumped; // the latest step left the path: the accompaniment starts again at the note
    bool anchored;
    bool anchor_matched;  // the latest note taken was matched, not taken as wrong
    int32_t anchor_score; // score and played time of the latest note taken
    double anchor_played;
};

struct played_note {
    int32_t pitch;
    double time;
};

uint32_t all_notes(int32_t count) {
    return count >= 32 ? ~0u : (1u << count) - 1u;
}

// A small open-addressed table of the next alignments, one per (group, answered notes), kept
// at its cheapest. Slots of an earlier played note are told apart by their stamp.
class next_alignments {
  public:
    void begin() {
        if (++stamp_ == 0) {
            stamps_.fill(0);
            stamp_ = 1;
        }
        count_ = 0;
    }
    void offer(const alignment& a) {
        const uint32_t h =
            (static_cast<uint32_t>(a.group) * 2654435761u) ^ (a.answered * 40503u + a.answered);
        for (uint32_t probe = 0; probe < capacity; ++probe) {
            const uint32_t i = (h + probe) & (capacity - 1);
            if (stamps_[i] != stamp_) {
                if (count_ >= capacity * 3 / 4) return; // full: the dearest are the ones lost
                stamps_[i] = stamp_;
                slots_[i] = a;
                used_[count_++] = static_cast<uint16_t>(i);
                return;
            }
            alignment& s = slots_[i];
            if (s.group == a.group && s.answered == a.answered) {
                if (better(a, s)) s = a;
                return;
            }
        }
    }
    // The cheapest ones within the margin of the cheapest into out, cheapest first; returns
    // how many.
    int take_best(std::array<alignment, rt::kept>& out, int32_t near_group) {
        double cheapest = std::numeric_limits<double>::infinity();
        for (uint32_t k = 0; k < count_; ++k)
            cheapest = std::min(cheapest, slots_[used_[k]].cost);
        uint32_t near = 0;
        for (uint32_t k = 0; k < count_; ++k)
            if (slots_[used_[k]].cost <= cheapest + rt::kept_margin)
                scratch_[near++] = slots_[used_[k]];
        auto order = [near_group](const alignment& a, const alignment& b) {
            if (a.cost != b.cost) return a.cost < b.cost;
            if (a.last != b.last) return a.last < b.last; // a match before a wrong or an extra
            return std::abs(a.group - near_group) < std::abs(b.group - near_group);
        };
        const auto n = static_cast<int>(std::min<uint32_t>(near, rt::kept));
        if (near > static_cast<uint32_t>(n))
            std::nth_element(scratch_.begin(), scratch_.begin() + n, scratch_.begin() + near,
                             order);
        std::sort(scratch_.begin(), scratch_.begin() + n, order);
        std::copy(scratch_.begin(), scratch_.begin() + n, out.begin());
        return n;
    }

  private:
    static constexpr uint32_t capacity = 1024;
    static bool better(const alignment& a, const alignment& b) {
        return a.cost < b.cost || (a.cost == b.cost && a.last < b.last);
    }
    std::array<alignment, capacity> slots_{};
    std::array<uint32_t, capacity> stamps_{};
    std::array<uint16_t, capacity> used_{};
    std::array<alignment, capacity> scratch_{};
    uint32_t count_ = 0;
    uint32_t stamp_ = 0;
};

} // namespace

struct robust_follower {
    robust_score score;
    uint32_t score_epoch = 0;
    bool score_made = false;
    bool restart = true;
    std::array<alignment, rt::kept> kept{};
    int kept_count = 0;
    next_alignments next;
    // The tempo, played milliseconds per score millisecond, from the latest answered notes.
    std::array<double, rt::tempo_matches> ratios{};
    int ratio_count = 0;
    int ratio_next = 0;
    double tempo = 1.0;
    bool answered_before = false;
    int32_t last_score = 0;
    double last_played = 0;
    // Played notes in a row that answered nothing, and the latest played notes.
    int lost = 0;
    std::array<played_note, rt::search_run> recent{};
    int recent_count = 0;
};

namespace {

robust_follower* state_of(sequencer* x) {
    if (x->robust) return x->robust;
    void* memory = sysmem_newptr(sizeof(robust_follower));
    if (!memory) return nullptr;
    x->robust = new (memory) robust_follower;
    return x->robust;
}

bool score_ready(sequencer* x, robust_follower& r) {
    if (r.score_made && r.score_epoch == x->score_epoch) return true;
    r.score_epoch = x->score_epoch;
    r.score_made = r.score.rebuild(x, rt::chord_ms);
    r.restart = true;
    return r.score_made;
}

void start_at_cursor(sequencer* x, robust_follower& r) {
    const int32_t g = r.score.group_from(x->cursor) - 1;
    r.kept[0] = {
        0.0, g,  all_notes(r.score.group(g).count), -1, step_kind::extra, false, false, false,
        0,   0.0};
    r.kept_count = 1;
    r.ratio_count = r.ratio_next = 0;
    r.tempo = 1.0;
    r.answered_before = false;
    r.lost = 0;
    r.recent_count = 0;
    r.restart = false;
}

// How far played time t is from the time the tempo expects score note n at, from alignment a,
// in tolerances (negative: early); 0 for an alignment without a note taken yet.
double timing_offset(const robust_follower& r, const alignment& a, const score_note& n, double t,
                     bool same_group) {
    if (!a.anchored) return 0.0;
    const double gap = static_cast<double>(n.time) - a.anchor_score;
    const double expected = same_group ? a.anchor_played : a.anchor_played + gap * r.tempo;
    const double tolerance =
        same_group ? rt::chord_spread_ms
                   : rt::timing_tolerance_ms + rt::timing_tolerance_share * std::abs(gap) * r.tempo;
    return (t - expected) / tolerance;
}

// The cost of answering at `off` tolerances from the time the tempo expects, from alignment
// a: nothing when the time fits, more the further it is off, up to a cap.
double timing_cost(const robust_follower& r, const alignment& a, double off) {
    if (!a.anchored) return 0.0;
    // Until played times have been seen to move, time may not be known at all (notes sent
    // without a clock): it then weighs less than an extra note. Later, late is cheaper than
    // early: a player who hesitates is late for every note, and the next one is still the one
    // meant.
    const double cap = r.ratio_count < 2 ? rt::timing_cap
                       : off > 0         ? rt::timing_cap_late
                                         : rt::timing_cap_known;
    return std::min(cap, rt::timing_weight * off * off);
}

alignment taking(const score_note& n, int32_t index, uint32_t answered, double cost, step_kind kind,
                 double t) {
    return {cost, n.group, answered, index, kind, false, true, kind == step_kind::match, n.time, t};
}

// The score time the player has reached by played time t, as the alignment a sees it.
double reached_score_time(const robust_follower& r, const alignment& a, double t) {
    if (a.anchored) return a.anchor_score + (t - a.anchor_played) / r.tempo;
    return a.group > 0 ? r.score.group(a.group).time : 0.0;
}

// Carries every kept alignment over the played note (pitch p at time t).
void align(const sequencer* x, robust_follower& r, int32_t p, double t) {
    const robust_score& score = r.score;
    const int32_t groups = score.groups();
    next_alignments& next = r.next;
    next.begin();
    double bound = std::numeric_limits<double>::infinity();
    auto offer = [&](const alignment& a) {
        if (a.cost > bound + rt::kept_margin) return;
        bound = std::min(bound, a.cost);
        next.offer(a);
    };
    for (int k = 0; k < r.kept_count; ++k) {
        const alignment& a = r.kept[k];
        // An extra note: the alignment stays where it was.
        alignment stay = a;
        stay.cost += rt::extra;
        stay.note = -1;
        stay.last = step_kind::extra;
        stay.jumped = false;
        offer(stay);

        // A note of the chord it stands in, in any order.
        const score_group& here = score.group(a.group);
        int first_open = -1;
        for (int32_t i = 0; i < here.count; ++i) {
            const uint32_t bit = 1u << i;
            if (a.answered & bit) continue;
            if (first_open < 0) first_open = i;
            const int32_t n = here.first + i;
            const score_note& sn = score.note(n);
            if (follower_pitch_matches(x, sn.pitch, p))
                offer(taking(sn, n, a.answered | bit,
                             a.cost + timing_cost(r, a, timing_offset(r, a, sn, t, true)),
                             step_kind::match, t));
        }
        if (first_open >= 0) {
            const int32_t n = here.first + first_open;
            offer(taking(score.note(n), n, a.answered | (1u << first_open), a.cost + rt::wrong,
                         step_kind::wrong, t));
        }

        // A note of a group ahead, the notes between counting as missed. Missed notes whose time
        // the played note shows to be past cost less together: a note that comes when the tempo
        // expects it, after a run of left-out notes, is that note. The time is held against a
        // matched note only: a note taken as wrong may have been an extra one played at any time.
        int64_t missed = here.count - std::popcount(a.answered);
        for (int32_t g = a.group + 1; g < groups && g <= a.group + rt::step_max; ++g) {
            const double all_missed = static_cast<double>(missed) * rt::missed;
            const double base = a.cost + all_missed;
            const score_group& ahead = score.group(g);
            // Groups further on are only more early: once this one is too early for the run to
            // cost less, so are they.
            double least = base;
            if (a.anchor_matched) {
                const double off = timing_offset(r, a, score.note(ahead.first), t, false);
                least = a.cost +
                        std::min(all_missed, off < 0 ? rt::missed_run_in_time +
                                                           rt::missed_run_off_weight * off * off
                                                     : rt::missed_run_in_time);
            }
            if (least > bound + rt::kept_margin) break;
            for (int32_t i = 0; i < ahead.count; ++i) {
                const int32_t n = ahead.first + i;
                const score_note& sn = score.note(n);
                if (!follower_pitch_matches(x, sn.pitch, p)) continue;
                const double off = timing_offset(r, a, sn, t, false);
                const double run =
                    a.anchor_matched
                        ? std::min(all_missed,
                                   rt::missed_run_in_time + rt::missed_run_off_weight * off * off)
                        : all_missed;
                offer(taking(sn, n, 1u << i, a.cost + run + timing_cost(r, a, off),
                             step_kind::match, t));
            }
            if (g == a.group + 1)
                offer(taking(score.note(ahead.first), ahead.first, 1u, base + rt::wrong,
                             step_kind::wrong, t));
            missed += ahead.count;
        }
    }

    // Jumps, from the best alignment, to any note of this pitch in a window around it: a
    // repeated passage, or a skipped one (where it costs less than its missed notes and their
    // timing). Nearer the place the tempo expects is slightly cheaper.
    const alignment& best = r.kept[0];
    const double reached = reached_score_time(r, best, t);
    const int32_t behind = std::max(1, best.group - rt::window_behind);
    const double until = std::clamp(reached + rt::window_ahead_ms, -4e18, 4e18);
    const int32_t by_time = score.group_after_time(static_cast<int64_t>(until));
    const int32_t ahead = std::min({groups, best.group + rt::window_ahead_max + 1,
                                    std::max(by_time, best.group + rt::window_ahead_min + 1)});
    for (int32_t g = behind; g < ahead; ++g) {
        if (g == best.group) continue;
        const score_group& there = score.group(g);
        for (int32_t i = 0; i < there.count; ++i) {
            const int32_t n = there.first + i;
            const score_note& sn = score.note(n);
            if (!follower_pitch_matches(x, sn.pitch, p)) continue;
            const double far = std::min(1.0, std::abs(sn.time - reached) / rt::window_ahead_ms);
            alignment a =
                taking(sn, n, 1u << i, best.cost + rt::jump + 0.1 * far, step_kind::match, t);
            a.jumped = true;
            offer(a);
        }
    }

    r.kept_count = next.take_best(r.kept, best.group);
    const double floor = r.kept[0].cost;
    for (int k = 0; k < r.kept_count; ++k)
        r.kept[k].cost -= floor;
}

// After several played notes that answered nothing: the place in the whole score where the
// latest played notes fit, in order and in time, nearest to where the tempo says the player
// is; -1 when there is none.
int32_t search_whole_score(const sequencer* x, const robust_follower& r, double t) {
    if (r.recent_count < rt::search_run) return -1;
    const robust_score& score = r.score;
    const double reached = r.answered_before ? r.last_score + (t - r.last_played) / r.tempo : 0.0;
    // A played note k back from the latest (0 is the latest), and whether score note n may be
    // it.
    auto played = [&r](int back) {
        return r.recent[static_cast<size_t>(rt::search_run - 1 - back)];
    };
    auto fits = [x](const score_note& sn, const played_note& pn) {
        return follower_pitch_matches(x, sn.pitch, pn.pitch);
    };
    // The note before n (in its group or the two groups before) that played note `back` may be,
    // found by score order from the latest backwards.
    auto before = [&](int32_t n, int back) {
        const int32_t lowest = score.group(std::max(1, score.note(n).group - 2)).first;
        for (int32_t m = n - 1; m >= lowest; --m)
            if (fits(score.note(m), played(back))) return m;
        return int32_t{-1};
    };
    int32_t found = -1;
    double found_distance = 0;
    auto consider = [&](int32_t n) {
        int32_t earliest = n;
        for (int back = 1; back < rt::search_run && earliest >= 0; ++back)
            earliest = before(earliest, back);
        if (earliest < 0) return;
        const double score_span =
            static_cast<double>(score.note(n).time) - score.note(earliest).time;
        const double played_span = played(0).time - played(rt::search_run - 1).time;
        if (played_span > 0) {
            if (score_span <= 0) {
                if (played_span > 2 * rt::chord_spread_ms) return;
            } else {
                const double ratio = played_span / score_span;
                if (ratio < r.tempo * 0.5 || ratio > r.tempo * 2.0) return;
            }
        }
        const double distance = std::abs(score.note(n).time - reached);
        if (found < 0 || distance < found_distance) {
            found = n;
            found_distance = distance;
        }
    };
    const int32_t p = played(0).pitch;
    for (int32_t n : score.notes_of_pitch(p))
        consider(n);
    if (x->octave_equivalence) {
        for (int32_t n : score.notes_of_pitch(p - 12))
            consider(n);
        for (int32_t n : score.notes_of_pitch(p + 12))
            consider(n);
    }
    return found;
}

// Moves the alignments to score note n, found by the search, at played time t.
void recover_at(robust_follower& r, int32_t n, double t) {
    const score_note& sn = r.score.note(n);
    alignment a =
        taking(sn, n, 1u << (n - r.score.group(sn.group).first), 0.0, step_kind::match, t);
    a.jumped = true;
    const int others = std::min(r.kept_count, rt::kept - 1);
    for (int k = others; k > 0; --k) {
        r.kept[k] = r.kept[k - 1];
        r.kept[k].cost += rt::jump;
    }
    r.kept[0] = a;
    r.kept_count = others + 1;
}

void remember_played(robust_follower& r, int32_t p, double t) {
    if (r.recent_count < rt::search_run) {
        r.recent[static_cast<size_t>(r.recent_count++)] = {p, t};
        return;
    }
    std::copy(r.recent.begin() + 1, r.recent.end(), r.recent.begin());
    r.recent.back() = {p, t};
}

// The tempo from the latest answered notes: the median of the ratios of played to score time
// between them. Notes of one chord, and notes whose played time did not move, tell nothing.
void note_tempo(robust_follower& r, const score_note& n, double t) {
    if (r.answered_before) {
        const double score_gap = static_cast<double>(n.time) - r.last_score;
        const double played_gap = t - r.last_played;
        if (score_gap > rt::chord_ms && score_gap < 8 * rt::window_ahead_ms && played_gap > 0) {
            r.ratios[static_cast<size_t>(r.ratio_next)] = played_gap / score_gap;
            r.ratio_next = (r.ratio_next + 1) % rt::tempo_matches;
            r.ratio_count = std::min(r.ratio_count + 1, rt::tempo_matches);
            std::array<double, rt::tempo_matches> sorted = r.ratios;
            auto end = sorted.begin() + r.ratio_count;
            auto middle = sorted.begin() + r.ratio_count / 2;
            std::nth_element(sorted.begin(), middle, end);
            r.tempo = std::clamp(*middle, rt::tempo_min, rt::tempo_max);
        }
    }
    r.answered_before = true;
    r.last_score = n.time;
    r.last_played = t;
}

// Sends the accompaniment (the events on other channels) from the cursor up to score time
// `until`, moving the cursor past it. False when the patch changed the sequencer meanwhile.
bool play_accompaniment(sequencer* x, int64_t until, const follow_guard& guard) {
    for (seq_event* e = x->cursor; e && e->v[EV_TIME] <= until;) {
        seq_event* next = event_after(x, e);
        x->cursor = next;
        if (e->v[EV_CHAN] != 1) {
            output_event(x, e, true);
            if (guard.changed()) return false;
        }
        e = next;
    }
    return true;
}

} // namespace

void robust_follow_note(sequencer* x, int32_t p) {
    robust_follower* r = state_of(x);
    if (!r || !score_ready(x, *r)) {
        // Without memory for its copy of the score, the stored follower answers instead.
        object_error(x, "follower: out of memory; following with lookahead");
        follow_note(x, p);
        return;
    }
    ++x->follow_epoch;
    const follow_guard guard{x, x->events_epoch, x->follow_epoch};
    if (r->restart) start_at_cursor(x, *r);

    const double t = gettime_forobject(x);
    remember_played(*r, p, t);
    align(x, *r, p, t);
    alignment decided = r->kept[0];
    if (decided.last == step_kind::match) {
        r->lost = 0;
    } else if (++r->lost >= rt::lost_before_search) {
        const int32_t n = search_whole_score(x, *r, t);
        if (n >= 0) {
            recover_at(*r, n, t);
            decided = r->kept[0];
            r->lost = 0;
        }
    }
    if (decided.note < 0) return; // an extra note: nothing goes out

    const score_note& n = r->score.note(decided.note);
    // A jump takes the accompaniment up at the group it reached, not through what lies between.
    if (decided.jumped) x->cursor = r->score.note(r->score.group(n.group).first).event;
    if (decided.last == step_kind::wrong) {
        // A wrong note moves the place on: the accompaniment up to it plays, no melody note.
        play_accompaniment(x, n.time, guard);
        return;
    }
    note_tempo(*r, n, t);
    x->last_match_time = n.time;
    if (x->pending_count < max_pending_matches && pending_append(x, n.event)) ++x->pending_count;
    if (!play_accompaniment(x, n.time, guard)) return;
    output_event(x, n.event, true);
}

void robust_follower_restart(sequencer* x) {
    if (x->robust) x->robust->restart = true;
}

void robust_follower_free(sequencer* x) {
    if (!x->robust) return;
    x->robust->~robust_follower();
    sysmem_freeptr(x->robust);
    x->robust = nullptr;
}
