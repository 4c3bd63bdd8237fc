// The host's built-in synth: FluidSynth playing a General MIDI SoundFont. Short MIDI messages
// in (notes, controllers, programs), stereo frames out. Nothing here knows where the frames go:
// an offline render writes them to a WAV file (offline_render.h), a live output hands them to
// an audio driver.
//
// Threads. A Synth is used by one thread at a time; play and render never take a lock of their
// own. In real time the thread that renders (the audio driver's) is also the one that plays:
// it takes the messages from a lock-free queue and plays each one when the frames before it
// are rendered. With SampleLoading::at_open nothing that play or render does reads a file or
// allocates (FluidSynth keeps its voices ready), so both may run on an audio thread.
#pragma once

#include "midi/midi_ports.h"

#include <bitset>
#include <memory>
#include <span>
#include <string>

namespace vyr::synth {

// The sample rate of the synth unless a caller asks for another (a live driver's own).
inline constexpr double default_sample_rate = 48000;

// Debian's General MIDI SoundFont (the fluid-soundfont-gm package), in the system's sf2 folder.
std::string default_soundfont();

// Whether the SoundFont's samples are read when it opens, or only for the programs played.
enum class SampleLoading {
    // Offline: a run that plays a piano reads a piano, not the whole General MIDI set.
    on_demand,
    // Live: a program change on the audio thread must not read a file.
    at_open,
};

struct SynthOptions {
    std::string soundfont = default_soundfont();
    double sample_rate = default_sample_rate;
    SampleLoading samples = SampleLoading::on_demand;
};

// Checks that a file is there, readable and a SoundFont, without loading it. Returns "" or the
// reason ("cannot read FILE: ...", "FILE is not a SoundFont (sf2) file").
std::string check_soundfont(const std::string& path);

class Synth {
  public:
    // Opens FluidSynth with the SoundFont. Null with *error set (a line for the user) when the
    // file is missing, unreadable or no SoundFont, or FluidSynth cannot start. Any thread.
    static std::unique_ptr<Synth> open(const SynthOptions& options, std::string* error);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Plays one message from the next frame that render makes: note-on (velocity 0 or a
    // note-off kind ends the note), controller, program change. Other kinds are ignored.
    void play(const midi::ShortMessage& message);
    // Ends every sounding note on every channel (their release still sounds).
    void all_notes_off();
    // Renders the next frames, one per element of `left` and `right` (same size), as floats
    // from -1 to 1 (louder passages may pass 1; callers clip).
    void render(std::span<float> left, std::span<float> right);
    double sample_rate() const { return sample_rate_; }

  private:
    struct Fluid;
    Synth(std::unique_ptr<Fluid> fluid, double sample_rate);
    std::unique_ptr<Fluid> fluid_;
    double sample_rate_;
    bool chorus_on_ = false;
    // The channels that have their first program (see open).
    std::bitset<16> programs_given_;
};

} // namespace vyr::synth
