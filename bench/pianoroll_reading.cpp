// The pianoroll while a large MIDI file is read into its sequencer: reading with the editor's
// pianoroll attached should cost about what reading costs without it, from 10,000 to 100,000
// notes; and painting the pianoroll looks only at the notes in view.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box/box_data.h"
#include "module/module_harness.h"

namespace {

// A format 0 file of `notes` notes, one every 24 ticks (125 ms), each 20 ticks long, at 96
// ticks per quarter note.
std::string write_midi(long notes) {
    std::vector<uint8_t> track;
    for (long i = 0; i < notes; ++i) {
        const uint8_t pitch = static_cast<uint8_t>(40 + i % 48);
        track.insert(track.end(), {i ? uint8_t(4) : uint8_t(0), 0x90, pitch, 100});
        track.insert(track.end(), {20, 0x80, pitch, 0});
    }
    track.insert(track.end(), {0, 0xff, 0x2f, 0});
    const auto dir = std::filesystem::temp_directory_path();
    const std::string name = "pianoroll_bench_" + std::to_string(notes) + ".mid";
    std::ofstream out(dir / name, std::ios::binary);
    const uint8_t header[] = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                              0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    const uint32_t n = static_cast<uint32_t>(track.size());
    const uint8_t length[] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    out.write(reinterpret_cast<const char*>(length), 4);
    out.write(reinterpret_cast<const char*>(track.data()), static_cast<std::streamsize>(n));
    return name;
}

struct reading {
    harness::module_harness h;
    vyr_object* seq = nullptr;
    vyr_object* roll = nullptr;
    std::string file;

    reading(long notes, bool with_pianoroll) : file(write_midi(notes)) {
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

} // namespace

BENCHMARK_MAIN();
