// The pianoroll's geometry: where times and pitches lie in the box, the extents it tells its
// listeners as attributes, zoom and the view that shows every note.
#include "standard_boxes/box_look.h"
#include "standard_boxes/pianoroll.h"

#include <algorithm>
#include <cmath>

namespace vyr::boxes {
namespace {

// Room after the last note, so that notes can be added past the end.
constexpr double tail_ms = 1000;
constexpr double min_zoom = 0.01, max_zoom = 50;
// What "zoomfit" leaves around the notes: a share of their length (at least a little time)
// and rows of pitches; and the tallest rows it makes.
constexpr double fit_margin_share = 0.05, fit_margin_ms = 50, fit_margin_rows = 2;
constexpr double fit_max_zoom_y = 3;

struct Words {
    vyr_symbol* data_domain = gensym("data_domain");
    vyr_symbol* visible_domain = gensym("visible_domain");
    vyr_symbol* data_range = gensym("data_range");
    vyr_symbol* visible_range = gensym("visible_range");
    vyr_symbol* offset_x = gensym("offset_x");
    vyr_symbol* offset_y = gensym("offset_y");
    vyr_symbol* zoom_x = gensym("zoom_x");
    vyr_symbol* zoom_y = gensym("zoom_y");
};
const Words& words() {
    static const Words w;
    return w;
}

// Sets a pair through the attribute interface when it changed (or always, when announcing);
// true when it was set.
bool set_pair(pianoroll* x, vyr_symbol* name, float* field, double a, double b, bool announce) {
    const float pair[2] = {static_cast<float>(a), static_cast<float>(b)};
    if (!announce && field[0] == pair[0] && field[1] == pair[1]) return false;
    object_attr_setfloat_array(x, name, 2, pair);
    return true;
}

double clamp_zoom(double zoom) {
    return std::clamp(zoom, min_zoom, max_zoom);
}

double lane_size(const pianoroll* x) {
    return std::min(lane_height, std::max(0.0, (x->st->height - ruler_height) / 3));
}

} // namespace

double pianoroll_ms_per_pixel(const pianoroll* x) {
    return 10.0 / x->zoom_x;
}

double pianoroll_pixels_per_pitch(const pianoroll* x) {
    return 8.0 * x->zoom_y;
}

double pianoroll_roll_height(const pianoroll* x) {
    return std::max(0.0, x->st->height - ruler_height - lane_size(x));
}

double pianoroll_lane_top(const pianoroll* x) {
    return ruler_height + pianoroll_roll_height(x);
}

double pianoroll_time_at(const pianoroll* x, double px) {
    return x->st->left_time + px * pianoroll_ms_per_pixel(x);
}

double pianoroll_time_x(const pianoroll* x, double time) {
    return (time - x->st->left_time) / pianoroll_ms_per_pixel(x);
}

double pianoroll_pitch_at(const pianoroll* x, double py) {
    const double p =
        std::floor(x->st->top_pitch - (py - ruler_height) / pianoroll_pixels_per_pitch(x));
    return std::clamp(p, 0.0, pianoroll_pitches - 1);
}

double pianoroll_pitch_y(const pianoroll* x, double pitch) {
    return ruler_height + (x->st->top_pitch - pitch - 1) * pianoroll_pixels_per_pitch(x);
}

bool pianoroll_sync_size(pianoroll* x) {
    vyr_rect r{};
    jbox_get_rect_for_view(&x->b.b_ob, nullptr, &r);
    PianorollState& st = *x->st;
    if (r.width == st.width && r.height == st.height) return false;
    st.width = r.width;
    st.height = r.height;
    return true;
}

void pianoroll_zoom(pianoroll* x, bool pitch, double factor, vyr_pt at) {
    PianorollState& st = *x->st;
    const Words& w = words();
    st.zoom_anchor = at;
    if (pitch)
        object_attr_setfloat(x, w.zoom_y, x->zoom_y * factor);
    else
        object_attr_setfloat(x, w.zoom_x, x->zoom_x * factor);
    st.zoom_anchor = {0, ruler_height};
}

void pianoroll_set_zoom(pianoroll* x, bool pitch, double zoom) {
    PianorollState& st = *x->st;
    // The time and the pitch under the anchor stay where they are.
    const vyr_pt a = st.zoom_anchor;
    if (pitch) {
        const double anchored = st.top_pitch - (a.y - ruler_height) / pianoroll_pixels_per_pitch(x);
        x->zoom_y = clamp_zoom(zoom);
        st.top_pitch = anchored + (a.y - ruler_height) / pianoroll_pixels_per_pitch(x);
    } else {
        const double anchored = pianoroll_time_at(x, a.x);
        x->zoom_x = clamp_zoom(zoom);
        st.left_time = anchored - a.x * pianoroll_ms_per_pixel(x);
    }
    pianoroll_update_extents(x, false);
    jbox_redraw(&x->b);
}

void pianoroll_zoomfit(pianoroll* x) {
    PianorollState& st = *x->st;
    if (!st.list) return;
    pianoroll_sync_size(x);
    const NoteBounds& b = pianoroll_note_bounds(x, true);
    EventValues first{};
    if (!b.any() || !pianoroll_copy_event(x, pianoroll_id_at(x, 0), first)) return;
    const double start = first[EV_TIME];
    const double span = std::max(b.end - start, 1.0);
    const double margin = std::max(span * fit_margin_share, fit_margin_ms);
    const double roll = pianoroll_roll_height(x);
    const double rows = b.high - b.low + 1 + 2 * fit_margin_rows;
    const Words& w = words();
    if (st.width > 0) object_attr_setfloat(x, w.zoom_x, 10.0 * st.width / (span + 2 * margin));
    if (roll > 0) {
        // Tall enough rows to show every pitch, not so tall that a single note fills the roll.
        const double fill = roll / (pianoroll_pitches * 8);
        object_attr_setfloat(x, w.zoom_y,
                             std::clamp(roll / (rows * 8), std::min(fill, fit_max_zoom_y),
                                        std::max(fill, fit_max_zoom_y)));
    }
    const double visible = roll / pianoroll_pixels_per_pitch(x);
    st.left_time = std::max(0.0, start - margin);
    st.top_pitch = (b.low + b.high + 1) / 2 + visible / 2;
    pianoroll_update_extents(x, false);
    jbox_redraw(&x->b);
}

void pianoroll_update_extents(pianoroll* x, bool announce_all) {
    PianorollState& st = *x->st;
    if (st.updating_extents) return;
    st.updating_extents = true;
    const Words& w = words();
    const double visible_time = st.width * pianoroll_ms_per_pixel(x);
    const double visible_pitches =
        std::min(pianoroll_pitches, pianoroll_roll_height(x) / pianoroll_pixels_per_pitch(x));
    const double data_time = std::max(visible_time, pianoroll_note_bounds(x).end + tail_ms);
    // Keep the view inside the data.
    st.left_time = std::clamp(st.left_time, 0.0, std::max(0.0, data_time - visible_time));
    st.top_pitch = std::clamp(st.top_pitch, visible_pitches, pianoroll_pitches);

    // Listeners may answer the new extents by scrolling (a scroll bar that follows its new
    // thumb size): the view stays where it was, and the offsets that say so come last.
    const double left = st.left_time, top = st.top_pitch;
    bool changed =
        set_pair(x, w.visible_domain, x->visible_domain, left, visible_time, announce_all);
    changed |= set_pair(x, w.data_range, x->data_range, 0, pianoroll_pitches, announce_all);
    changed |= set_pair(x, w.visible_range, x->visible_range, top - visible_pitches,
                        visible_pitches, announce_all);
    // Listeners read all four when "data_domain" changes (the window sizes its scroll bars'
    // thumbs then), so it is set again whenever any of them changed.
    changed |= set_pair(x, w.data_domain, x->data_domain, 0, data_time, announce_all || changed);
    st.left_time = left;
    st.top_pitch = top;

    const double ox = data_time > 0 ? left / data_time * 100.0 : 0.0;
    const double oy = (pianoroll_pitches - top) / pianoroll_pitches * 100.0;
    if (announce_all || changed || std::fabs(ox - x->offset_x) > 1e-9)
        object_attr_setfloat(x, w.offset_x, ox);
    if (announce_all || changed || std::fabs(oy - x->offset_y) > 1e-9)
        object_attr_setfloat(x, w.offset_y, oy);
    // The setters turned the offsets back into edges; keep the exact ones.
    st.left_time = left;
    st.top_pitch = top;
    st.updating_extents = false;
}

} // namespace vyr::boxes
