// Times one whole operation of a sequencer in a fresh host, for bench/compare, which runs it
// several times beside the peer programs on the same files and takes medians. Each run does
// one operation, so the memory figures start from a process at rest.
//
//     midi_times make FILE NOTES FORMAT [TEMPO_EVERY]
//                                        writes a test file: NOTES notes at 96 ticks a
//                                        quarter, format 1 in 16 tracks or format 0, with a
//                                        tempo change every TEMPO_EVERY notes; FORMAT
//                                        "hanging": NOTES note-ons that never end, 3 bytes each;
//                                        "hanging16": the same notes dealt in turn to 16
//                                        tracks, which interleave in time
//     midi_times read FILE               "read": seconds, notes, bytes per note (peak resident
//                                        size of the read minus the size before), host
//                                        allocations per note, bytes per note resident after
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
//     midi_times edit FILE               the same, then a few notes moved right by two keys
//                                        and one undo: seconds of the open, the first
//                                        edit, the second and the undo, notes
//     midi_times memory FILE             the read file's sequence: what it holds, the read's
//                                        peak, the peaks of "writevyr" and of a patch save, in
//                                        bytes per note above the process at rest (peak
//                                        resident size)
//     midi_times makepatch FILE PATCH    a patch holding a sequencer with the read file
//     midi_times loadpatch PATCH         loading that patch into a fresh host: seconds, notes
//
// Every line printed is "OPERATION SECONDS COUNT [BYTES_PER_NOTE ALLOCATIONS_PER_NOTE
// RESIDENT_BYTES_PER_NOTE]", but for edit's, above.
#include <algorithm>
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

