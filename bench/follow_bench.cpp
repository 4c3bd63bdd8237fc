// Score following under mistakes: performances made from scores (the example melodies,
// generated melodies and four-voice chorales of 200 to 2,000 notes) with seeded missing, extra
// and wrong notes, onset jitter, a drifting tempo and a skipped or repeated bar, played into a
// sequencer with each follower through the same calls. Prints, for both followers side by side,
// the share of correctly played notes answered with their own score note, the share answered
// within 50, 100 and 300 ms of their score time, the pieces followed to the end and the time
// per note. Every score event carries its index in X1, so that an answer names its note.
//
//     follow_bench [PIECES_PER_KIND [SEED]]     (make follow-bench: 3 of each kind)
#include "../module/sequencer/sequencer.h"
#include "module/module_harness.h"

#include <vyr/vyr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct score_event {
    int32_t time;
    int32_t pitch;
    int32_t duration;
    int32_t channel;
};

struct piece {
    std::string kind;
    std::vector<score_event> events; // in time order
    int32_t bar_ms;
};

// A played note: the score event it means (-1 for an extra note), whether its pitch is that
// note's, and when it is played.
struct played {
    int32_t meant;
    bool correct;
    int32_t pitch;
    double time;
};

piece from_notes(std::string kind, std::vector<score_event> events, int32_t bar_ms) {
    std::stable_sort(events.begin(), events.end(),
                     [](const score_event& a, const score_event& b) { return a.time < b.time; });
    return {std::move(kind), std::move(events), bar_ms};
}

// The demo's melody and two public-domain tunes, as the examples a user starts with.
std::vector<piece> example_melodies() {
    auto tune = [](const char* name, std::initializer_list<int> pitches, int beat) {
        std::vector<score_event> e;
        int32_t t = 0;
        for (int p : pitches) {
            if (p > 0) e.push_back({t, p, beat * 8 / 10, 1});
            t += beat;
        }
        return from_notes(name, e, beat * 4);
    };
    return {
        tune("example melody", {60, 62, 64, 65, 67, 72, 67, 65, 64, 62, 60}, 250),
        tune("ode to joy", {64, 64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 64, 62, 62, 0,  64,
                            64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 62, 60, 60, 0,  62, 62,
                            64, 60, 62, 64, 65, 64, 60, 62, 64, 65, 64, 62, 60, 62, 55, 0,  64,
                            64, 65, 67, 67, 65, 64, 62, 60, 60, 62, 64, 62, 60, 60},
             400),
        tune("frere jacques",
             {60, 62, 64, 60, 60, 62, 64, 60, 64, 65, 67, 0,  64, 65, 67, 0,  67, 69,
              67, 65, 64, 60, 67, 69, 67, 65, 64, 60, 60, 55, 60, 0,  60, 55, 60, 0},
             300),
    };
}

// A melody on channel 1 (steps and leaps in a major scale, note values from an eighth to a
// half, some bars repeated as melodies do) over a bass note at every bar on channel 2.
piece generated_melody(int notes, std::mt19937& rng) {
    static const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    const int beat = 2 * (150 + static_cast<int>(rng() % 150));
    const int values[] = {beat / 2, beat / 2, beat, beat, beat, beat * 3 / 2, beat * 2};
    std::vector<score_event> e;
    std::vector<std::pair<int32_t, int32_t>> bar; // (offset, pitch) of the bar being written
    std::vector<std::vector<std::pair<int32_t, int32_t>>> bars;
    int degree = 7 + static_cast<int>(rng() % 7);
    int32_t t = 0, bar_start = 0;
    int made = 0;
    while (made < notes) {
        if (!bars.empty() && bar.empty() && rng() % 5 == 0) {
            // A bar heard before comes again.
            for (auto [offset, pitch] : bars[rng() % bars.size()]) {
                if (made >= notes) break;
                e.push_back({bar_start + offset, pitch, beat * 8 / 10, 1});
                ++made;
            }
            e.push_back({bar_start, 36 + scale[rng() % 7], beat * 4, 2});
            bar_start += beat * 4;
            t = bar_start;
            continue;
        }
        const int step = static_cast<int>(rng() % 9) - 4;
        degree = std::clamp(degree + (std::abs(step) > 2 ? step : step / 2 * 1 + step % 2), 0, 20);
        const int pitch = 48 + 12 * (degree / 7) + scale[degree % 7];
        const int value = values[rng() % 7];
        e.push_back({t, pitch, value * 8 / 10, 1});
        bar.push_back({t - bar_start, pitch});
        ++made;
        t += value;
        if (t >= bar_start + beat * 4) {
            e.push_back({bar_start, 36 + scale[rng() % 7], beat * 4, 2});
            bars.push_back(bar);
            bar.clear();
            bar_start = t; // a note held over the bar line moves the next bar on
        }
    }
    return from_notes("melody " + std::to_string(notes), e, beat * 4);
}

