// "number": an integer box. With format 5 it shows its value as a MIDI note name.
#include "standard_boxes/box_look.h"
#include "standard_boxes/numeric_box.h"
#include "standard_boxes/standard_boxes.h"

#include <cstdio>

namespace vyr::boxes {
namespace {

std::string number_text(const numeric_box* x) {
    const long n = static_cast<long>(x->value);
    if (x->format == format_midi_note) return midi_note_name(n);
    return std::to_string(n);
}

constexpr NumericKind number_kind{true, number_text, 1.0};

} // namespace

void register_number_class() {
    make_numeric_class("number", &number_kind);
}

} // namespace vyr::boxes
