// How a sequencer scales while it records a performance through its inlets and while it
// follows one against a stored score: the time per note at 10,000, 100,000 and 1,000,000
// notes should stay close to flat. Counters: "per_note" is the time of one note (its note-on
// and its note-off); "bytes/event" is the memory that one stored event takes in the
// sequencer's list and the shared list together.
#include "inlet_sender.h"
#include "module/module_harness.h"

#include <vyr/vyr.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

namespace {

struct note_inputs {
    inlet_sender time, pitch, velocity, duration;
    explicit note_inputs(vyr_object* seq)
        : time{seq, gensym("int")}, pitch{seq, gensym("in1")}, velocity{seq, gensym("in2")},
          duration{seq, gensym("in3")} {}
    void note_on(vyr_long delta, vyr_long p) const {
        pitch(p);
        velocity(100);
        time(delta);
    }
    void note_off(vyr_long delta, vyr_long p) const {
        pitch(p);
        velocity(0);
        time(delta);
    }
};

vyr_object* make_sequencer(harness::module_harness& h, const char* name) {
    std::vector<vyr_atom> args = vyr::parse_atoms(name);
    return vyr::patcher_create_box(h.host().top_patcher(), gensym(name), gensym("scrivlet"), args)
        .value_or(nullptr);
}

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

void per_note(benchmark::State& state, double notes) {
    state.counters["per_note"] = benchmark::Counter(
        notes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A melody that walks up and down two octaves, one note every 120 ms.
vyr_long melody_pitch(long i) {
    const long k = i % 48;
    return 48 + (k < 24 ? k : 48 - k);
}

void RecordNotes(benchmark::State& state) {
    const long n = state.range(0);
    double bytes_per_event = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<harness::module_harness>();
        vyr_object* seq = make_sequencer(*h, "recorded");
        h->send(seq, "record");
        const note_inputs in(seq);
        const size_t before = heap_in_use();
        state.ResumeTiming();
        for (long i = 0; i < n; ++i) {
            const vyr_long p = melody_pitch(i);
            in.note_on(i ? 20 : 0, p);
            in.note_off(100, p);
        }
        state.PauseTiming();
        bytes_per_event = static_cast<double>(heap_in_use() - before) / static_cast<double>(n);
        h.reset();
        state.ResumeTiming();
    }
    per_note(state, static_cast<double>(n));
    state.counters["bytes/event"] = bytes_per_event;
}

// The score is n melody notes (channel 1) with an accompaniment note (channel 2) on every
// fourth; the performer plays it with a wrong note every 50 notes and skips every 97th.
void FollowPerformance(benchmark::State& state) {
    const long n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<harness::module_harness>();
        vyr_object* seq = make_sequencer(*h, "score");
        h->send(seq, "record");
        const note_inputs in(seq);
        for (long i = 0; i < n; ++i) {
            in.duration(100);
            in.note_on(i ? 120 : 0, melody_pitch(i));
            if (i % 4 == 0) {
                inlet_sender{seq, gensym("in4")}(2);
                in.duration(400);
                in.note_on(0, 36 + i % 12);
                inlet_sender{seq, gensym("in4")}(1);
            }
        }
        h->send(seq, "follow 0");
        state.ResumeTiming();
        for (long i = 0; i < n; ++i) {
            if (i % 97 == 96) continue;
            const vyr_long p = i % 50 == 49 ? 127 : melody_pitch(i);
            in.note_on(0, p);
            in.note_off(0, p);
        }
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    per_note(state, static_cast<double>(n));
}

} // namespace

BENCHMARK(RecordNotes)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(FollowPerformance)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