// Four voices moving by steps, one chord a beat (sometimes two in a beat), all on channel 1.
piece generated_chorale(int notes, std::mt19937& rng) {
    const int beat = 500 + static_cast<int>(rng() % 400);
    int voice[4] = {48, 55, 60, 67};
    const int low[4] = {40, 48, 55, 60}, high[4] = {60, 67, 74, 81};
    std::vector<score_event> e;
    int32_t t = 0;
    while (static_cast<int>(e.size()) + 4 <= notes) {
        const int length = rng() % 4 == 0 ? beat / 2 : beat;
        for (int v = 0; v < 4; ++v) {
            voice[v] = std::clamp(voice[v] + static_cast<int>(rng() % 5) - 2, low[v], high[v]);
            e.push_back({t, voice[v], length * 9 / 10, 1});
        }
        t += length;
    }
    return from_notes("chorale " + std::to_string(notes), e, beat * 4);
}

struct errors {
    double rate; // of each kind: missing, extra, wrong
    bool drift;
    bool bar_jump;
};

// Plays a piece: tempo drifting by up to 25% either way, onset jitter of 10 to 25 ms, each
// kind of error at `rate`, and one skipped or repeated bar.
std::vector<played> perform(const piece& pc, const errors& err, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double jitter = 10.0 + 15.0 * unit(rng);
    std::normal_distribution<double> wobble(0.0, jitter);
    const double base = 0.85 + 0.3 * unit(rng);
    const double period = 8000.0 + 20000.0 * unit(rng), phase = 6.3 * unit(rng);
    auto tempo = [&](double score_t) {
        if (!err.drift) return 1.0;
        return std::clamp(base * (1.0 + 0.2 * std::sin(score_t / period * 6.283 + phase)), 0.75,
                          1.25);
    };
    // The channel-1 notes in the order played: a bar skipped or played twice.
    std::vector<int32_t> order;
    for (size_t i = 0; i < pc.events.size(); ++i)
        if (pc.events[i].channel == 1) order.push_back(static_cast<int32_t>(i));
    if (err.bar_jump && order.size() > 100) {
        const int32_t total = pc.events.back().time;
        const int32_t at =
            pc.bar_ms * static_cast<int32_t>(1 + rng() % (total / pc.bar_ms / 2 + 1));
        auto in_bar = [&](int32_t i) {
            return pc.events[i].time >= at && pc.events[i].time < at + pc.bar_ms;
        };
        std::vector<int32_t> changed;
        const bool repeat = rng() % 2 == 0;
        for (size_t k = 0; k < order.size(); ++k) {
            if (!repeat && in_bar(order[k])) continue;
            changed.push_back(order[k]);
            if (repeat && in_bar(order[k]) && (k + 1 == order.size() || !in_bar(order[k + 1])))
                for (int32_t i : order)
                    if (in_bar(i)) changed.push_back(i);
        }
        order = changed;
    }
    std::vector<played> out;
    double played_t = 1000.0;
    int32_t previous_score_t = pc.events[static_cast<size_t>(order.front())].time;
    for (int32_t i : order) {
        const score_event& s = pc.events[static_cast<size_t>(i)];
        // Time moves on by the score's gap at the current tempo; a jump back or ahead moves
        // by one beat.
        const int32_t gap = s.time - previous_score_t;
        played_t += (gap >= 0 && gap <= 4 * pc.bar_ms ? gap : pc.bar_ms / 4) * tempo(s.time);
        previous_score_t = s.time;
        if (unit(rng) < err.rate) continue; // missing
        const double at = played_t + std::clamp(wobble(rng), -2.5 * jitter, 2.5 * jitter);
        if (unit(rng) < err.rate) {
            const int shift = (rng() % 2 ? 1 : -1) * static_cast<int>(1 + rng() % 2);
            out.push_back({i, false, s.pitch + shift, at});
        } else {
            out.push_back({i, true, s.pitch, at});
        }
        if (unit(rng) < err.rate) {
            const int shift = static_cast<int>(rng() % 15) - 7;
            out.push_back({-1, false, s.pitch + (shift ? shift : 3), at + 40 + 80 * unit(rng)});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const played& a, const played& b) { return a.time < b.time; });
    return out;
}

