// Editing many notes at once in the pianoroll: select all and clear, and copy and paste, from
// 10,000 to 100,000 notes; each should grow about linearly with the number of notes.
#include <benchmark/benchmark.h>

#include <string>

#include "module/module_harness.h"

namespace {

struct roll_with_notes {
    harness::module_harness h;
    vyr_object* seq = nullptr;
    vyr_object* roll = nullptr;

    explicit roll_with_notes(long notes) {
        seq = h.make_box("scrivlet", "benchedit");
        roll = h.make_box("pianoroll", "@name benchedit @patching_rect 0. 0. 900. 460.");
        fill(notes);
    }
    void fill(long notes) {
        h.send(seq, "record");
        for (long i = 0; i < notes; ++i)
            h.send(seq, "list 10 " + std::to_string(40 + i % 48) + " 100 50 1 1 0 0");
        h.send(seq, "stop");
        h.host().drain();
    }
    void command(const char* name) {
        object_method_imp(roll, gensym(name), nullptr, nullptr, nullptr, nullptr);
        h.host().drain();
    }
};

void select_all_and_clear(benchmark::State& state) {
    roll_with_notes r(0);
    for (auto _ : state) {
        state.PauseTiming();
        r.fill(state.range(0));
        state.ResumeTiming();
        r.command("selectall");
        r.command("clear");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(select_all_and_clear)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void copy_and_paste(benchmark::State& state) {
    roll_with_notes r(state.range(0));
    r.command("selectall");
    r.command("copy");
    for (auto _ : state) {
        r.command("paste");
        state.PauseTiming();
        r.command("clear"); // the pasted notes are the selection
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(copy_and_paste)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
