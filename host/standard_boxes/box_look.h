// What the host's standard boxes share in how they look: colour and font attributes, plain
// shapes and one line of text, and the names of MIDI notes that number boxes show.
// Main thread only.
#pragma once

#include "core/state.h"

#include <vyr/vyr.h>

#include <optional>
#include <string>
#include <string_view>

namespace vyr::boxes {

// Font faces as the "fontface" attribute stores them.
enum class FontFace : long { regular = 0, bold = 1, italic = 2, bold_italic = 3 };

// Adds a colour attribute over a vyr_rgba field at `offset`. It takes three numbers (opaque)
// or four, each clamped to 0..1; `default_text` is its default ("0.5 0.5 0.5 1.").
void add_color_attr(vyr_class* c, const char* name, long offset, const char* default_text);
// Adds "color", the colour of a box's text, over a vyr_rgba field; its default is the host's
// text colour.
void add_text_color_attr(vyr_class* c, long offset);
// Adds "fontface" over a long field: a number 0 to 3 or a name ("regular", "bold", "italic",
// "bold italic", "bolditalic").
void add_fontface_attr(vyr_class* c, long offset);
// Adds a char attribute that is 0 or 1 ("ignoreclick").
void add_flag_attr(vyr_class* c, const char* name, long offset, const char* default_text);
// Adds a float64 attribute with a default.
void add_float_attr(vyr_class* c, const char* name, long offset, const char* default_text);

// A rectangle filled with a colour, with rounded corners of `radius` (0 for square ones).
void fill_rect(vyr_jgraphics* g, const vyr_rgba& color, double x, double y, double w, double h,
               double radius = 0);
// The same filled from `top` at its top edge to `bottom` at its bottom edge.
void fill_rect_gradient(vyr_jgraphics* g, const vyr_rgba& top, const vyr_rgba& bottom, double x,
                        double y, double w, double h, double radius = 0);

enum class Align { left, centre };
// One line of text in the system font, vertically centred in a band of height h starting at y.
void draw_text(vyr_jgraphics* g, std::string_view text, const vyr_rgba& color, FontFace face,
               double size, double x, double y, double w, double h, Align align);

// The default colour of text in the host's boxes.
vyr_rgba text_color();

// MIDI note names with middle C (60) as "C3": 61 is "C#3", 0 is "C-2".
std::string midi_note_name(long note);
// The note of a name such as "C3", "c#3", "Db-1"; nothing when the text is not a note name.
std::optional<long> midi_note_from_name(std::string_view text);

} // namespace vyr::boxes
