// The built-in synth's commands: the SoundFont it plays (--soundfont) and an offline render of
// the run into a WAV file (--render).
#include "commands.h"
#include "synth_choice.h"

#include "midi/midi_ports.h"
#include "synth/offline_render.h"

namespace vyr::tool {

namespace {

// Stores the SoundFont choice and attaches an offline synth to the host's MIDI outputs. A checked
// path is kept here and read when synth_options builds the options, so soundfont has to run before
// render for its choice to count. The render starts at the host's current time, receives MIDI as
// an added output port, and is finished by a callback at the end of the run.
std::string chosen_soundfont;

void soundfont(Runner&, const std::string& arg) {
    if (std::string e = synth::check_soundfont(arg); !e.empty()) throw Failure("soundfont: " + e);
    chosen_soundfont = arg;
}

void render(Runner& r, const std::string& arg) {
    if (r.host().realtime())
        throw Failure("render: renders in virtual time and cannot run with --realtime (hear it "
                      "live with --audio)");
    synth::SynthOptions options;
    try {
        options = synth_options();
    } catch (const Failure& f) {
        throw Failure(std::string("render: ") + f.what());
    }
    std::string error;
    std::shared_ptr<synth::OfflineRender> render(
        synth::OfflineRender::open(arg, options, r.host().now(), &error));
    if (!render) throw Failure("render: " + error);
    midi::ports_of(r.host()).add_output(synth::render_output(render));
    Host& host = r.host();
    // The lambda shares ownership of the render, which keeps it alive after this function returns.
    // The host's time is read when the callback runs, so the end time includes everything the run
    // has passed. An empty string means success and is returned without the prefix.
    r.at_end([render, &host] {
        std::string e = render->finish(host.now());
        return e.empty() ? e : "render: " + e;
    });
}

const bool registered = [] {
    register_command({"soundfont", Arg::required, "FILE",
                      "the SoundFont (sf2) of the built-in synth (default: Debian's " +
                          synth::default_soundfont() + " of fluid-soundfont-gm)",
                      soundfont});
    register_command({"render", Arg::required, "FILE.wav",
                      "play the host's MIDI outputs on the built-in synth in virtual time and "
                      "write what it sounds as a 48 kHz 16-bit stereo WAV when vyr ends: all "
                      "the time the run passes, plus one second",
                      render});
    return true;
}();

} // namespace

synth::SynthOptions synth_options() {
    synth::SynthOptions options;
    // A chosen path was checked when it was stored, so only the default is checked here.
    if (!chosen_soundfont.empty()) {
        options.soundfont = chosen_soundfont;
    } else if (std::string e = synth::check_soundfont(options.soundfont); !e.empty()) {
        throw Failure(e + " (install Debian's fluid-soundfont-gm, or choose one with "
                          "--soundfont FILE)");
    }
    return options;
}

} // namespace vyr::tool
