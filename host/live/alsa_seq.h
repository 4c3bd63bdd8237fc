// The host's ALSA sequencer client "vyr" and its ports midi_out and midi_in: outgoing events
// are scheduled on an ALSA queue at their times, incoming ones are stamped by that queue and
// reach every notein at the logical time they arrived.
//
// Threads. Sending happens under the host lock (the sequencer is opened non-blocking: a send
// never waits); a reader thread of its own hands incoming events to the scheduler thread
// through a lock-free queue.
#pragma once

#include "runtime.h"

#include <string>

namespace vyr::live {

// Opens the client (once per host) and its port midi_out as one of the host's MIDI outputs,
// connected to `peer` ("CLIENT:PORT", a number or a name) when not empty. Starts real-time
// running. Returns "" or the error text (no sequencer on this machine, no such port).
std::string open_alsa_midi_out(Host& host, const std::string& peer);
// The same for midi_in, connected from `peer` when given.
std::string open_alsa_midi_in(Host& host, const std::string& peer);

} // namespace vyr::live
