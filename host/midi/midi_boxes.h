// The host's MIDI boxes: `noteout`, `notein`, `pgmout`, `ctlout` and `makenote`, which talk
// to the host's MIDI ports (midi_ports.h). Inlets and outlets are counted from 0 at the left.
#pragma once

namespace vyr::midi {

// Registers the five classes in the box namespace. Once per process (Host's constructor).
void register_midi_boxes();

void register_note_boxes();       // noteout, notein
void register_controller_boxes(); // pgmout, ctlout
void register_makenote();

} // namespace vyr::midi
