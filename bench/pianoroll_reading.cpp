// The pianoroll while a large MIDI file is read into its sequencer: reading with the editor's
// pianoroll attached should cost about what reading costs without it, from 10,000 to 100,000
// notes; and painting the pianoroll looks only at the notes in view, and zoomed far out draws
// each pixel of a row once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box_layer/box_data.h"
#include "midi_bytes.h"
#include "module/module_harness.h"

namespace {

struct reading {
    harness::module_harness h;
    vyr_object* seq = nullptr;
    vyr_object* roll = nullptr;
    std::string file;

    reading(long notes, bool with_pianoroll) : file(write_steady_midi(notes, "pianoroll_bench_")) {
        h.host().set_default_folder(std::filesystem::temp_directory_path().string());
        seq = h.make_box("scrivlet", "benchseq");
        if (with_pianoroll)
            roll = h.make_box("pianoroll", "@name benchseq @patching_rect 0. 0. 900. 460.");
    }
    void read() {
        h.send(seq, "read " + file);
        h.host().drain();
    }
};

void read_file(benchmark::State& state) {
    reading r(state.range(0), state.range(1) != 0);
    for (auto _ : state)
        r.read();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(read_file)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->ArgNames({"notes", "pianoroll"})
    ->Unit(benchmark::kMillisecond);

void paint_pianoroll(benchmark::State& state) {
    reading r(state.range(0), true);
    r.read();
    const std::string png =
        (std::filesystem::temp_directory_path() / "pianoroll_bench.png").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(vyr::box::snapshot_box(r.roll, png));
    std::filesystem::remove(png);
}
BENCHMARK(paint_pianoroll)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Zoomed all the way out: every note of the sequence (125 ms apart) is in view.
void paint_pianoroll_zoomed_out(benchmark::State& state) {
    reading r(state.range(0), true);
    r.read();
    object_attr_setfloat(r.roll, gensym("zoom_x"), 0.01);
    object_attr_setfloat(r.roll, gensym("zoom_y"), 0.1);
    const std::string png =
        (std::filesystem::temp_directory_path() / "pianoroll_bench_out.png").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(vyr::box::snapshot_box(r.roll, png));
    std::filesystem::remove(png);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(paint_pianoroll_zoomed_out)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