struct tally {
    long correct = 0, right = 0, within50 = 0, within100 = 0, within300 = 0;
    long pieces = 0, followed = 0;
    long timed_notes = 0;
    double timed_us = 0;
    long timed_notes_2000 = 0;
    double timed_us_2000 = 0;
};

struct bench_host {
    harness::module_harness h;
    vyr_symbol* list = gensym("list");
    // What the latest note-on was answered with: the X1 of a channel-1 note sent with a
    // velocity, or -1.
    long answer = -1;
    long pending_x1 = -1, pending_chan = 0, pending_vel = 0;

    bench_host() {
        h.host().set_trace_hook(
            [this](vyr_object*, long outlet, vyr_symbol*, std::span<const vyr_atom> atoms) {
                const long v = atoms.empty() ? 0 : static_cast<long>(atom_getlong(&atoms[0]));
                if (outlet == EV_X1) pending_x1 = v;
                if (outlet == EV_CHAN) pending_chan = v;
                if (outlet == EV_VEL) pending_vel = v;
                if (outlet == EV_PITCH && pending_chan == 1 && pending_vel > 0) answer = pending_x1;
            });
    }

    // One sequencer per follower, recorded again for each piece.
    std::vector<std::pair<std::string, vyr_object*>> made;

    vyr_object* sequencer_with(const piece& pc, const char* follower) {
        vyr_object* seq = nullptr;
        for (auto& [name, x] : made)
            if (name == follower) seq = x;
        if (!seq) {
            seq = h.make_box("scrivlet", std::string("@follower ") + follower);
            made.emplace_back(follower, seq);
        }
        h.send(seq, "record");
        int32_t previous = 0;
        for (size_t i = 0; i < pc.events.size(); ++i) {
            const score_event& s = pc.events[i];
            vyr_atom a[7];
            const vyr_long values[7] = {s.time - previous,
                                        s.pitch,
                                        100,
                                        s.duration,
                                        s.channel,
                                        1,
                                        s.channel == 1 ? vyr_long(i) : -1};
            for (int k = 0; k < 7; ++k)
                atom_setlong(&a[k], values[k]);
            object_method_typed(seq, list, 7, a, nullptr);
            previous = s.time;
        }
        h.send(seq, "stop");
        return seq;
    }

    void note(vyr_object* seq, int32_t pitch, long velocity) {
        vyr_atom a[3];
        atom_setlong(&a[0], 0);
        atom_setlong(&a[1], pitch);
        atom_setlong(&a[2], velocity);
        object_method_typed(seq, list, 3, a, nullptr);
    }

