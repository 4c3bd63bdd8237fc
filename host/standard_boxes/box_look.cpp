// Colour and font attributes, plain shapes, one line of text and MIDI note names for the
// host's standard boxes.
#include "standard_boxes/box_look.h"

#include "core/state.h"
#include "draw/graphics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace vyr::boxes {
namespace {

// The offset counts bytes from the start of the object, so x must be the object itself. Each
// setter casts the result to its own field type, which must match the field the attribute was
// registered over.
char* field_of(void* x, void* attr) {
    return static_cast<char*>(x) + static_cast<Attribute*>(attr)->offset;
}

// NaN and infinities become 0 before the clamp, because std::clamp would let NaN through: every
// comparison with it is false. So 1.5 gives 1, but infinity gives 0.
double unit(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

bool is_number(const vyr_atom& a) {
    return a.a_type == VYR_A_LONG || a.a_type == VYR_A_FLOAT;
}

// Three numbers make an opaque colour; anything short of three leaves the colour alone.
vyr_err set_color(void* x, void* attr, long argc, vyr_atom* argv) {
    if (argc < 3 || !argv) return VYR_ERR_GENERIC;
    // The numbers are checked before the first field is written, so a symbol among the first four
    // atoms leaves the whole colour as it was. Atoms after the fourth are not looked at.
    for (long i = 0; i < std::min(argc, 4L); ++i)
        if (!is_number(argv[i])) return VYR_ERR_GENERIC;
    auto* c = reinterpret_cast<vyr_rgba*>(field_of(x, attr));
    c->red = unit(atom_getfloat(&argv[0]));
    c->green = unit(atom_getfloat(&argv[1]));
    c->blue = unit(atom_getfloat(&argv[2]));
    // Three numbers also reset the alpha: a half transparent colour set again with "1 0 0" becomes
    // opaque.
    c->alpha = argc >= 4 ? unit(atom_getfloat(&argv[3])) : 1.0;
    return VYR_ERR_NONE;
}

struct FaceName {
    const char* name;
    FontFace face;
};
// The names have no blanks because set_fontface joins its words without one. The comparison there
// is exact, so capitals do not match.
constexpr FaceName face_names[] = {
    {"regular", FontFace::regular}, {"plain", FontFace::regular},          {"bold", FontFace::bold},
    {"italic", FontFace::italic},   {"bolditalic", FontFace::bold_italic},
};

vyr_err set_fontface(void* x, void* attr, long argc, vyr_atom* argv) {
    if (argc < 1 || !argv) return VYR_ERR_GENERIC;
    auto* field = reinterpret_cast<long*>(field_of(x, attr));
    // A number outside the range is moved to the nearest face instead of being refused: 7 is
    // stored as 3, -1 as 0. This keeps later casts of the field to FontFace within the enum.
    if (is_number(argv[0])) {
        *field = std::clamp<long>(static_cast<long>(atom_getlong(&argv[0])), 0, 3);
        return VYR_ERR_NONE;
    }
    // "bold italic" arrives as two words.
    std::string name;
    // The words are joined with nothing between them, so "bold" and "italic" match "bolditalic".
    // The loop ends at the first atom that is not a symbol, and what follows it is ignored.
    for (long i = 0; i < argc && argv[i].a_type == VYR_A_SYM; ++i)
        name += atom_getsym(&argv[i])->s_name;
    for (const auto& f : face_names)
        if (name == f.name) {
            *field = static_cast<long>(f.face);
            return VYR_ERR_NONE;
        }
    // Getting here means no name matched; the field still holds the face it had.
    object_error(x, "fontface: unknown face %s", name.c_str());
    return VYR_ERR_GENERIC;
}

vyr_err set_flag(void* x, void* attr, long argc, vyr_atom* argv) {
    // The field is a single char, and just that byte is written. Whatever nonzero integer arrives
    // is stored as 1, so readers can treat the field as a plain truth value.
    if (argc < 1 || !argv || !is_number(argv[0])) return VYR_ERR_GENERIC;
    *field_of(x, attr) = atom_getlong(&argv[0]) != 0 ? 1 : 0;
    return VYR_ERR_NONE;
}

// The attribute must already be on the class, so the callers run class_addattr first. The type
// given here is that of the default's text and may differ from the field's: add_flag_attr passes
// long for a char field. A null default_text leaves out the default but still sets "paint".
void add_default(vyr_class* c, const char* name, vyr_symbol* type, const char* default_text) {
    if (default_text) class_attr_addattr_parse(c, name, "default", type, 0, default_text);
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

void path_rect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // The radius is held to half the shorter side so that opposite corners cannot overlap. A 50 by
    // 22 box with radius 30 gets 11, which makes its short ends half circles.
    radius = std::isfinite(radius) ? std::clamp(radius, 0.0, std::min(w, h) / 2) : 0.0;
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // A new sub-path has no current point, so the first arc starts without a line leading to it.
    // Each later cairo_arc joins itself to the end of the one before, which draws the right,
    // bottom and left sides; closing the path draws the top. The order of the corners therefore
    // matters.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The drawing functions call this first, so a box squeezed to no width or height, or given a NaN,
// draws nothing and leaves the cairo context untouched.
bool drawable(double x, double y, double w, double h) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 &&
           h > 0;
}

// Indexed by semitones above C. Black keys are spelled as sharps only, so a note typed as "Db3" is
// shown as "C#3".
constexpr std::array<const char*, 12> sharp_names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                     "F#", "G",  "G#", "A",  "A#", "B"};

} // namespace

