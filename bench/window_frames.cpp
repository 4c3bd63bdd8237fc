// Frames of the editor window with a 1,000,000-note sequence open: each frame handles one
// pointer event (a drag of the horizontal scroll bar, or a resize) and paints the whole window
// into the picture the window keeps between frames, as the window on screen does. Reported: the 50th and 99th
// percentile of the frame times (p50_ms, p99_ms) and of the processor time each frame took
// (cpu_p50_ms, cpu_p99_ms: what a loaded machine's waits leave out), the time to open the
// window, and a click that selects a note. A frame must stay under 16 ms for 60 frames a
// second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <time.h>

#include "midi_bytes.h"
#include "module/module_harness.h"
#include "window/window.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// The processor time this thread has used, in ms.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times of frames: wall clock and processor time of each.
struct Frames {
    std::vector<double> wall, cpu;
    clock_type::time_point t0;
    double cpu0 = 0;
    void start() {
        t0 = clock_type::now();
        cpu0 = thread_cpu_ms();
    }
    void stop() {
        wall.push_back(ms_since(t0));
        cpu.push_back(thread_cpu_ms() - cpu0);
    }
};

// One sequencer of `notes` notes, read once for all the benchmarks of that size.
struct editor {
    harness::module_harness h;
    vyr_object* seq = nullptr;
    std::string file;
    double open_ms = 0;

    explicit editor(long notes) : file(write_steady_midi(notes, "window_frames_")) {
        h.host().set_default_folder(std::filesystem::temp_directory_path().string());
        seq = h.make_box("scrivlet", "benchseq");
        h.send(seq, "read " + file);
        h.host().drain();
        const auto t0 = clock_type::now();
        h.send(seq, "open");
        h.host().drain();
        paint();
        open_ms = ms_since(t0);
    }
    ~editor() { std::filesystem::remove(std::filesystem::temp_directory_path() / file); }
    vyr_object* window() { return vyr::window::front_window(); }
    // A point of the window on a note: a click there selects something (Cut is enabled).
    vyr_pt note_point() {
        vyr_object* p = window();
        for (double x = 60; x < 400; x += 1) {
            const vyr_pt at{x, 260};
            vyr::window::mouse(p, vyr::window::MouseKind::down, at, 0);
            vyr::window::mouse(p, vyr::window::MouseKind::up, at, 0);
            h.host().drain();
            if (vyr::window::command_enabled(p, "cut")) return at;
        }
        return {60, 260};
    }
    // Paints the window as it is now, the way the screen does.
    void paint() {
        frame.paint(window());
        benchmark::DoNotOptimize(frame.surface());
    }
    vyr::window::FrameImage frame;
};

// A million notes against a thousand in the same run: the ratio shows whether a frame
// touches only the notes in view.
editor& shared_editor(long notes) {
    static std::map<long, std::unique_ptr<editor>> editors;
    if (auto it = editors.find(notes); it != editors.end()) return *it->second;
    // One host at a time: the window calls act on the current host's front window.
    editors.clear();
    return *(editors[notes] = std::make_unique<editor>(notes));
}

void report(benchmark::State& state, Frames frames) {
    auto percentiles = [&](std::vector<double>& times, const std::string& prefix) {
        if (times.empty()) return;
        std::sort(times.begin(), times.end());
        auto at = [&](double q) {
            return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))];
        };
        state.counters[prefix + "p50_ms"] = at(0.50);
        state.counters[prefix + "p99_ms"] = at(0.99);
    };
    percentiles(frames.wall, "");
    percentiles(frames.cpu, "cpu_");
    state.counters["frames"] = static_cast<double>(frames.wall.size());
}

// A click on a note: the press and release that select it, and the frame that shows it.
void click_frame(benchmark::State& state) {
    editor& e = shared_editor(state.range(0));
    vyr_object* p = e.window();
    const vyr_pt at = e.note_point();
    Frames frames;
    for (auto _ : state) {
        frames.start();
        vyr::window::mouse(p, vyr::window::MouseKind::down, at, 0);
        vyr::window::mouse(p, vyr::window::MouseKind::up, at, 0);
        e.h.host().drain();
        e.paint();
        frames.stop();
    }
    report(state, std::move(frames));
    state.counters["open_ms"] = e.open_ms;
}
BENCHMARK(click_frame)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(100);

// Dragging the horizontal scroll bar across the whole sequence, a frame per pointer position.
void scroll_frame(benchmark::State& state) {
    editor& e = shared_editor(state.range(0));
    vyr_object* p = e.window();
    if (!p) {
        state.SkipWithError("the editor did not open");
        return;
    }
    const vyr_rect r = *vyr::window::window_rect(p);
    const double bar_y = r.height - 9;
    Frames frames;
    long step = 0;
    vyr::window::mouse(p, vyr::window::MouseKind::down, {30, bar_y}, 0);
    for (auto _ : state) {
        // Back and forth over the bar's track, in 97 positions.
        const double k = static_cast<double>(step++ % 97) / 96.0;
        const double x = 22 + k * (r.width - 18 - 44);
        frames.start();
        vyr::window::mouse(p, vyr::window::MouseKind::drag, {x, bar_y}, 0);
        e.h.host().drain();
        e.paint();
        frames.stop();
    }
    vyr::window::mouse(p, vyr::window::MouseKind::up, {30, bar_y}, 0);
    report(state, std::move(frames));
}
BENCHMARK(scroll_frame)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(400);

// Every note selected, then one dragged back and forth: each frame shows the selection where
// it would go. The button comes up where it went down, so that nothing moves.
void drag_frame(benchmark::State& state) {
    editor& e = shared_editor(state.range(0));
    vyr_object* p = e.window();
    const vyr_pt grab = e.note_point();
    vyr::window::choose_command(p, "selectall");
    e.h.host().drain();
    Frames frames;
    long step = 0;
    vyr::window::mouse(p, vyr::window::MouseKind::down, grab, 0);
    for (auto _ : state) {
        const double k = static_cast<double>(step++ % 41) / 40.0;
        frames.start();
        vyr::window::mouse(p, vyr::window::MouseKind::drag, {grab.x + k * 200, grab.y - k * 60}, 0);
        e.h.host().drain();
        e.paint();
        frames.stop();
    }
    // Alt: off the grid, so that the notes stay where they are.
    vyr::window::mouse(p, vyr::window::MouseKind::up, grab, 8);
    e.h.host().drain();
    report(state, std::move(frames));
}
BENCHMARK(drag_frame)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(100);

// Resizing the window between its smallest and a large size, a frame per size.
void resize_frame(benchmark::State& state) {
    editor& e = shared_editor(state.range(0));
    vyr_object* p = e.window();
    Frames frames;
    long step = 0;
    for (auto _ : state) {
        const double k = static_cast<double>(step++ % 31) / 30.0;
        frames.start();
        vyr::window::resize(p, 550 + k * 1050, 250 + k * 650);
        e.h.host().drain();
        e.paint();
        frames.stop();
    }
    vyr::window::resize(p, 920, 540);
    report(state, std::move(frames));
}
BENCHMARK(resize_frame)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
