// The pianoroll under the pointer and the keys: hit-testing, the gestures of the mouse (move,
// resize, rubber band, velocity), the wheel (scrolling and zoom) and the key method.
#include "standard_boxes/box_look.h"
#include "standard_boxes/pianoroll.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <utility>

namespace vyr::boxes {
namespace {

// A click this close to a note (in pixels) still hits it.
constexpr double hit_slop = 2;
// The pointer this close to a note's start or end (in pixels) grabs that edge, on notes at
// least three times as wide.
constexpr double edge_pixels = 4;
// A band smaller than this (in pixels) is a click.
constexpr double band_threshold = 3;
// How far one wheel step zooms.
constexpr double zoom_step = 1.25;
// Arrow keys without a grid move by this many ms.
constexpr double nudge_ms = 10;

PianorollState& state(pianoroll* x) {
    return *x->st;
}

enum class Area { ruler, roll, lane };

// The ruler is tested first and wins where the two limits would overlap. The limits are half open:
// a point exactly at ruler_height is already below the ruler, and one exactly at the lane's top
// belongs to the lane.
Area area_at(pianoroll* x, vyr_pt pt) {
    if (pt.y < ruler_height) return Area::ruler;
    if (pt.y >= pianoroll_lane_top(x)) return Area::lane;
    return Area::roll;
}

// A null id means no note was hit. The gesture then stays none, so pianoroll_mousemove can read
// the gesture without looking at the id.
struct Hit {
    void* id = nullptr;
    Gesture gesture = Gesture::none;
};

// The editable note under a point: of the notes sounding there, the one that started last;
// near its edges the gesture resizes it.
Hit note_at(pianoroll* x, vyr_pt pt) {
    PianorollState& st = state(x);
    if (!st.list) return {};
    const double mpp = pianoroll_ms_per_pixel(x);
    const double t = pianoroll_time_at(x, pt.x);
    // The slop turned from pixels into ms: at 5 ms per pixel it is 10 ms, and the search runs from
    // t - 10 to t + 10.
    const double slop = hit_slop * mpp;
    const double start = t - slop, end = t + slop;
    // Pitch falls as y grows. With top_pitch 100 and 10 pixels per pitch, a point 25 pixels below
    // the ruler gives 97.5, which floors to row 97.
    const double pitch =
        std::floor(st.top_pitch - (pt.y - ruler_height) / pianoroll_pixels_per_pitch(x));
    if (pitch < 0 || pitch >= pianoroll_pitches) return {};
    // st.region is a scratch list shared with bar_at and select_under_band. It is emptied before
    // the query so that old ids are not walked, and again afterwards so that none stay behind.
    linklist_clear(st.region);
    st.calls.findregion(st.list, st.region, &start, &end, &pitch, &pitch);
    Hit best;
    double best_start = 0;
    EventValues best_v{};
    EventValues v{};
    const long n = linklist_getsize(st.region);
    for (long i = 0; i < n; ++i) {
        void* id = linklist_getindex(st.region, i);
        if (!pianoroll_copy_event(x, id, v) || !pianoroll_track_editable(x, v[EV_TRACK])) continue;
        // Notes shorter than the slop still need the pointer on their drawn width (2 pixels).
        const double drawn_end = v[EV_TIME] + std::max(v[EV_DUR], 2 * mpp);
        // A negative duration marks a note still sounding, which has no end to test against. At 5
        // ms per pixel, a note at 1000 lasting 3 ms counts as drawn to 1010, and the slop lets it
        // be hit up to 1020.
        if (v[EV_DUR] >= 0 && t > drawn_end + slop) continue;
        // With >=, the later of two notes with the same start in the list wins.
        if (!best.id || v[EV_TIME] >= best_start) {
            best.id = id;
            best_start = v[EV_TIME];
            best_v = v;
        }
    }
    linklist_clear(st.region);
    if (!best.id) return {};
    best.gesture = Gesture::move;
    const double width = best_v[EV_DUR] / mpp;
    // Twelve pixels is the least width that leaves a middle to grab: 4 pixels for the start, 4 for
    // the move, 4 for the end. Narrower notes and notes still sounding can only be moved. A point
    // in the slop just outside a wide note counts as its nearer edge.
    if (best_v[EV_DUR] >= 0 && width >= 3 * edge_pixels) {
        const double left = pianoroll_time_x(x, best_v[EV_TIME]);
        if (pt.x >= left + width - edge_pixels)
            best.gesture = Gesture::resize_end;
        else if (pt.x < left + edge_pixels)
            best.gesture = Gesture::resize_start;
    }
    return best;
}

// The note whose velocity bar is under x in the lane: the one starting nearest, the selected
// ones first.
void* bar_at(pianoroll* x, double px) {
    PianorollState& st = state(x);
    if (!st.list) return nullptr;
    const double mpp = pianoroll_ms_per_pixel(x);
    const double t = pianoroll_time_at(x, px);
    // Bars have no pitch, so the query spans the whole pitch range, three pixels to either side of
    // the pointer.
    const double start = t - 3 * mpp, end = t + 3 * mpp, low = 0, high = pianoroll_pitches - 1;
    linklist_clear(st.region);
    st.calls.findregion(st.list, st.region, &start, &end, &low, &high);
    void* best = nullptr;
    double best_distance = 0;
    bool best_selected = false;
    EventValues v{};
    const long n = linklist_getsize(st.region);
    for (long i = 0; i < n; ++i) {
        void* id = linklist_getindex(st.region, i);
        if (!pianoroll_copy_event(x, id, v) || !pianoroll_track_editable(x, v[EV_TRACK])) continue;
        const double distance = std::fabs(v[EV_TIME] - t);
        // Only the start counts, since the bar stands there: a long note that merely sounds across
        // the pointer is dropped.
        if (distance > 3 * mpp) continue;
        const bool selected = st.selection.count(id) != 0;
        // Selection outranks distance: a selected note 3 pixels away beats an unselected one 1
        // pixel away. Between equals, the first one found stays.
        if (!best || (selected && !best_selected) ||
            (selected == best_selected && distance < best_distance)) {
            best = id;
            best_distance = distance;
            best_selected = selected;
        }
    }
    linklist_clear(st.region);
    return best;
}

// Maps the lane's height, less 2 pixels at each end, to 1..127. With the lane's top at 200 and a
// box height of 254 the range is 202 to 252, so y = 227 gives half, 63.5, rounded to 64. A lane
// with no height left gives 127, and the result is never 0.
double velocity_at(pianoroll* x, double py) {
    const double top = pianoroll_lane_top(x) + 2, bottom = state(x).height - 2;
    const double share = bottom > top ? (bottom - py) / (bottom - top) : 1;
    return std::clamp(std::round(share * 127), 1.0, 127.0);
}

// Notifies with two floats, time then pitch. The time is held at 0 or more; the pitch goes out as
// computed.
void send_position(pianoroll* x, vyr_pt pt) {
    vyr_atom at[2];
    atom_setfloat(&at[0], std::max(0.0, pianoroll_time_at(x, pt.x)));
    atom_setfloat(&at[1], pianoroll_pitch_at(x, pt.y));
    object_notify(x, common_symbols_gettable()->s_pianoroll_position, at);
}

// Needs d.pt to be the point of release and st.list to be set; pianoroll_mouseup sees to both.
void select_under_band(pianoroll* x, const Drag& d) {
    PianorollState& st = state(x);
    const double x0 = std::min(d.grab_pt.x, d.pt.x), x1 = std::max(d.grab_pt.x, d.pt.x);
    const double y0 = std::min(d.grab_pt.y, d.pt.y), y1 = std::max(d.grab_pt.y, d.pt.y);
    const double start = pianoroll_time_at(x, x0), end = pianoroll_time_at(x, x1);
    // The lower edge of the band, with the larger y, gives the lower pitch, so the two are swapped
    // here.
    const double low = pianoroll_pitch_at(x, y1), high = pianoroll_pitch_at(x, y0);
    if (!d.additive) st.selection.clear();
    linklist_clear(st.region);
    st.calls.findregion(st.list, st.region, &start, &end, &low, &high);
    EventValues v{};
    const long n = linklist_getsize(st.region);
    for (long i = 0; i < n; ++i) {
        void* id = linklist_getindex(st.region, i);
        if (pianoroll_copy_event(x, id, v) && pianoroll_track_editable(x, v[EV_TRACK]))
            st.selection.insert(id);
    }
    linklist_clear(st.region);
    pianoroll_changed_selection(x);
}

// The selection takes the grabbed note's change of length (at its end or at its start).
void resize_selection(pianoroll* x, const Drag& d) {
    // The grabbed note's change is taken as a difference, so that each selected note changes by as
    // much rather than taking the same length. With no difference the function leaves before a
    // step is begun.
    const double change_start = d.time - d.original[EV_TIME];
    const double change_length = d.duration - d.original[EV_DUR];
    if (change_start == 0 && change_length == 0) return;
    // The ids and values are copied out first, so the loop does not depend on the selection while
    // it modifies notes.
    auto selected = pianoroll_selected(x);
    pianoroll_begin_step(x);
    for (auto& [id, v] : selected) {
        if (v[EV_DUR] < 0) continue; // still sounding: its end is not known
        EventValues changed = v;
        const double end = v[EV_TIME] + v[EV_DUR];
        // The start stays at least 1 ms before the note's old end: moved by +300, a note from 1000
        // to 1200 starts at 1199 and lasts 1 ms.
        changed[EV_TIME] = std::clamp(v[EV_TIME] + change_start, 0.0, std::max(0.0, end - 1));
        // Dragging the start keeps the end where it was, so the length follows from the clamped
        // start. Dragging the end changes the length alone, down to 1 ms.
        changed[EV_DUR] =
            std::max(1.0, d.gesture == Gesture::resize_start ? end - changed[EV_TIME]
                                                             : v[EV_DUR] + change_length);
        pianoroll_modify_note(x, id, changed);
    }
    pianoroll_end_step(x);
    pianoroll_changed_selection(x);
}

// The grabbed bar's velocity; with several notes selected, they all move by as much.
void set_velocities(pianoroll* x, const Drag& d) {
    PianorollState& st = state(x);
    const double change = d.velocity - d.original[EV_VEL];
    if (change == 0) return;
    pianoroll_begin_step(x);
    // The difference is applied to each note and clamped by itself: a change of +10 takes 100 to
    // 110 but 120 only to 127, so notes pushed against a limit lose their distance to the others.
    if (st.selection.count(d.id) && st.selection.size() > 1) {
        for (auto& [id, v] : pianoroll_selected(x)) {
            EventValues changed = v;
            changed[EV_VEL] = std::clamp(v[EV_VEL] + change, 1.0, 127.0);
            pianoroll_modify_note(x, id, changed);
        }
    } else {
        EventValues changed = d.original;
        changed[EV_VEL] = d.velocity;
        pianoroll_modify_note(x, d.id, changed);
    }
    pianoroll_end_step(x);
    pianoroll_changed_selection(x);
}

// Expects st.drag to be freshly reset, as pianoroll_mousedown does.
void start_on_note(pianoroll* x, vyr_pt pt, const Hit& hit) {
    PianorollState& st = state(x);
    // A press on one of several selected notes keeps them all, to drag them together.
    if (!st.selection.count(hit.id)) {
        pianoroll_select_only(x, hit.id);
        pianoroll_changed_selection(x);
    }
    Drag& d = st.drag;
    // If the event cannot be read the gesture is still none, so the drag and the release that
    // follow do nothing.
    if (!pianoroll_copy_event(x, hit.id, d.original)) return;
    d.gesture = hit.gesture;
    d.id = hit.id;
    d.grab_pt = d.pt = pt;
    // Where the pointer took hold. Drags work with the distance from here, so the note does not
    // jump to put its start under the pointer.
    d.grab_time = pianoroll_time_at(x, pt.x);
    d.grab_pitch = pianoroll_pitch_at(x, pt.y);
    // The working values start equal to the original ones, so a release without a drag comes out
    // as no change.
    d.time = d.original[EV_TIME];
    d.pitch = d.original[EV_PITCH];
    d.duration = d.original[EV_DUR];
}

void pianoroll_mousedown(pianoroll* x, vyr_object*, vyr_pt pt, long modifiers) {
    PianorollState& st = state(x);
    // Each press starts from no gesture and no empty click. The early returns below rely on this:
    // a press in the ruler starts no drag, and a double click in the ruler or the lane adds no
    // note.
    st.drag = {};
    st.click_on_empty = false;
    st.click_modifiers = modifiers;
    const Area area = area_at(x, pt);
    if (area == Area::ruler) return;
    if (area == Area::lane) {
        void* id = bar_at(x, pt.x);
        if (!id) return;
        if (!st.selection.count(id)) {
            pianoroll_select_only(x, id);
            pianoroll_changed_selection(x);
        }
        Drag& d = st.drag;
        if (!pianoroll_copy_event(x, id, d.original)) return;
        d.gesture = Gesture::velocity;
        d.id = id;
        // The press already takes the velocity at the pointer's height, so a plain click on a bar
        // changes the note when the button is released.
        d.velocity = velocity_at(x, pt.y);
        jbox_redraw(&x->b);
        return;
    }
    const Hit hit = note_at(x, pt);
    // Kept for pianoroll_dblclick, which is given neither a point nor modifiers.
    st.click_on_empty = !hit.id;
    st.click_time = std::max(0.0, pianoroll_time_at(x, pt.x));
    st.click_pitch = pianoroll_pitch_at(x, pt.y);
    const bool shift = modifiers & mod_shift;
    if (!hit.id) {
        if (!shift) pianoroll_clear_selection(x);
        st.drag.gesture = Gesture::band;
        st.drag.grab_pt = st.drag.pt = pt;
        st.drag.additive = shift;
        return;
    }
    if (shift) {
        // Toggles the note: erase returns 0 when it was not selected, and then it is inserted. No
        // gesture is set, so a press with Shift on a note never drags it.
        if (!st.selection.erase(hit.id)) st.selection.insert(hit.id);
        pianoroll_changed_selection(x);
        return;
    }
    start_on_note(x, pt, hit);
}

// Changes only st.drag and asks for a redraw; the notes themselves are modified in
// pianoroll_mouseup, so a drag can be dropped without undoing anything.
void pianoroll_mousedrag(pianoroll* x, vyr_object*, vyr_pt pt, long modifiers) {
    PianorollState& st = state(x);
    Drag& d = st.drag;
    // A velocity drag reports the position only while the pointer is over the roll, as time and
    // pitch mean nothing to it in the lane.
    if (area_at(x, pt) == Area::roll || d.gesture != Gesture::velocity) send_position(x, pt);
    d.pt = pt;
    // Of use to the move and resize gestures only, since start_on_note alone sets grab_time.
    const double dt = pianoroll_time_at(x, pt.x) - d.grab_time;
    const double start = d.original[EV_TIME], end = start + d.original[EV_DUR];
    const double shortest = x->grid > 0 && !(modifiers & mod_alt) ? x->grid : 1;
    switch (d.gesture) {
    case Gesture::none:
        return;
    case Gesture::move:
        // The new start is snapped, not the distance dragged, then rounded to whole ms and kept
        // from going below 0.
        d.time = std::max(0.0, std::round(pianoroll_snap(x, start + dt, modifiers)));
        d.pitch = std::clamp(d.original[EV_PITCH] + pianoroll_pitch_at(x, pt.y) - d.grab_pitch, 0.0,
                             pianoroll_pitches - 1);
        break;
    case Gesture::resize_end: {
        const double new_end = std::round(pianoroll_snap(x, end + dt, modifiers));
        // An end dragged to or before the start falls back to the shortest length: with a grid of
        // 250, a note starting at 1000 and pulled back to 900 lasts 250 ms; with Alt held it lasts
        // 1 ms.
        d.duration = new_end > start ? new_end - start : std::trunc(shortest);
        break;
    }
    case Gesture::resize_start:
        // The end stays fixed. It is a real end because note_at offers the resize gestures only on
        // notes with a known duration.
        d.time = std::clamp(std::round(pianoroll_snap(x, start + dt, modifiers)), 0.0,
                            std::max(0.0, end - 1));
        d.duration = end - d.time;
        break;
    case Gesture::velocity:
        d.velocity = velocity_at(x, pt.y);
        break;
    case Gesture::band:
        break;
    }
    jbox_redraw(&x->b);
}

void pianoroll_mouseup(pianoroll* x, vyr_object*, vyr_pt pt, long) {
    PianorollState& st = state(x);
    // The drag is taken out and reset before anything is applied, so each way out of here leaves
    // no gesture behind and the calls below find none in progress.
    const Drag d = std::exchange(st.drag, Drag{});
    // A band can be started without a list, since note_at then reports an empty place; this keeps
    // select_under_band from querying one.
    if (!st.list) return;
    switch (d.gesture) {
    case Gesture::none:
        return;
    case Gesture::move: {
        const double dt = d.time - d.original[EV_TIME], dp = d.pitch - d.original[EV_PITCH];
        if (dt == 0 && dp == 0) {
            // A click on one of several selected notes selects it alone.
            if (st.selection.size() > 1 && std::fabs(pt.x - d.grab_pt.x) < band_threshold &&
                std::fabs(pt.y - d.grab_pt.y) < band_threshold) {
                // Selecting alone waits for the release because the press had to keep the whole
                // selection for a possible drag. A release 3 pixels or more away that snapped back
                // to the old place leaves the selection as it is.
                pianoroll_select_only(x, d.id);
                pianoroll_changed_selection(x);
            }
            return;
        }
        // Passes differences, so the other selected notes move along with the grabbed one.
        pianoroll_move_selection(x, dt, dp);
        return;
    }
    case Gesture::resize_start:
    case Gesture::resize_end:
        resize_selection(x, d);
        return;
    case Gesture::velocity:
        set_velocities(x, d);
        return;
    case Gesture::band: {
        // The last drag may have ended elsewhere, so the band is closed at the point of release.
        Drag band = d;
        band.pt = pt;
        if (std::fabs(pt.x - d.grab_pt.x) < band_threshold &&
            std::fabs(pt.y - d.grab_pt.y) < band_threshold) {
            // Too small for a band: the selection stays as the press left it, and the redraw
            // removes any band already drawn.
            jbox_redraw(&x->b);
            return;
        }
        select_under_band(x, band);
        return;
    }
    }
}

// The pointer's shape, as the view shows it: sideways arrows over an edge that resizes.
void set_cursor(vyr_object* view, bool resize) {
    static vyr_symbol* const s_cursor = gensym("cursor");
    static vyr_symbol* const s_arrow = gensym("arrow");
    static vyr_symbol* const s_resize = gensym("resize_x");
    if (view) object_attr_setsym(view, s_cursor, resize ? s_resize : s_arrow);
}

// Reports the position over the whole box but looks for notes only in the roll; elsewhere the
// gesture is none and the cursor an arrow.
void pianoroll_mousemove(pianoroll* x, vyr_object* view, vyr_pt pt, long) {
    send_position(x, pt);
    const Gesture g = area_at(x, pt) == Area::roll ? note_at(x, pt).gesture : Gesture::none;
    set_cursor(view, g == Gesture::resize_start || g == Gesture::resize_end);
}

void pianoroll_mouseleave(pianoroll*, vyr_object* view, vyr_pt, long) {
    set_cursor(view, false);
}

// A double click on an empty place adds a note there.
void pianoroll_dblclick(pianoroll* x) {
    PianorollState& st = state(x);
    if (st.click_on_empty) pianoroll_add_at_click(x, st.click_modifiers);
    // Cleared so that one empty press adds at most one note.
    st.click_on_empty = false;
}

// The wheel scrolls; with Ctrl it zooms time around the pointer, with Ctrl+Shift pitch.
long pianoroll_mousewheel(pianoroll* x, vyr_object*, vyr_pt pt, long modifiers, double dx,
                          double dy) {
    PianorollState& st = state(x);
    if (modifiers & mod_command) {
        // A wheel step that is only sideways zooms too.
        const double steps = dy != 0 ? dy : dx;
        if (steps == 0) return 1;
        // Powers make steps cancel out: one step is a factor of 1.25, two are 1.5625, and one step
        // back is 0.8.
        pianoroll_zoom(x, (modifiers & mod_shift) != 0, std::pow(zoom_step, steps), pt);
        return 1;
    }
    // Tested after the zoom, which therefore works with lockscroll on. Returning 0 says the wheel
    // was not used here.
    if (x->lockscroll) return 0;
    // One wheel step scrolls 40 pixels sideways or three semitones.
    st.left_time -= dx * 40 * pianoroll_ms_per_pixel(x);
    st.top_pitch += dy * 3;
    pianoroll_update_extents(x, false);
    jbox_redraw(&x->b);
    return 1;
}

// Compares without regard to case; a null name counts as empty. The sizes are compared first
// because std::equal reads as many characters from word as n has. The casts are needed because
// std::tolower is undefined for negative char values.
bool named(const char* name, std::string_view word) {
    const std::string_view n(name ? name : "");
    return n.size() == word.size() &&
           std::equal(n.begin(), n.end(), word.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// Goes through the box's own message of that name, without arguments, so a key does what the
// message does.
void send_command(pianoroll* x, const char* message) {
    object_method_imp(x, gensym(message), nullptr, nullptr, nullptr, nullptr);
}

// long key(box, view, name, modifiers, text): non-zero when the box took the key.
long pianoroll_key(pianoroll* x, vyr_object*, const char* name, long modifiers, const char*) {
    PianorollState& st = state(x);
    if (!st.list) return 0;
    const bool shift = modifiers & mod_shift;
    // Handled before the test for an empty selection, so that undo and redo work with nothing
    // selected. Other combinations return 0 and are left to the caller.
    if (modifiers & mod_command) {
        if (named(name, "z")) {
            send_command(x, shift ? "redo" : "undo");
        } else if (named(name, "y")) {
            send_command(x, "redo");
        } else if (named(name, "q")) {
            send_command(x, "quantize");
        } else if (named(name, "d")) {
            send_command(x, "duplicate");
        } else {
            return 0;
        }
        return 1;
    }
    if (named(name, "Escape")) {
        // Drops a drag in progress: the release then finds no gesture and applies nothing.
        st.drag = {};
        pianoroll_clear_selection(x);
        return 1;
    }
    // With nothing selected, the delete and arrow keys are not taken.
    if (st.selection.empty()) return 0;
    if (named(name, "Delete") || named(name, "BackSpace")) {
        send_command(x, "clear");
        return 1;
    }
    // Alt sets the grid aside, as in a drag, and the step is then 10 ms.
    const double step = x->grid > 0 && !(modifiers & mod_alt) ? x->grid : nudge_ms;
    // Shift widens only the up and down steps, from 1 semitone to 12.
    const double octave = shift ? 12 : 1;
    if (named(name, "Left"))
        pianoroll_move_selection(x, -step, 0);
    else if (named(name, "Right"))
        pianoroll_move_selection(x, step, 0);
    else if (named(name, "Up"))
        pianoroll_move_selection(x, 0, octave);
    else if (named(name, "Down"))
        pianoroll_move_selection(x, 0, -octave);
    else
        return 0;
    return 1;
}

} // namespace

// Binds the handlers to their message names. No argument types are listed here, so a handler's
// parameters must be kept in step with what the sender of its message passes.
void pianoroll_add_mouse_methods(vyr_class* c) {
    class_addmethod(c, as_method(pianoroll_mousedown), "mousedown", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mousedrag), "mousedrag", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mouseup), "mouseup", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mousemove), "mousemove", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mouseleave), "mouseleave", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_mousewheel), "mousewheel", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_dblclick), "dblclick", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pianoroll_key), "key", VYR_A_CANT, 0);
}

} // namespace vyr::boxes
