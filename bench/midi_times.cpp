// Times one whole operation of a sequencer in a fresh host, for bench/compare, which runs it
// several times beside the peer programs on the same files and takes medians. Each run does
// one operation, so the memory figures start from a process at rest.
//
//     midi_times make FILE NOTES FORMAT  writes a test file: NOTES notes at 96 ticks a
//                                        quarter, format 1 in 16 tracks or format 0
//     midi_times read FILE               "read": seconds, notes, bytes per note (peak resident
//                                        size of the read minus the size before), host
//                                        allocations per note
//     midi_times export FILE FORMAT      "export" of the read file as format 0 or 1: seconds
//     midi_times writevyr FILE           "writevyr" of the read file: seconds
//     midi_times readvyr FILE            "read" of that message-list file into another
//                                        sequencer: seconds, notes
//     midi_times play FILE               "start", then "next" from a delay loop to the end,
//                                        nothing else connected: CPU seconds, events
//     midi_times follow NOTES            following a performance of NOTES notes against a
//                                        score of NOTES notes: CPU seconds, notes
//     midi_times editor FILE             "open" on the read file and one paint of the
//                                        editor window: seconds
//
// Every line printed is "OPERATION SECONDS COUNT [BYTES_PER_NOTE ALLOCATIONS_PER_NOTE]".
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../host/core/fault_injection.h"
#include "../host/runtime.h"
#include "../host/window/window.h"
#include "../module/sequencer/sequencer.h"
#include "inlet_sender.h"
#include "midi_bytes.h"
#include "module/module_harness.h"

