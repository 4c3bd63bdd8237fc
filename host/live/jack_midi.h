// The host's JACK client "vyr" and its MIDI ports: midi_out, a MIDI output of the host whose
// events leave at their exact frame inside the period, and midi_in, whose notes reach every
// notein with the time of the frame they arrived at.
//
// Threads. JACK's process callback (its audio thread) never takes the host lock and never
// runs module code: outgoing events reach it through a lock-free queue with their frame, and
// what it receives goes to the scheduler thread the same way, which delivers it under the
// host lock. Opening, connecting and closing happen on the main thread under the host lock.
#pragma once

#include "runtime.h"

#include <string>

namespace vyr::live {

// Opens the client (once per host) and its port midi_out as one of the host's MIDI outputs,
// connected to the JACK port `peer` when it is not empty. The server is the one JACK's own
// rules choose (JACK_DEFAULT_SERVER). Starts real-time running. Returns "" or the error
// text (no server, no such port); nothing is left open after an error.
std::string open_jack_midi_out(Host& host, const std::string& peer);
// The same for midi_in, connected from `peer` when given.
std::string open_jack_midi_in(Host& host, const std::string& peer);

} // namespace vyr::live
