// The built-in synth on FluidSynth.
#include "synth/synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vyr::synth {

namespace {

// General MIDI's controller 93: how much of a channel goes to the chorus.
constexpr int chorus_send_controller = 93;

// FluidSynth writes its warnings and errors to standard error by itself; the host reports
// failures on its own lines instead. While a synth opens, FluidSynth's last error is kept for
// the message; at any other time (an audio thread included) its lines are dropped.
std::mutex log_mutex;
std::string* log_target = nullptr;

void keep_error(int, const char* message, void*) {
    if (log_target && message) *log_target = message;
}

void drop_line(int, const char*, void*) {}

struct CapturedLog {
    std::string last_error;
    std::lock_guard<std::mutex> hold{log_mutex};
    CapturedLog() {
        log_target = &last_error;
        fluid_set_log_function(FLUID_PANIC, keep_error, nullptr);
        fluid_set_log_function(FLUID_ERR, keep_error, nullptr);
        for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, drop_line, nullptr);
    }
    ~CapturedLog() {
        fluid_set_log_function(FLUID_PANIC, drop_line, nullptr);
        fluid_set_log_function(FLUID_ERR, drop_line, nullptr);
        log_target = nullptr;
    }
};

} // namespace

std::string default_soundfont() {
    return "/usr/share/sounds/sf2/default-GM.sf2";
}

std::string check_soundfont(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "cannot read the SoundFont " + path + ": " + std::strerror(errno);
    char head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // A SoundFont 2 file is a RIFF file of form "sfbk".
    if (n != sizeof head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4))
        return path + " is not a SoundFont (sf2) file";
    return {};
}

struct Synth::Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    ~Fluid() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

std::unique_ptr<Synth> Synth::open(const SynthOptions& options, std::string* error) {
    auto fail = [&](std::string text) -> std::unique_ptr<Synth> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (std::string e = check_soundfont(options.soundfont); !e.empty()) return fail(e);
    CapturedLog log;
    auto fluid = std::make_unique<Fluid>();
    fluid->settings = new_fluid_settings();
    if (!fluid->settings) return fail("the synth cannot start: out of memory");
    fluid_settings_setnum(fluid->settings, "synth.sample-rate", options.sample_rate);
    // One thread at a time uses a Synth (see the header): FluidSynth's own lock would only
    // make the audio thread wait.
    fluid_settings_setint(fluid->settings, "synth.threadsafe-api", 0);
    const bool live = options.samples == SampleLoading::at_open;
    fluid_settings_setint(fluid->settings, "synth.dynamic-sample-loading", !live);
    // Samples locked in memory spare a live audio thread the page faults; offline they only
    // cost the time to lock them.
    fluid_settings_setint(fluid->settings, "synth.lock-memory", live);
    // General MIDI channels start with no chorus send, and the chorus costs a fifth of the
    // synth's time even when it is sent nothing: it runs once a channel asks for it.
    fluid_settings_setint(fluid->settings, "synth.chorus.active", 0);
    fluid->synth = new_fluid_synth(fluid->settings);
    if (!fluid->synth)
        return fail("the synth cannot start" +
                    (log.last_error.empty() ? std::string() : ": " + log.last_error));
    // Loading a SoundFont gives every channel its first program at once, and so reads the
    // samples of a piano and a drum kit that a run may never play. On demand, a channel gets
    // that program instead just before its first message (see play): the same program from
    // the same bank, so the same sound.
    if (fluid_synth_sfload(fluid->synth, options.soundfont.c_str(), live) == FLUID_FAILED)
        return fail("cannot load the SoundFont " + options.soundfont +
                    (log.last_error.empty() ? std::string() : ": " + log.last_error));
    std::unique_ptr<Synth> synth(new Synth(std::move(fluid), options.sample_rate));
    if (live) synth->programs_given_.set();
    return synth;
}

Synth::Synth(std::unique_ptr<Fluid> fluid, double sample_rate)
    : fluid_(std::move(fluid)), sample_rate_(sample_rate) {}

Synth::~Synth() = default;

void Synth::play(const midi::ShortMessage& m) {
    fluid_synth_t* s = fluid_->synth;
    const int chan = m.channel() - 1;
    if (!programs_given_.test(static_cast<size_t>(chan))) {
        programs_given_.set(static_cast<size_t>(chan));
        // The channel's first program, as the SoundFont's loading would have given it; a
        // program change coming first replaces it before anything sounds.
        if (m.kind() != midi::program_change_kind) fluid_synth_program_change(s, chan, 0);
    }
    switch (m.kind()) {
    case midi::note_on_kind:
        // FluidSynth takes velocity 0 as the note's end.
        fluid_synth_noteon(s, chan, m.data1, m.data2);
        break;
    case midi::note_off_kind:
        fluid_synth_noteoff(s, chan, m.data1);
        break;
    case midi::control_change_kind:
        if (m.data1 == chorus_send_controller && m.data2 > 0 && !chorus_on_) {
            fluid_synth_chorus_on(s, -1, 1);
            chorus_on_ = true;
        }
        fluid_synth_cc(s, chan, m.data1, m.data2);
        break;
    case midi::program_change_kind:
        fluid_synth_program_change(s, chan, m.data1);
        break;
    default:
        break;
    }
}

void Synth::all_notes_off() {
    fluid_synth_all_notes_off(fluid_->synth, -1);
}

void Synth::render(std::span<float> left, std::span<float> right) {
    const size_t frames = std::min(left.size(), right.size());
    // FluidSynth counts frames in an int: long spans go in parts.
    constexpr size_t part = 1 << 20;
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(part, frames - done);
        fluid_synth_write_float(fluid_->synth, static_cast<int>(n), left.data() + done, 0, 1,
                                right.data() + done, 0, 1);
        done += n;
    }
}

} // namespace vyr::synth
