// Playback as a patch runs it: "start", then the time outlet feeds a delay whose bang is the
// next "next", to the end of the sequence; nothing else is connected. items_per_second is
// events per second and should stay flat from 10,000 to 1,000,000 events.
#include "../module/sequencer/sequencer.h"
#include "module/module_harness.h"

#include <vyr/vyr.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void send_int(vyr_object* x, const char* selector, vyr_long n) {
    vyr_atom a;
    atom_setlong(&a, n);
    object_method_typed(x, gensym(selector), 1, &a, nullptr);
}

// A sequencer of n complete events 50 ms apart, and a delay looped through it.
struct looped {
    harness::module_harness h;
    vyr_object* seq;
    vyr_object* delay;
    explicit looped(long n) {
        seq = h.make_box("scrivlet", "played");
        delay = h.make_box("delay", "0");
        h.send(seq, "record");
        for (long i = 0; i < n; ++i) {
            send_int(seq, "in1", 40 + i % 48);
            send_int(seq, "in3", 100);
            send_int(seq, "int", i ? 50 : 0);
        }
        h.send(seq, "stop");
        if (!vyr::patcher_connect(seq, 0, delay, 0) || !vyr::patcher_connect(delay, 0, seq, 0))
            std::abort();
    }
};

void PlayThroughDelayLoop(benchmark::State& state) {
    const long n = state.range(0);
    looped l(n);
    for (auto _ : state) {
        l.h.send(l.seq, "start");
        l.h.host().run(1e15);
    }
    const auto* x = reinterpret_cast<sequencer*>(l.seq);
    if (linklist_getsize(x->events) != n || x->mode != transport_mode::idle)
        state.SkipWithError("the playback did not reach the end");
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(PlayThroughDelayLoop)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
