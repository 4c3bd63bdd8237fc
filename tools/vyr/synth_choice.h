// The built-in synth as the command line chose it (--soundfont), for every command that opens
// one (--render, --audio).
#pragma once

#include "synth/synth.h"

namespace vyr::tool {

// The options of a synth opened now: the SoundFont chosen, else Debian's default. Throws
// Failure when the default is not there.
synth::SynthOptions synth_options();

} // namespace vyr::tool
