// Registration of the host's MIDI boxes.
#include "midi/midi_boxes.h"

namespace vyr::midi {

void register_midi_boxes() {
    register_note_boxes();
    register_controller_boxes();
    register_makenote();
}

} // namespace vyr::midi