namespace {

namespace fs = std::filesystem;

// ----------------------------------------------------------------------------- test files

struct file_event {
    uint64_t tick;
    int order; // note-offs (0) before note-ons (1) at the same tick
    uint8_t status, data1, data2;
};

void put_track(std::vector<uint8_t>& out, std::vector<file_event>& events, bool tempo) {
    std::stable_sort(events.begin(), events.end(), [](const file_event& a, const file_event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    if (tempo) body.insert(body.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    uint64_t last = 0;
    uint8_t running = 0;
    for (const file_event& e : events) {
        put_vlq(body, uint32_t(e.tick - last));
        last = e.tick;
        if (e.status != running) body.push_back(e.status);
        running = e.status;
        body.insert(body.end(), {e.data1, e.data2});
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_u32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// 16 voices (channels 1 to 16), a note every 10 to 90 ticks in each, 1 to 400 ticks long,
// so that notes of a voice overlap; at 96 ticks a quarter and 120 beats a minute. Format 1
// puts each voice in a track of its own, format 0 merges them into one track.
std::vector<uint8_t> make_file(long notes, int format) {
    const int voices = 16;
    std::mt19937 random(1234);
    std::vector<std::vector<file_event>> tracks(voices);
    for (int v = 0; v < voices; ++v) {
        const long count = notes / voices + (v < notes % voices ? 1 : 0);
        uint64_t tick = 0;
        for (long k = 0; k < count; ++k) {
            tick += 10 + random() % 81;
            const auto pitch = uint8_t(36 + random() % 60);
            const auto velocity = uint8_t(1 + random() % 127);
            const uint64_t length = 1 + random() % 400;
            tracks[size_t(v)].push_back({tick, 1, uint8_t(0x90 | v), pitch, velocity});
            tracks[size_t(v)].push_back({tick + length, 0, uint8_t(0x80 | v), pitch, 0});
        }
    }
    const int chunks = format == 0 ? 1 : voices;
    std::vector<uint8_t> out = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format ? 1 : 0), 0, uint8_t(chunks), 0, 96};
    if (format == 0) {
        std::vector<file_event> all;
        for (auto& t : tracks)
            all.insert(all.end(), t.begin(), t.end());
        put_track(out, all, true);
    } else {
        for (int v = 0; v < voices; ++v)
            put_track(out, tracks[size_t(v)], v == 0);
    }
    return out;
}

// ----------------------------------------------------------------------------- measuring

double wall_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
long status_bytes(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1) * 1024;
    return 0;
}

// A host with the module and one sequencer, its default folder that of the file.
struct session {
    harness::module_harness h;
    vyr_object* seq;
    std::string name;

    explicit session(const fs::path& file) : seq(nullptr), name(file.filename().string()) {
        h.host().set_default_folder(fs::absolute(file).parent_path().string());
        seq = h.make_box("scrivlet", "timed");
    }
    void send(vyr_object* to, const std::string& message) {
        h.send(to, message);
        h.host().drain();
        h.take_console();
    }
    void send(const std::string& message) { send(seq, message); }
    long size(vyr_object* s = nullptr) const {
        return linklist_getsize(reinterpret_cast<sequencer*>(s ? s : seq)->events);
    }
};

int usage() {
    std::fprintf(stderr, "usage: midi_times make FILE NOTES FORMAT | read FILE | export FILE "
                         "FORMAT | writevyr FILE | readvyr FILE | play FILE | follow NOTES | "
                         "editor FILE\n");
    return 2;
}

int read_file(const fs::path& file) {
    session s(file);
    const long before = status_bytes("VmRSS");
    vyr::faults::reset();
    const double t = wall_now();
    s.send("read " + s.name);
    const double took = wall_now() - t;
    const long allocations = vyr::faults::calls(vyr::faults::call::sysmem_newptr);
    const long peak = status_bytes("VmHWM");
    const long n = s.size();
    std::printf("read %.4f %ld %.1f %.2f\n", took, n, n ? double(peak - before) / double(n) : 0.0,
                n ? double(allocations) / double(n) : 0.0);
    return n ? 0 : 1;
}

int export_file(const fs::path& file, int format) {
    session s(file);
    s.send("read " + s.name);
    const std::string out = "midi_times_" + std::to_string(getpid()) + ".mid";
    const double t = wall_now();
    s.send("export " + out + " 0 " + (format ? "1" : "0"));
    const double took = wall_now() - t;
    fs::remove(fs::absolute(file).parent_path() / out);
    std::printf("export%d %.4f %ld\n", format, took, s.size());
    return 0;
}

int writevyr(const fs::path& file, bool read_back) {
    session s(file);
    s.send("read " + s.name);
    const std::string out = "midi_times_" + std::to_string(getpid()) + ".txt";
    double t = wall_now();
    s.send("writevyr " + out);
    double took = wall_now() - t;
    long n = s.size();
    if (read_back) {
        vyr_object* other = s.h.make_box("scrivlet", "other");
        t = wall_now();
        s.send(other, "read " + out);
        took = wall_now() - t;
        n = s.size(other);
        if (n != s.size()) std::fprintf(stderr, "readvyr: %ld of %ld notes\n", n, s.size());
    }
    fs::remove(fs::absolute(file).parent_path() / out);
    std::printf("%s %.4f %ld\n", read_back ? "readvyr" : "writevyr", took, n);
    return 0;
}

// The time outlet feeds a delay whose bang is the next "next": the playback loop of a patch.
int play(const fs::path& file) {
    session s(file);
    s.send("read " + s.name);
    vyr_object* d = s.h.make_box("delay", "0");
    if (!vyr::patcher_connect(s.seq, 0, d, 0).empty() ||
        !vyr::patcher_connect(d, 0, s.seq, 0).empty())
        return 1;
    const double t = cpu_now();
    s.h.send(s.seq, "start");
    s.h.host().run(1e15);
    const double took = cpu_now() - t;
    std::printf("play %.4f %ld\n", took, s.size());
    return 0;
}

vyr_long melody_pitch(long i) {
    const long k = i % 48;
    return 48 + (k < 24 ? k : 48 - k);
}

// The score: a melody on channel 1 with a chord note on channel 2 every fourth note; the
// performer plays a wrong note every 50 notes and skips every 97th.
int follow(long notes) {
    session s(fs::current_path() / "none");
    const inlet_sender time{s.seq, gensym("int")}, pitch{s.seq, gensym("in1")},
        velocity{s.seq, gensym("in2")}, duration{s.seq, gensym("in3")},
        channel{s.seq, gensym("in4")};
    s.send("record");
    for (long i = 0; i < notes; ++i) {
        duration(100);
        pitch(melody_pitch(i));
        velocity(100);
        time(i ? 120 : 0);
        if (i % 4 == 0) {
            channel(2);
            duration(400);
            pitch(36 + i % 12);
            time(0);
            channel(1);
        }
    }
    s.send("follow 0");
    long played = 0;
    const double t = cpu_now();
    for (long i = 0; i < notes; ++i) {
        if (i % 97 == 96) continue;
        const vyr_long p = i % 50 == 49 ? 127 : melody_pitch(i);
        pitch(p);
        velocity(100);
        time(0);
        pitch(p);
        velocity(0);
        time(0);
        ++played;
    }
    const double took = cpu_now() - t;
    std::printf("follow %.4f %ld\n", took, played);
    return 0;
}

int editor(const fs::path& file) {
    session s(file);
    s.send("read " + s.name);
    const fs::path png =
        fs::temp_directory_path() / ("midi_times_" + std::to_string(getpid()) + ".png");
    const double t = wall_now();
    s.send("open");
    vyr_object* window = vyr::window::front_window();
    const std::string error = window ? vyr::window::snapshot(window, png.string()) : "no window";
    const double took = wall_now() - t;
    fs::remove(png);
    if (!error.empty()) {
        std::fprintf(stderr, "editor: %s\n", error.c_str());
        return 1;
    }
    std::printf("editor %.4f %ld\n", took, s.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string op = argv[1];
    const fs::path file = argv[2];
    if (op == "make" && argc == 5) {
        const std::vector<uint8_t> bytes = make_file(std::atol(argv[3]), std::atoi(argv[4]));
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return 0;
    }
    if (op == "read") return read_file(file);
    if (op == "export" && argc == 4) return export_file(file, std::atoi(argv[3]));
    if (op == "writevyr") return writevyr(file, false);
    if (op == "readvyr") return writevyr(file, true);
    if (op == "play") return play(file);
    if (op == "follow") return follow(std::atol(argv[2]));
    if (op == "editor") return editor(file);
    return usage();
}
