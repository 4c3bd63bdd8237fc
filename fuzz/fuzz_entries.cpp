// The fuzz targets' entries (see fuzz_entries.h).
#include "fuzz_entries.h"

#include "files/message_forms.h"
#include "files/midi_encode.h"
#include "files/midi_parse.h"
#include "files/patcher_file.h"
#include "memory/fault_injection.h"
#include "module/module_harness.h"
#include "sequencer/sequencer.h"

#include "../tools/vyr/commands.h"
#include "../tools/vyr/script_parser.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <unistd.h>

namespace fuzz_entries {

namespace {

namespace fs = std::filesystem;

// Reading a file may hold, through sysmem, at most this many bytes per byte of the file on
// top of a fixed allowance (each event of a few bytes costs two records and their links).
constexpr long bytes_per_file_byte = 160;
constexpr long fixed_allowance = 1 << 18;

struct scratch {
    std::string dir;
    scratch() {
        char tmpl[] = "/tmp/vyr-fuzz-XXXXXX";
        if (const char* made = ::mkdtemp(tmpl)) dir = made;
    }
    ~scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

scratch& the_scratch() {
    static scratch s;
    return s;
}

harness::module_harness& the_harness() {
    static harness::module_harness* h = [] {
        auto* made = new harness::module_harness();
        if (!made->load_error().empty()) {
            std::fprintf(stderr, "fuzz: %s\n", made->load_error().c_str());
            std::abort();
        }
        made->host().set_default_folder(scratch_folder());
        return made;
    }();
    return *h;
}

bool starts_with(input bytes, const char* magic) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

void write_file(const std::string& name, input bytes) {
    std::ofstream out(scratch_folder() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A sequencer box of the top patcher, freed by its owner.
struct sequencer_box {
    vyr_object* box = nullptr;
    explicit sequencer_box(const char* name) {
        box = vyr::patcher_create_box(the_harness().host().top_patcher(), gensym(name),
                                      gensym("scrivlet"), {})
                  .value_or(nullptr);
    }
    ~sequencer_box() {
        if (box && vyr::object_is_live(box)) object_free(box);
    }
    sequencer* seq() const { return reinterpret_cast<sequencer*>(box); }
};

// What must hold of any sequencer after any read: events in time order, idle, not loading.
std::string check_sequencer(const sequencer* x, long most_events) {
    if (x->loading) return "the sequencer is still loading";
    if (x->mode != transport_mode::idle) return "the sequencer is not idle after a read";
    long n = linklist_getsize(x->events);
    if (n > most_events)
        return "the read made " + std::to_string(n) + " events, more than the file can hold";
    int64_t previous = INT64_MIN;
    for (long k = 0; k < n; ++k) {
        auto* e = static_cast<const seq_event*>(linklist_getindex(x->events, k));
        if (!e) return "a missing event at index " + std::to_string(k);
        if (e->v[EV_TIME] < previous) return "events out of time order";
        previous = e->v[EV_TIME];
    }
    return {};
}

// Reads `file` into a fresh sequencer (with two events of its own first) and checks it.
std::string read_into_sequencer(input bytes, const char* file, const char* extra,
                                std::vector<std::string>* saved = nullptr);

// The lines a sequencer saves, as text, without the header (it carries the name).
std::vector<std::string> saved_lines(vyr_object* box) {
    vyr_binbuf* b = binbuf_new();
    using save_fn = void (*)(void*, vyr_binbuf*);
    if (vyr_method m = object_method_direct_getmethod(box, gensym("save")))
        vyr_function<save_fn>(m)(box, b);
    std::vector<std::string> out;
    long count = binbuf_getmessagecount(b);
    for (long i = 1; i < count; ++i) {
        long argc = 0;
        vyr_atom* argv = nullptr;
        binbuf_getmessage(b, i, &argc, &argv);
        std::string line;
        for (long k = 0; k < argc; ++k) {
            if (k) line += ' ';
            vyr::files::append_atom_text(line, argv[k]);
        }
        out.push_back(line);
    }
    freeobject(reinterpret_cast<vyr_object*>(b));
    return out;
}

std::string read_into_sequencer(input bytes, const char* file, const char* extra,
                                std::vector<std::string>* saved) {
    harness::module_harness& h = the_harness();
    write_file(file, bytes);
    long before = vyr::faults::bytes_in_use();
    std::string problem;
    {
        sequencer_box s("fuzzseq");
        if (!s.box) return "no sequencer";
        h.send(s.box, "record");
        h.send(s.box, "list 0 60 100 250");
        h.send(s.box, "list 500 64 100 250");
        h.send(s.box, "stop");
        vyr::faults::reset_peak();
        long held = vyr::faults::bytes_in_use();
        h.send(s.box, std::string("read ") + file + extra);
        h.host().drain();
        long grown = vyr::faults::peak_bytes() - held;
        long bound = bytes_per_file_byte * long(bytes.size()) + fixed_allowance;
        if (grown > bound)
            problem = "reading " + std::to_string(bytes.size()) + " bytes held " +
                      std::to_string(grown) + " bytes";
        // Each event takes at least three bytes of any file form.
        if (problem.empty()) problem = check_sequencer(s.seq(), 2 + long(bytes.size()) / 3);
        if (problem.empty() && saved) *saved = saved_lines(s.box);
    }
    h.take_console();
    if (problem.empty() && vyr::faults::bytes_in_use() != before)
        problem = "a read and free left " + std::to_string(vyr::faults::bytes_in_use() - before) +
                  " bytes held";
    return problem;
}

// Saves what was read as a message-list file, reads that into a second sequencer and
// compares what both save.
std::string round_trip(const std::vector<std::string>& first) {
    harness::module_harness& h = the_harness();
    std::vector<std::string> second;
    {
        sequencer_box a("fuzzsaved");
        sequencer_box b("fuzzreread");
        if (!a.box || !b.box) return "no sequencer";
        // Rebuild the first sequencer's state from its own saved text, as a file would.
        std::string text = "#N scrivlet fuzzsaved;\n";
        for (const std::string& line : first)
            text += line + ";\n";
        write_file("first.txt", input(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        h.send(a.box, "read first.txt");
        h.host().drain();
        h.send(a.box, "writevyr second.txt");
        h.send(b.box, "read second.txt");
        h.host().drain();
        if (saved_lines(a.box) != first) return "a saved sequence read back saves otherwise";
        second = saved_lines(b.box);
    }
    h.take_console();
    if (second != first) return "a sequence written and read back differs";
    return {};
}

bool same_atom(const vyr_atom& a, const vyr_atom& b) {
    if (a.a_type != b.a_type) return false;
    switch (a.a_type) {
    case VYR_A_LONG:
        return a.a_w.w_long == b.a_w.w_long;
    case VYR_A_FLOAT:
        return (std::isnan(a.a_w.w_float) && std::isnan(b.a_w.w_float)) ||
               a.a_w.w_float == b.a_w.w_float;
    case VYR_A_SYM:
        return a.a_w.w_sym == b.a_w.w_sym;
    default:
        return true;
    }
}

// Commands a fuzzed script may run: boxes, connections, messages, bounded time, the pointer
// and the editor window. Nothing that names a file, a folder or the wall clock.
const std::set<std::string>& allowed_commands() {
    static const std::set<std::string> names{"obj",         "connect",        "send",
                                             "trace",       "advance",        "run",
                                             "mouse",       "window-mouse",   "window-resize",
                                             "window-type", "window-command", "window-enabled",
                                             "window-close"};
    return names;
}

bool names_a_file(const std::string& text) {
    static const char* words[] = {"read",   "import", "write", "export", "save",
                                  "dialog", "/",      "dir",   "script", "realtime"};
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

// What every parse gives, whatever the bytes: notes only after a header that was read, each
// of them a note a sequencer can hold.
std::string check_parsed(const midi::parse_result& r) {
    using midi::parse_status;
    if ((r.status == parse_status::bad_header || r.status == parse_status::bad_format) &&
        !r.notes.empty())
        return "notes from a file whose header was refused";
    for (const midi::note& n : r.notes) {
        if (n.time < 0 || n.duration < -1) return "a negative time or duration";
        if (int64_t(n.time) + std::max(n.duration, 0) > INT32_MAX) return "a note ends past 2^31";
        if (n.channel < 1 || n.channel > 16) return "a channel outside 1 to 16";
        if (n.velocity < 1) return "a note of velocity 0";
        if (n.track < 1 || n.track > r.track_chunks) return "a track outside the chunks read";
    }
    return {};
}

// The notes written as a file in the half-millisecond mode and parsed again: the same notes
// start at the same times (durations may pair otherwise where notes of one key nest). A part
// of them (by pitch) is moved to a track below 1 first, which the writer puts in the first
// chunk.
std::string check_written_back(const midi::parse_result& r) {
    std::vector<midi::note_to_write> notes;
    for (const midi::note& n : r.notes)
        notes.push_back({n.time, n.duration, n.pitch % 5 == 0 ? 1 - n.track : n.track,
                         uint8_t(n.channel - 1), std::min<uint8_t>(n.pitch, 127),
                         std::min<uint8_t>(n.velocity, 127)});
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    midi::encoded_file file;
    if (!midi::encode(notes, {true, true}, file)) return "no memory to encode";
    const midi::parse_result back = midi::parse(file.bytes, true);
    if (back.status != midi::parse_status::whole) return "a written file does not parse whole";
    auto starts = [](std::vector<std::array<int32_t, 5>> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<std::array<int32_t, 5>> want, got;
    for (const midi::note_to_write& n : notes)
        want.push_back({n.time, n.pitch, n.velocity, n.channel + 1, midi::chunk_of(n.track)});
    for (const midi::note& n : back.notes)
        got.push_back({n.time, n.pitch, n.velocity, n.channel, n.track});
    if (starts(want) != starts(got)) return "notes written and parsed back start otherwise";
    return {};
}

} // namespace

const std::string& scratch_folder() {
    return the_scratch().dir;
}

std::string read_midi(input bytes) {
    if (!starts_with(bytes, "MThd")) return {};
    for (const bool half_ms : {false, true}) {
        const midi::parse_result r = midi::parse(bytes, half_ms);
        if (std::string p = check_parsed(r); !p.empty()) return p;
        if (std::string p = check_written_back(r); !p.empty()) return p;
    }
    return {};
}

std::string read_message_text(input bytes) {
    if (starts_with(bytes, "MThd") || starts_with(bytes, "vyrb")) return {};
    std::vector<std::string> saved;
    if (std::string p = read_into_sequencer(bytes, "in.txt", "", &saved); !p.empty()) return p;
    return round_trip(saved);
}

std::string read_message_binary(input bytes) {
    if (!starts_with(bytes, "vyrb")) return {};
    std::vector<std::string> saved;
    if (std::string p = read_into_sequencer(bytes, "in.vyrb", "", &saved); !p.empty()) return p;
    return round_trip(saved);
}

std::string load_patch(input bytes) {
    harness::module_harness& h = the_harness();
    write_file("in.vyrpatch", bytes);
    vyr_object* top = h.host().top_patcher();
    long before = vyr::faults::bytes_in_use();
    size_t files_before = 0;
    for (auto it = fs::directory_iterator(scratch_folder()); it != fs::directory_iterator(); ++it)
        ++files_before;
    vyr::files::load_patch(scratch_folder() + "/in.vyrpatch", top);
    h.host().drain();
    vyr::patcher_clear(top);
    h.host().drain();
    h.take_console();
    size_t files_after = 0;
    for (auto it = fs::directory_iterator(scratch_folder()); it != fs::directory_iterator(); ++it)
        ++files_after;
    if (files_after != files_before) return "loading a patch made a file";
    if (vyr::faults::bytes_in_use() != before) return "a loaded and cleared patch left memory";
    return {};
}

std::string parse_script(input bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<vyr::tool::ScriptLine> lines = vyr::tool::parse_script(text);
    for (const vyr::tool::ScriptLine& line : lines) {
        if (line.command.empty()) return "a line without a command";
        std::vector<vyr_atom> atoms = vyr::parse_atoms(line.argument);
        // The atoms written in the message-list text form read back as the same atoms.
        std::string written;
        if (!vyr::files::messages_to_text(std::vector<vyr::files::message>{atoms}, written))
            return "parsed atoms cannot be written";
        std::vector<vyr::files::message> back;
        if (!vyr::files::messages_from_text(written, back)) return "written atoms do not parse";
        std::vector<vyr_atom> flat;
        for (auto& m : back)
            for (auto& a : m)
                if (a.a_type != VYR_A_SEMI) flat.push_back(a);
        std::vector<vyr_atom> expected;
        for (auto& a : atoms)
            if (a.a_type != VYR_A_SEMI) expected.push_back(a);
        bool same = flat.size() == expected.size();
        for (size_t k = 0; same && k < flat.size(); ++k)
            same = same_atom(flat[k], expected[k]);
        if (!same && !expected.empty()) return "atoms written as text read back otherwise";
    }
    // Run what a script may run without files or the wall clock, in the top patcher.
    if (names_a_file(std::string(text))) return {};
    harness::module_harness& h = the_harness();
    vyr::tool::Runner runner(h.host());
    long before = vyr::faults::bytes_in_use();
    for (const vyr::tool::ScriptLine& line : lines) {
        if (!allowed_commands().count(line.command)) continue;
        if (line.command == "advance" || line.command == "run") {
            char* end = nullptr;
            double ms = std::strtod(line.argument.c_str(), &end);
            if (line.argument.empty() || !(ms >= 0 && ms <= 2000)) continue;
        }
        try {
            runner.run(line.command, line.argument);
        } catch (const vyr::tool::Failure&) {
        }
    }
    h.host().drain();
    vyr::patcher_clear(h.host().top_patcher());
    h.host().drain();
    h.take_console();
    if (vyr::faults::bytes_in_use() != before) return "a script's boxes, once freed, left memory";
    return {};
}

} // namespace fuzz_entries
