// The host's standard boxes: "message", "number", "flonum", "panel" and "pianoroll".
// Main thread only.
#pragma once

#include <vyr/vyr.h>

namespace vyr::boxes {

// Registers the five classes in the box namespace. Runs once per process; later calls do
// nothing.
void register_standard_boxes();

void register_message_class();
void register_number_class();
void register_flonum_class();
void register_panel_class();
void register_pianoroll_class();

// Whether a box is a panel that fills all of its rectangle in one opaque colour (what lies
// under it there does not show).
bool panel_is_opaque(vyr_object* box);

// The typed-entry method of number boxes: vyr_err m(x, const char* text). The text is what the
// user typed (a number, or a note name where the box shows note names); the box takes it as a
// change made by the user. Non-zero when the box refuses the text.
inline constexpr const char* typed_entry_method = "typedentry";
using typed_entry_fn = vyr_err (*)(void* x, const char* text);

} // namespace vyr::boxes

namespace vyr {

// The "print" and "delay" boxes (print.cpp, delay.cpp). Once per process.
void print_register();
void delay_register();

} // namespace vyr
