// The scrollbar box: a horizontal or vertical bar whose thumb stands for a window onto a range.
// `value` is the thumb's centre in range units, `percentage` how much of the range it covers.
#pragma once

#include <cstdint>
#include <vyr/vyr.h>

struct scrollbar_box {
    vyr_box header;
    void* outlet;
    int8_t orientation; // 0 horizontal, anything else vertical
    float value;
    float percentage;
    float range[2];  // low end, high end
    int8_t hover;    // a scrollbar_zone
    uint8_t ready;   // construction complete
    uint8_t sending; // an output is under way
    vyr_rgba bgcolor, guttercolor, guttercolorh, bodycolor, bodycolorh, bordercolor, bordercolorh,
        arrowcolorh;
};

// Where the pointer is along the bar; the numbers are the values `hover` holds.
enum class scrollbar_zone : int8_t { outside = 0, track = 1, end_arrow = 2, start_arrow = 3 };

// Registers the scrollbar class in the "box" namespace (called once by ext_main).
void scrollbar_register_class();

// The symbols the box sends and compares, taken from the host's common symbols.
struct scrollbar_symbols {
    vyr_symbol* list;
    vyr_symbol* modified;      // the value-changed notification
    vyr_symbol* attr_modified; // the attribute-change notification
    vyr_symbol* value;
    vyr_symbol* percentage;
    vyr_symbol* orientation;
    vyr_symbol* patching_rect;
    vyr_symbol* getname;
};
extern scrollbar_symbols g_scrollbar_symbols;

// --- the value model (scrollbar_value.cpp) ---

// The value that `f` becomes when it is kept inside the range by the thumb's size.
float scrollbar_value_rule(const scrollbar_box* x, double f);
// Sends the value-changed notification and the "list" of value and percentage; skipped while
// an output is already under way.
void scrollbar_output(scrollbar_box* x);
// What every change by the user ends in: the value rule, the attribute `value`, the output.
void scrollbar_user_change(scrollbar_box* x, double v);

// --- geometry shared by the drawing and the pointer (scrollbar_geometry.cpp) ---

// Length of the arrows at both ends, in pixels.
constexpr double scrollbar_arrow_length = 18;

struct scrollbar_axis {
    double length; // L: the box's length along the axis
    double across; // S: its size across
};
scrollbar_axis scrollbar_axis_of(const scrollbar_box* x, const vyr_rect& r);
// Coordinate of a box-local point along the axis.
double scrollbar_along(const scrollbar_box* x, vyr_pt pt);
// T: the length of the track between the arrows (0 or less for a bar shorter than 36 pixels).
double scrollbar_track_length(double length);
// hi - lo in single precision.
float scrollbar_span(const scrollbar_box* x);
scrollbar_zone scrollbar_zone_at(double pos, double length);

// --- drawing (scrollbar_paint.cpp) and interaction (scrollbar_mouse.cpp, scrollbar_notify.cpp)

void scrollbar_paint(scrollbar_box* x, vyr_object* view);
void scrollbar_mousedown(scrollbar_box* x, vyr_object* view, vyr_pt pt, long modifiers);
void scrollbar_mousedrag(scrollbar_box* x, vyr_object* view, vyr_pt pt, long modifiers);
void scrollbar_mouseup(scrollbar_box* x, vyr_object* view, vyr_pt pt, long modifiers);
void scrollbar_mouseenter(scrollbar_box* x, vyr_object* view, vyr_pt pt, long modifiers);
void scrollbar_mousemove(scrollbar_box* x, vyr_object* view, vyr_pt pt, long modifiers);
void scrollbar_mouseleave(scrollbar_box* x, vyr_object* view, vyr_pt pt, long modifiers);
long scrollbar_mousewheel(scrollbar_box* x, vyr_object* view, vyr_pt pt, long modifiers, double dx,
                          double dy);
vyr_err scrollbar_notify(scrollbar_box* x, vyr_symbol* s, vyr_symbol* msg, void* sender,
                         void* data);
