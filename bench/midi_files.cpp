// Files under load: reading a format 1 file of 16 tracks into a sequencer (both lists
// mirrored), writing it back as format 0 and format 1, and saving and restoring it as a
// message-list file. The time per note should stay nearly flat from 10,000 to 1,000,000 notes
// (items_per_second is notes per second).
//
// With --write-file=PATH --notes=N the program only writes its test file (for the peer
// comparison in bench/midi_peer_load_times.sh) and exits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "../host/runtime.h"
#include "../module/sequencer/sequencer.h"
#include "midi_bytes.h"
#include "module/module_harness.h"

namespace {

namespace fs = std::filesystem;

// A format 1 file of 16 tracks holding `notes` notes in all, at 480 ticks a quarter, with a
// tempo event in the first track. Notes of a track overlap, a few pitches apart.
std::vector<uint8_t> make_file(long notes) {
    const int tracks = 16;
    std::mt19937 random(1234);
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, tracks, 0x01, 0xE0};
    for (int t = 0; t < tracks; ++t) {
        std::vector<uint8_t> body;
        if (t == 0) body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
        long count = notes / tracks + (t < notes % tracks ? 1 : 0);
        // Pending note-offs of this track: tick -> pitch.
        std::multimap<uint64_t, int> offs;
        uint64_t tick = 0, last = 0;
        uint8_t chan = uint8_t(t % 16);
        for (long k = 0; k < count; ++k) {
            tick += 10 + random() % 90;
            while (!offs.empty() && offs.begin()->first <= tick) {
                put_vlq(body, uint32_t(offs.begin()->first - last));
                last = offs.begin()->first;
                body.insert(body.end(), {uint8_t(0x80 | chan), uint8_t(offs.begin()->second), 0});
                offs.erase(offs.begin());
            }
            int pitch = 36 + int(random() % 60);
            put_vlq(body, uint32_t(tick - last));
            last = tick;
            body.insert(body.end(),
                        {uint8_t(0x90 | chan), uint8_t(pitch), uint8_t(1 + random() % 127)});
            offs.emplace(tick + 1 + random() % 400, pitch);
        }
        for (auto& [at, pitch] : offs) {
            put_vlq(body, uint32_t(at - last));
            last = at;
            body.insert(body.end(), {uint8_t(0x80 | chan), uint8_t(pitch), 0});
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_u32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A host with the module, a sequencer, and a folder holding the test file of n notes.
struct loaded {
    harness::module_harness h;
    fs::path dir;
    vyr_object* seq = nullptr;
    long notes;

    explicit loaded(long n) : notes(n) {
        dir = fs::temp_directory_path() /
              ("vyr_bench_midi_" + std::to_string(getpid()) + "_" + std::to_string(n));
        fs::create_directories(dir);
        write_bytes(dir / "in.mid", make_file(n));
        h.host().set_default_folder(dir.string());
        seq = h.make_box("scrivlet", "bench" + std::to_string(n));
        read("in.mid");
    }
    ~loaded() { fs::remove_all(dir); }
    void send(const std::string& m) {
        h.send(seq, m);
        h.host().drain();
        h.take_console();
    }
    void read(const std::string& name) { send("read " + name); }
    long size() const { return linklist_getsize(reinterpret_cast<sequencer*>(seq)->events); }
};

// The loaded sequencer of the size at hand. One host lives at a time: the host calls act on
// the newest, so an older one's deferred work would never run.
loaded& fixture(long n) {
    static std::unique_ptr<loaded> current;
    if (!current || current->notes != n) {
        current.reset();
        current = std::make_unique<loaded>(n);
    }
    return *current;
}

void read_format1_file(benchmark::State& state) {
    loaded& f = fixture(state.range(0));
    for (auto _ : state)
        f.read("in.mid");
    if (f.size() != f.notes) state.SkipWithError("not every note was read");
    state.SetItemsProcessed(state.iterations() * f.notes);
}

void write_format0(benchmark::State& state) {
    loaded& f = fixture(state.range(0));
    for (auto _ : state)
        f.send("export out0.mid 0 0");
    state.SetItemsProcessed(state.iterations() * f.notes);
}

void write_format1(benchmark::State& state) {
    loaded& f = fixture(state.range(0));
    for (auto _ : state)
        f.send("export out1.mid 0 1");
    state.SetItemsProcessed(state.iterations() * f.notes);
}

void save_and_restore_message_list(benchmark::State& state) {
    loaded& f = fixture(state.range(0));
    for (auto _ : state) {
        f.send("writevyr seq.txt");
        f.read("seq.txt");
    }
    if (f.size() != f.notes) state.SkipWithError("the restore lost notes");
    state.SetItemsProcessed(state.iterations() * f.notes);
}

#define SIZES ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
BENCHMARK(read_format1_file) SIZES;
BENCHMARK(write_format0) SIZES;
BENCHMARK(write_format1) SIZES;
BENCHMARK(save_and_restore_message_list) SIZES;

} // namespace

int main(int argc, char** argv) {
    std::string write_to;
    long notes = 1'000'000;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-file=", 13) == 0)
            write_to = argv[i] + 13;
        else if (std::strncmp(argv[i], "--notes=", 8) == 0)
            notes = std::atol(argv[i] + 8);
        else
            rest.push_back(argv[i]);
    }
    if (!write_to.empty()) {
        write_bytes(write_to, make_file(notes));
        return 0;
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
