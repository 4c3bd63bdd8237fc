// How reading a saved sequence back scales, stage by stage: the text parse of a message-list
// file, the evaluation of its event lines up to the sequencer's handler (a sequencer that is
// loading ignores them, so nothing is stored), and the whole "read" of the file into a
// sequencer. The time per line should stay close to flat from 10,000 to 1,000,000 lines.
// Counter: "per_line" is the time of one line.
#include "files/message_forms.h"
#include "module/module_harness.h"

#include "../module/sequencer/sequencer.h"

#include <vyr/vyr.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void per_line(benchmark::State& state, double lines) {
    state.counters["per_line"] = benchmark::Counter(
        lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The event lines of a saved sequence: times a few milliseconds apart, notes of any channel
// and track, as a performance read from a MIDI file would give.
std::string event_lines(long n) {
    std::mt19937 random(1234);
    std::string out;
    for (long k = 0; k < n; ++k)
        out += "#X " + std::to_string(random() % 90) + " " + std::to_string(36 + random() % 60) +
               " " + std::to_string(1 + random() % 127) + " " +
               std::to_string(1 + random() % 4000) + " " + std::to_string(1 + random() % 16) +
               " " + std::to_string(1 + random() % 16) + " 0 0;\n";
    return out;
}

fs::path scratch_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("message_list_read_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A whole saved sequence of n events, as "writevyr" writes it: the header and parameter lines
// of a real sequencer's file, the event lines, "stop".
const std::string& saved_text(harness::module_harness& h, long n) {
    static std::map<long, std::string> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    h.host().set_default_folder(scratch_dir().string());
    vyr_object* seq = h.make_box("scrivlet", "writer");
    h.send(seq, "writevyr empty.txt");
    h.host().drain();
    object_free(seq);
    std::string text = read_text(scratch_dir() / "empty.txt");
    const std::string stop = "#X stop;\n";
    if (text.size() >= stop.size() && text.ends_with(stop)) text.resize(text.size() - stop.size());
    text += event_lines(n) + stop;
    return made.emplace(n, std::move(text)).first->second;
}

void BM_ParseText(benchmark::State& state) {
    harness::module_harness h;
    const long n = long(state.range(0));
    const std::string& text = saved_text(h, n);
    for (auto _ : state) {
        std::vector<vyr::files::message> messages;
        if (!vyr::files::messages_from_text(text, messages)) state.SkipWithError("no parse");
        benchmark::DoNotOptimize(messages.data());
    }
    per_line(state, double(n));
}
BENCHMARK(BM_ParseText)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

// Event lines evaluated into a sequencer that ignores them: the cost of reaching the handler.
void BM_EvalToHandler(benchmark::State& state) {
    harness::module_harness h;
    const long n = long(state.range(0));
    vyr_object* seq = h.make_box("scrivlet", "target");
    vyr_binbuf* b = binbuf_new();
    if (binbuf_fromtext(b, event_lines(n).c_str(), -1) != 0) state.SkipWithError("no parse");
    vyr_symbol* hash_x = gensym("#X");
    for (auto _ : state) {
        vyr_object* saved = hash_x->s_thing;
        hash_x->s_thing = seq;
        reinterpret_cast<sequencer*>(seq)->loading = 1;
        binbuf_eval(b, 0, nullptr, nullptr);
        reinterpret_cast<sequencer*>(seq)->loading = 0;
        hash_x->s_thing = saved;
    }
    freeobject(reinterpret_cast<vyr_object*>(b));
    if (!h.take_console().empty()) state.SkipWithError("console lines");
    per_line(state, double(n));
}
BENCHMARK(BM_EvalToHandler)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond);

// "read" of a saved sequence's file into a sequencer: parse, evaluation and storing.
void BM_ReadBack(benchmark::State& state) {
    harness::module_harness h;
    const long n = long(state.range(0));
    const std::string name = "saved_" + std::to_string(n) + ".txt";
    std::ofstream(scratch_dir() / name, std::ios::binary) << saved_text(h, n);
    h.host().set_default_folder(scratch_dir().string());
    vyr_object* seq = h.make_box("scrivlet", "reader");
    for (auto _ : state) {
        h.send(seq, "read " + name);
        h.host().drain();
    }
    if (linklist_getsize(reinterpret_cast<sequencer*>(seq)->events) != n)
        state.SkipWithError("not every event was read");
    if (!h.take_console().empty()) state.SkipWithError("console lines");
    per_line(state, double(n));
}
BENCHMARK(BM_ReadBack)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(scratch_dir(), ec);
    return 0;
}