#include "../host/files/patcher_file.h"
#include "../host/memory/fault_injection.h"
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
    int order; // tempo changes (-1), then note-offs (0), then note-ons (1) at the same tick
    uint8_t status, data1, data2;
    uint32_t micros = 0; // of a tempo change (status 0xFF)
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
        if (e.status == 0xFF) {
            body.insert(body.end(), {0xFF, 0x51, 0x03, uint8_t(e.micros >> 16),
                                     uint8_t(e.micros >> 8), uint8_t(e.micros)});
            running = 0; // a meta event ends running status
            continue;
        }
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
// so that notes of a voice overlap; at 96 ticks a quarter and 120 beats a minute, or with a
// tempo change (between 120 and 150 beats a minute) at every tempo_every-th note when that is
// not 0. Format 1 puts each voice in a track of its own (the tempo changes in the first),
// format 0 merges them into one track.
std::vector<uint8_t> make_file(long notes, int format, long tempo_every) {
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
    if (tempo_every > 0) {
        std::vector<uint64_t> starts;
        for (const auto& t : tracks)
            for (const file_event& e : t)
                if (e.order == 1) starts.push_back(e.tick);
        std::sort(starts.begin(), starts.end());
        for (size_t k = size_t(tempo_every); k < starts.size(); k += size_t(tempo_every))
            tracks[0].push_back(
                {starts[k], -1, 0xFF, 0, 0, k / size_t(tempo_every) % 2 ? 400000u : 500000u});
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

// `notes` note-ons that never end, one tick apart under running status: 3 bytes a note, the
// smallest a note can take, and every note left hanging.
std::vector<uint8_t> make_hanging_file(long notes) {
    std::vector<uint8_t> body = {0x00, 0x90, 60, 100};
    for (long k = 1; k < notes; ++k)
        body.insert(body.end(), {0x01, uint8_t(k % 128), uint8_t(1 + k % 127)});
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0,  0,   0,   6,   0,
                                0,   0,   1,   0,   96, 'M', 'T', 'r', 'k'};
    put_u32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Note-ons that never end, as make_hanging_file's, dealt in turn to `tracks` format 1 chunks
// (note k to chunk k % tracks, at tick k): the chunks interleave in time, so a read must merge
// them.
std::vector<uint8_t> make_hanging_tracks_file(long notes, int tracks) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(tracks), 0, 96};
    for (int t = 0; t < tracks; ++t) {
        std::vector<uint8_t> body;
        for (long k = t; k < notes; k += tracks) {
            // Each pitch in turn in every track, so that a pitch's notes come from them all.
            const auto delta = uint8_t(k == t ? t : tracks); // below 128: one byte
            const auto pitch = uint8_t(k / tracks % 128), velocity = uint8_t(1 + k % 127);
            if (k == t)
                body.insert(body.end(), {delta, 0x90, pitch, velocity});
            else
                body.insert(body.end(), {delta, pitch, velocity});
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_u32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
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
    std::fprintf(
        stderr, "usage: midi_times make FILE NOTES FORMAT|hanging|hanging16 [TEMPO_EVERY] | "
                "read FILE | export FILE "
                "FORMAT | writevyr FILE | readvyr FILE | play FILE | follow NOTES | "
                "editor FILE | edit FILE | memory FILE | makepatch FILE PATCH | loadpatch PATCH\n");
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
    const long after = status_bytes("VmRSS");
    const long n = s.size();
    std::printf(
        "read %.4f %ld %.1f %.2f %.1f\n", took, n, n ? double(peak - before) / double(n) : 0.0,
        n ? double(allocations) / double(n) : 0.0, n ? double(after - before) / double(n) : 0.0);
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
    if (!vyr::patcher_connect(s.seq, 0, d, 0) || !vyr::patcher_connect(d, 0, s.seq, 0)) return 1;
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

// The editor opened on the read file, zoomed in, then a rubber band selects a few notes and the
// keyboard moves them right twice, each key with its deferred update: seconds of the open (with
// one paint), of the first edit, of the second, and of an undo.
int edit(const fs::path& file) {
    session s(file);
    s.send("read " + s.name);
    double t = wall_now();
    s.send("open");
    vyr_object* window = vyr::window::front_window();
    const fs::path png =
        fs::temp_directory_path() / ("midi_times_" + std::to_string(getpid()) + ".png");
    std::string error = window ? vyr::window::snapshot(window, png.string()) : "no window";
    const double opened = wall_now() - t;
    fs::remove(png);
    if (error.empty()) {
        using vyr::window::MouseKind;
        vyr::window::mouse(window, MouseKind::wheel, {400, 250}, 1, 0, 30); // Ctrl: zoom in
        vyr::window::mouse(window, MouseKind::down, {400, 60}, 0);
        vyr::window::mouse(window, MouseKind::drag, {420, 440}, 0);
        vyr::window::mouse(window, MouseKind::up, {420, 440}, 0);
        s.h.host().drain();
        if (vyr::window::command_enabled(window, "cut") != 1) error = "the band selected nothing";
    }
    if (!error.empty()) {
        std::fprintf(stderr, "edit: %s\n", error.c_str());
        return 1;
    }
    const auto timed = [&](auto&& step) {
        const double start = wall_now();
        step();
        s.h.host().drain();
        return wall_now() - start;
    };
    const auto up = [&] { vyr::window::key(window, *vyr::window::key_named("Right")); };
    const double first = timed(up);
    if (vyr::window::command_enabled(window, "undo") != 1) {
        std::fprintf(stderr, "edit: the key changed nothing\n");
        return 1;
    }
    const double second = timed(up);
    const double undo = timed([&] { vyr::window::choose_command(window, "undo"); });
    std::printf("edit %.4f %.5f %.5f %.5f %ld\n", opened, first, second, undo, s.size());
    return 0;
}

// Peak resident size from here on: the kernel's high-water mark is reset to the current size.
void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The memory of a read sequence and the peaks of the operations on it, each in bytes per
// note above the process at rest: what the sequence holds once read, the read's peak, and
// the peaks of "writevyr" and of a patch save of it.
int memory(const fs::path& file) {
    session s(file);
    const long rest = status_bytes("VmRSS");
    reset_peak_resident();
    s.send("read " + s.name);
    const long n = s.size();
    if (!n) return 1;
    const long read_peak = status_bytes("VmHWM") - rest;
    const long held = status_bytes("VmRSS") - rest;
    const fs::path dir = fs::absolute(file).parent_path();
    const std::string out = "midi_times_" + std::to_string(getpid());
    reset_peak_resident();
    s.send("writevyr " + out + ".txt");
    const long writevyr_peak = status_bytes("VmHWM") - rest;
    fs::remove(dir / (out + ".txt"));
    reset_peak_resident();
    const std::string why = vyr::files::save_patch((dir / (out + ".vyrpatch")).string());
    const long save_peak = status_bytes("VmHWM") - rest;
    fs::remove(dir / (out + ".vyrpatch"));
    if (!why.empty()) std::fprintf(stderr, "memory: %s\n", why.c_str());
    const double per = double(n);
    std::printf("memory %.1f %ld %.1f %.1f %.1f\n", held / per, n, read_peak / per,
                writevyr_peak / per, save_peak / per);
    return why.empty() ? 0 : 1;
}

// A patch holding the sequencer with the read file's notes, saved to PATCH.
int make_patch(const fs::path& file, const fs::path& patch) {
    session s(file);
    s.send("read " + s.name);
    const std::string why = vyr::files::save_patch(fs::absolute(patch).string());
    if (!why.empty()) std::fprintf(stderr, "makepatch: %s\n", why.c_str());
    return why.empty() ? 0 : 1;
}

// Loading that patch into a fresh host: seconds, notes.
int load_patch(const fs::path& patch) {
    harness::module_harness h;
    const double t = wall_now();
    const std::string why = vyr::files::load_patch(fs::absolute(patch).string());
    h.host().drain();
    const double took = wall_now() - t;
    if (!why.empty()) std::fprintf(stderr, "loadpatch: %s\n", why.c_str());
    long n = 0;
    for (vyr_object* box : vyr::patcher_boxes(h.host().top_patcher()))
        if (object_classname(box) == gensym("scrivlet"))
            n += linklist_getsize(reinterpret_cast<sequencer*>(box)->events);
    h.take_console();
    std::printf("loadpatch %.4f %ld\n", took, n);
    return n ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string op = argv[1];
    const fs::path file = argv[2];
    if (op == "make" && (argc == 5 || argc == 6)) {
        const long notes = std::atol(argv[3]);
        const std::vector<uint8_t> bytes =
            std::string(argv[4]) == "hanging" ? make_hanging_file(notes)
            : std::string(argv[4]) == "hanging16"
                ? make_hanging_tracks_file(notes, 16)
                : make_file(notes, std::atoi(argv[4]), argc == 6 ? std::atol(argv[5]) : 0);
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
    if (op == "edit") return edit(file);
    if (op == "memory") return memory(file);
    if (op == "makepatch" && argc == 4) return make_patch(file, argv[3]);
    if (op == "loadpatch") return load_patch(file);
    return usage();
}