    // Plays the performance; with `traced`, the answers are scored into t, else the note-ons
    // are timed.
    void play(const piece& pc, const std::vector<played>& perf, const char* follower, bool traced,
              tally& t) {
        vyr_object* seq = sequencer_with(pc, follower);
        h.host().set_traced(seq, traced);
        h.send(seq, "follow 0");
        std::vector<bool> right_at;
        double elapsed = 0;
        int32_t previous_pitch = -1;
        double now = h.host().now();
        const double start = now;
        for (const played& p : perf) {
            const double due = start + p.time;
            if (due > now) {
                h.host().advance(due - now);
                now = h.host().now();
            }
            if (previous_pitch >= 0) note(seq, previous_pitch, 0);
            answer = -1;
            const auto before = std::chrono::steady_clock::now();
            note(seq, p.pitch, 100);
            elapsed +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before)
                    .count();
            previous_pitch = p.pitch;
            if (!traced || !p.correct) continue;
            ++t.correct;
            // Two voices in unison are one note to the ear: either answers it.
            const bool right =
                answer == p.meant ||
                (answer >= 0 &&
                 pc.events[size_t(answer)].pitch == pc.events[size_t(p.meant)].pitch &&
                 pc.events[size_t(answer)].time == pc.events[size_t(p.meant)].time);
            right_at.push_back(right);
            if (!right && std::getenv("FOLLOW_BENCH_WRONG"))
                std::fprintf(stderr,
                             "%s %s: note %d (pitch %d, score %d, played %.0f) answered %ld\n",
                             pc.kind.c_str(), follower, p.meant, p.pitch,
                             pc.events[size_t(p.meant)].time, p.time, answer);
            t.right += right;
            if (answer >= 0) {
                const long off = std::labs(long(pc.events[size_t(answer)].time) -
                                           pc.events[size_t(p.meant)].time);
                t.within50 += off <= 50;
                t.within100 += off <= 100;
                t.within300 += off <= 300;
            }
        }
        if (traced) {
            ++t.pieces;
            const size_t n = right_at.size();
            const long last = static_cast<long>(std::count(
                right_at.begin() + static_cast<long>(n > 10 ? n - 10 : 0), right_at.end(), true));
            const bool followed = last >= std::min<long>(8, static_cast<long>(n));
            t.followed += followed;
            if (!followed && std::getenv("FOLLOW_BENCH_LOST"))
                std::fprintf(stderr, "lost: %s with %s\n", pc.kind.c_str(), follower);
        } else {
            t.timed_notes += static_cast<long>(perf.size());
            t.timed_us += elapsed;
            if (pc.events.size() >= 2000) {
                t.timed_notes_2000 += static_cast<long>(perf.size());
                t.timed_us_2000 += elapsed;
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    const int per_kind = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto seed =
        static_cast<unsigned>(argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20261231);
    bench_host b;
    if (!b.h.load_error().empty()) {
        std::fprintf(stderr, "follow_bench: %s\n", b.h.load_error().c_str());
        return 1;
    }
    struct condition {
        const char* name;
        errors err;
    };
    const condition conditions[] = {
        {"clean, steady", {0.0, false, false}}, {"clean, drifting", {0.0, true, false}},
        {"1% errors", {0.01, true, true}},      {"5%, no bar jump", {0.05, true, false}},
        {"5% errors", {0.05, true, true}},      {"10% errors", {0.10, true, true}},
    };
    const char* followers[] = {"lookahead", "robust"};
    std::printf("%-16s %-9s %7s %7s %7s %7s %9s %8s %11s\n", "performances", "follower", "right",
                "<=50ms", "<=100ms", "<=300ms", "followed", "us/note", "us/note@2k");
    for (const condition& c : conditions) {
        std::mt19937 rng(seed);
        std::vector<piece> pieces = example_melodies();
        for (int k = 0; k < per_kind; ++k)
            for (int n : {200, 500, 1000, 2000}) {
                pieces.push_back(generated_melody(n, rng));
                pieces.push_back(generated_chorale(n, rng));
            }
        std::vector<std::vector<played>> performances;
        for (const piece& pc : pieces)
            performances.push_back(perform(pc, c.err, rng));
        for (const char* f : followers) {
            tally t;
            for (size_t i = 0; i < pieces.size(); ++i) {
                b.play(pieces[i], performances[i], f, true, t);
                b.play(pieces[i], performances[i], f, false, t);
            }
            auto share = [&](long n) {
                return 100.0 * double(n) / double(std::max(1L, t.correct));
            };
            std::printf("%-16s %-9s %6.1f%% %6.1f%% %6.1f%% %6.1f%% %4ld/%-4ld %8.2f %11.2f\n",
                        c.name, f, share(t.right), share(t.within50), share(t.within100),
                        share(t.within300), t.followed, t.pieces,
                        t.timed_us / double(std::max(1L, t.timed_notes)),
                        t.timed_us_2000 / double(std::max(1L, t.timed_notes_2000)));
        }
    }
    return 0;
}
