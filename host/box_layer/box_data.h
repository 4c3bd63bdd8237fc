// What the host keeps for each box: its rectangle, its flags, whether it is ready, and how often
// it asked to be painted again. Made by jbox_new, kept as an object extension, gone with the box.
// Also the host's box-side services for the vyr command and the tests: mouse events and
// snapshots. Main thread only.
#pragma once

#include "../runtime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyr::box {

struct BoxData : Extension {
    vyr_box* box = nullptr;
    long flags = 0;
    vyr_rect rect{};
    bool ready = false;
    uint64_t redraws = 0;
};

// The box data of x, or null when x is not a box made with jbox_new.
BoxData* box_data(void* x);

// The view that the host paints a box in and delivers its mouse events for: the first view of
// its patcher when the patcher's window is open, else the patcher (a headless stand-in).
vyr_object* box_view(vyr_object* box);

// Creates a box in the patcher from "@vyrclass CLASS @id ID @attr values..." (the work of
// newobject_sprintf). Returns the box or null after a console error.
vyr_object* newobject_from_text(vyr_object* patcher, const std::string& text);

// How many times the box asked to be painted again (jbox_redraw) since it was made.
uint64_t redraw_count(void* box);
// How many redraws all boxes asked for since the process began (any thread may read it): a
// window shown on screen paints again when it moved.
uint64_t redraw_requests();

// ---------------------------------------------------------------------------------------------
// Places in the patching layout

// Where x stands in its patcher: a painting box's rectangle, else the place the host keeps for
// it; nothing when it has none.
std::optional<vyr_rect> place_of(vyr_object* x);
// Moves x (a painting box's rectangle, else its kept place); sizes below 1 become 1.
void set_place(vyr_object* x, const vyr_rect& r);
// Gives x a place at the left below every other box of the patcher; an object without a
// painting box gets the size of its text.
void place_below_others(vyr_object* patcher, vyr_object* x);
// Takes "@patching_rect X Y [W H]" out of a box's arguments; its rectangle when it had at least
// X and Y (a missing size is 0).
std::optional<vyr_rect> take_patching_rect(std::vector<vyr_atom>& args);
// What an object without a painting box shows: its class and creation arguments.
std::string box_text(vyr_object* x);
double box_text_width(const std::string& text);
// The width of the box that shows x's text.
double text_box_width(vyr_object* x);
inline constexpr double box_font_size = 11;
inline constexpr double text_box_height = 22;

// ---------------------------------------------------------------------------------------------
// Mouse

// What the pointer does, for boxes and for windows alike. A box is told every kind but
// dblclick (a window makes a double click of a press, a release and the box's "dblclick"); a
// window is told every kind but enter and leave (it finds those from the pointer's moves).
enum class MouseKind { down, drag, up, enter, move, leave, wheel, dblclick };
// The kind a word names ("down", "drag", "up", "enter", "move", "leave", "wheel",
// "dblclick"), or none.
std::optional<MouseKind> mouse_kind_named(std::string_view word);

// One mouse event as the host delivers it to a box: `pt` box-local, `modifiers` the key bits
// (Shift is 2), dx and dy the wheel's increments. A box without a handler for the event
// ignores it. Returns "" or the error text (dblclick is a window's).
std::string deliver_mouse(vyr_object* box, MouseKind kind, vyr_pt pt, long modifiers, double dx = 0,
                          double dy = 0);

// Calls the box's handler of a pointer event, `handler` ("mousedown", "mousedrag", "mouseup",
// "mouseenter", "mousemove", "mouseleave" or "mousewheel"), with `view` and `pt` box-local;
// dx and dy go to "mousewheel" only. A box without that handler ignores the event.
void call_mouse_handler(vyr_object* box, vyr_object* view, const char* handler, vyr_pt pt,
                        long modifiers, double dx = 0, double dy = 0);

// ---------------------------------------------------------------------------------------------
// Snapshots (PNG files)

// Paints the box alone, at its size, on an opaque white background. Returns "" or the error.
std::string snapshot_box(vyr_object* box, const std::string& path);
// Paints every box of the patcher at its place, the first made in front. Returns "" or the
// error.
std::string snapshot_patcher(vyr_object* patcher, const std::string& path);

} // namespace vyr::box