void add_color_attr(vyr_class* c, const char* name, long offset, const char* default_text) {
    // The field is described as four float64 values in a row, which is how vyr_rgba must be laid
    // out at this offset. Writes go through set_color, so the default text is subject to the same
    // clamping when it is applied that way.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, VYR_ATTR_FLAGS_NONE, nullptr,
                                           as_method(set_color), 0, offset));
    add_default(c, name, gensym("float64"), default_text);
}

void add_text_color_attr(vyr_class* c, long offset) {
    // The host's text colour is read once, when the class is set up, and written into the default
    // as text. A later change of the host colour does not alter this default.
    const vyr_rgba t = text_color();
    const std::string text_default = std::to_string(t.red) + " " + std::to_string(t.green) + " " +
                                     std::to_string(t.blue) + " " + std::to_string(t.alpha);
    add_color_attr(c, "color", offset, text_default.c_str());
}

void add_fontface_attr(vyr_class* c, long offset) {
    class_addattr(c, attr_offset_new("fontface", gensym("long"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     as_method(set_fontface), offset));
    add_default(c, "fontface", gensym("long"), "0");
}

void add_flag_attr(vyr_class* c, const char* name, long offset, const char* default_text) {
    class_addattr(c, attr_offset_new(name, gensym("char"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     as_method(set_flag), offset));
    add_default(c, name, gensym("long"), default_text);
}

void add_float_attr(vyr_class* c, const char* name, long offset, const char* default_text) {
    // With no setter of its own the attribute puts no range on its value, so users of the field
    // must cope with odd ones; path_rect does this for the corner radius.
    class_addattr(
        c, attr_offset_new(name, gensym("float64"), VYR_ATTR_FLAGS_NONE, nullptr, nullptr, offset));
    add_default(c, name, gensym("float64"), default_text);
}

void fill_rect(vyr_jgraphics* g, const vyr_rgba& color, double x, double y, double w, double h,
               double radius) {
    if (!g || color.alpha <= 0 || !drawable(x, y, w, h)) return;
    jgraphics_set_source_jrgba(g, &color);
    // A path left on the context by earlier drawing would be filled along with the rectangle, so
    // it is cleared first.
    cairo_new_path(g->cr);
    path_rect(g->cr, x, y, w, h, radius);
    cairo_fill(g->cr);
}

void fill_rect_gradient(vyr_jgraphics* g, const vyr_rgba& top, const vyr_rgba& bottom, double x,
                        double y, double w, double h, double radius) {
    // One visible end is enough to draw: a fade from opaque to fully transparent is still painted.
    if (!g || (top.alpha <= 0 && bottom.alpha <= 0) || !drawable(x, y, w, h)) return;
    // Both ends of the axis have the same x, so the colour changes with y alone, and rounded
    // corners do not disturb it.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(p, 0, unit(top.red), unit(top.green), unit(top.blue),
                                      unit(top.alpha));
    cairo_pattern_add_color_stop_rgba(p, 1, unit(bottom.red), unit(bottom.green), unit(bottom.blue),
                                      unit(bottom.alpha));
    cairo_set_source(g->cr, p);
    cairo_new_path(g->cr);
    path_rect(g->cr, x, y, w, h, radius);
    cairo_fill(g->cr);
    // The context holds its own reference to the pattern since cairo_set_source; this gives up the
    // one from its creation, which would otherwise leak.
    cairo_pattern_destroy(p);
}

void draw_text(vyr_jgraphics* g, std::string_view text, const vyr_rgba& color, FontFace face,
               double size, double x, double y, double w, double h, Align align) {
    if (!g || text.empty() || color.alpha <= 0 || !drawable(x, y, w, h)) return;
    // A string_view need not end in a zero byte, while the text calls below take C strings, hence
    // the copy.
    const std::string s(text);
    const bool bold = face == FontFace::bold || face == FontFace::bold_italic;
    const bool italic = face == FontFace::italic || face == FontFace::bold_italic;
    jgraphics_select_font_face(g, systemfontname(),
                               italic ? VYR_FONT_SLANT_ITALIC : VYR_FONT_SLANT_NORMAL,
                               bold ? VYR_FONT_WEIGHT_BOLD : VYR_FONT_WEIGHT_NORMAL);
    jgraphics_set_font_size(g, size);
    cairo_font_extents_t font;
    // The extents belong to the font selected at this moment, so face and size must be set before
    // measuring.
    cairo_font_extents(g->cr, &font);
    double width = 0;
    jgraphics_text_measure(g, s.c_str(), &width, nullptr);
    // The text is not shortened to fit. Centred text 60 wide in a band 50 wide starts 5 to the
    // left of x.
    const double left = align == Align::centre ? x + (w - width) / 2 : x;
    // Ascent and descent come from the font, not from the letters, so the baseline stays put when
    // the text changes. With h 22, ascent 10 and descent 3 it lies 4.5 + 10 = 14.5 below y.
    const double baseline = y + (h - (font.ascent + font.descent)) / 2 + font.ascent;
    jgraphics_set_source_jrgba(g, &color);
    jgraphics_move_to(g, left, baseline);
    jgraphics_show_text(g, s.c_str());
    cairo_new_path(g->cr);
}

vyr_rgba text_color() {
    vyr_rgba c{};
    jcolor_getcolor(gensym("text"), &c);
    return c;
}

std::string midi_note_name(long note) {
    // Division in C++ rounds toward zero, so negative notes are shifted by 11 to round down
    // instead. Note -1 gives octave -1 and pc 11, shown as "B-3"; plain division would give pc -1,
    // outside the name table. Note 60 gives 5 and 0, shown as "C3".
    const long octave = (note >= 0 ? note / 12 : (note - 11) / 12);
    const long pc = note - octave * 12;
    return std::string(sharp_names[static_cast<size_t>(pc)]) + std::to_string(octave - 2);
}

std::optional<long> midi_note_from_name(std::string_view text) {
    if (text.empty()) return std::nullopt;
    static constexpr int letter_pc[7] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g') return std::nullopt;
    long pc = letter_pc[letter - 'a'];
    size_t i = 1;
    // A "b" counts as a flat only when more text follows it. In "Bb3" the first letter is the note
    // and the second the flat. pc may leave 0 to 11 here: "Cb3" has pc -1 and ends as 59, the B
    // below.
    if (i < text.size() && text[i] == '#') {
        ++pc;
        ++i;
    } else if (i < text.size() && (text[i] == 'b' || text[i] == 'B') && i + 1 < text.size()) {
        --pc;
        ++i;
    }
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // One or two digits must remain, which refuses a bare "C" or "C-" and keeps the octave too
    // small to overflow.
    if (i == text.size() || text.size() - i > 2) return std::nullopt;
    long octave = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        octave = octave * 10 + (text[i] - '0');
    }
    if (negative) octave = -octave;
    // The inverse of midi_note_name: "C3" gives 5 * 12 + 0 = 60 and "Db-1" gives 12 + 1 = 13. The
    // result is not held to 0..127; "G9" gives 139.
    return (octave + 2) * 12 + pc;
}

} // namespace vyr::boxes
