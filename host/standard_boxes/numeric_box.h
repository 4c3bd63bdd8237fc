// What "number" (integers) and "flonum" (floats) share: the record, the value with its
// limits, output, the value query, typing, dragging and drawing. Main thread only.
#pragma once

#include <vyr/vyr.h>

#include <string>

namespace vyr::boxes {

struct numeric_box;

// How one of the two classes differs from the other.
struct NumericKind {
    bool integer;
    // The text the box shows for its value.
    std::string (*text)(const numeric_box* x);
    // How much the value moves for each pixel the pointer is dragged up.
    double drag_step;
};

struct numeric_box {
    vyr_box b;
    void* outlet;
    const NumericKind* kind;
    double value;
    double minimum;
    double maximum;
    char has_minimum;
    char has_maximum;
    long format; // 5 shows MIDI note names; anything else decimal numbers
    vyr_rgba bgcolor;
    vyr_rgba tricolor;
    vyr_rgba color; // of the text
    long fontface;
    double fontsize;
    char ignoreclick;
    char sending;
    char dragging;
    double drag_value;
    double drag_y;
};

// The format that shows MIDI note names.
inline constexpr long format_midi_note = 5;

// Makes and registers a class of numeric boxes under `name` in the box namespace.
vyr_class* make_numeric_class(const char* name, const NumericKind* kind);

} // namespace vyr::boxes
