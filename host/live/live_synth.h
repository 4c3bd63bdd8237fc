// The built-in synth heard live: an audio driver (FluidSynth's, for JACK, ALSA or
// PulseAudio) renders it on its own thread, and the host's MIDI messages reach that thread
// through a lock-free queue with their times, each played at its frame. The audio thread
// never waits and never runs module code.
#pragma once

#include "runtime.h"
#include "synth/synth.h"

#include <string>

namespace vyr::live {

// The drivers that --audio takes.
bool is_audio_driver(const std::string& name);

// Opens the synth with `options` (its samples loaded at once, so that the audio thread never
// reads a file) and the driver `driver` ("jack", "alsa", "pulseaudio"), and adds it to the
// host's MIDI outputs. Starts real-time running. Returns "" or the error text. Main thread,
// under the host lock.
std::string open_live_synth(Host& host, const std::string& driver, synth::SynthOptions options);

} // namespace vyr::live
