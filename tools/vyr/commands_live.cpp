// The live commands of the runner: the host's JACK and ALSA MIDI ports (--midi-out, --midi-in)
// and the built-in synth heard through an audio driver (--audio).
#include "commands.h"
#include "synth_choice.h"

#include "live/alsa_seq.h"
#include "live/jack_midi.h"
#include "live/live_synth.h"

namespace vyr::tool {

namespace {

using Opener = std::string (*)(Host&, const std::string&);

// "jack", "jack:PORT", "alsa" or "alsa:CLIENT:PORT": the kind of port and the peer.
void open_live(Runner& r, const std::string& command, const std::string& arg, Opener jack,
               Opener alsa) {
    // Only the first colon parts the argument, so a peer may hold colons itself: "alsa:synth:0"
    // gives the kind "alsa" and the peer "synth:0".
    const size_t colon = arg.find(':');
    // Without a colon the position is npos and substr takes the whole argument, so plain "jack" is
    // the kind, with an empty peer.
    const std::string kind = arg.substr(0, colon);
    const std::string peer = colon == std::string::npos ? "" : arg.substr(colon + 1);
    // "jack:" is refused because its empty peer would otherwise look the same as plain "jack",
    // where no peer was asked for.
    if (colon != std::string::npos && peer.empty())
        throw Failure(command + ": no port name after '" + kind + ":'");
    // The caller hands in both openers, so the same parsing serves outputs and inputs. The kind
    // must match exactly: "JACK" leaves the pointer null and is refused below.
    Opener open = kind == "jack" ? jack : kind == "alsa" ? alsa : nullptr;
    if (!open)
        throw Failure(command + ": unknown port '" + arg +
                      "' (jack, jack:PORT, alsa or alsa:CLIENT:PORT)");
    // The opener returns an error text, empty on success. The Failure names both the command and
    // the kind, as in "midi-out: jack: " and then the text.
    if (std::string error = open(r.host(), peer); !error.empty())
        throw Failure(command + ": " + kind + ": " + error);
}

void midi_out(Runner& r, const std::string& arg) {
    // The command's name goes along only for the messages; the direction lies in the two openers
    // passed.
    open_live(r, "midi-out", arg, live::open_jack_midi_out, live::open_alsa_midi_out);
}

void midi_in(Runner& r, const std::string& arg) {
    open_live(r, "midi-in", arg, live::open_jack_midi_in, live::open_alsa_midi_in);
}

void audio(Runner& r, const std::string& arg) {
    // The driver's name is checked before the synth options are made, so a mistyped driver is
    // reported ahead of any trouble with the options.
    if (!live::is_audio_driver(arg))
        throw Failure("audio: unknown driver '" + arg + "' (jack, alsa or pulseaudio)");
    // Declared outside the try block because the call after it still needs the options.
    synth::SynthOptions options;
    try {
        options = synth_options();
    } catch (const Failure& f) {
        // A Failure from synth_options is thrown again with "audio: " in front, so that the
        // message names the command the user gave.
        throw Failure(std::string("audio: ") + f.what());
    }
    // The host is first touched here, so a Failure from the checks above leaves it as it was.
    if (std::string error = live::open_live_synth(r.host(), arg, options); !error.empty())
        throw Failure("audio: " + error);
}

// Runs during static initialisation. The usage strings are only text for help and messages; the
// forms accepted are decided by open_live and is_audio_driver, so a new kind of port or driver
// needs a change in both places.
const bool registered = [] {
    register_command({"audio", Arg::required, "jack|alsa|pulseaudio",
                      "play the host's MIDI outputs live on the built-in synth through "
                      "FluidSynth's driver: JACK (the client vyr-synth, connected to the "
                      "system's playback ports), ALSA or PulseAudio; each message sounds at its "
                      "frame, one period and 1 ms after its time. Turns real time on",
                      audio});
    register_command({"midi-out", Arg::required, "jack[:PORT]|alsa[:CLIENT:PORT]",
                      "send what noteout, pgmout and ctlout play to a live MIDI port: the JACK "
                      "client 'vyr' with its port midi_out (each event at its exact frame), or "
                      "the ALSA sequencer port vyr:midi_out; connected to PORT when given. "
                      "Turns real time on",
                      midi_out});
    register_command({"midi-in", Arg::required, "jack[:PORT]|alsa[:CLIENT:PORT]",
                      "notes arriving at a live MIDI port reach every notein, at the time they "
                      "arrived: the JACK port vyr:midi_in or the ALSA sequencer port "
                      "vyr:midi_in; connected from PORT when given. Turns real time on",
                      midi_in});
    return true;
}();

} // namespace

} // namespace vyr::tool
