// The pianoroll's geometry, its extents as attributes, and its painting.
#include "boxes/box_look.h"
#include "boxes/pianoroll.h"

#include "draw/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vyr::boxes {
namespace {

// Room after the last note, so that notes can be added past the end.
constexpr double tail_ms = 1000;

// Maps time and pitch to pixels, publishes the visible and total extents as attributes, and paints
// the grid, the notes and the ghost of a drag. The upper left corner of the view is left_time (in
// ms) and top_pitch; with the zooms and the view size these fix where everything lands.
// pianoroll_update_extents clamps that corner and sends it out through attribute setters, while
// pianoroll_paint refreshes the stored size first and then only reads the corner.
struct Words {
    vyr_symbol* data_domain = gensym("data_domain");
    vyr_symbol* visible_domain = gensym("visible_domain");
    vyr_symbol* data_range = gensym("data_range");
    vyr_symbol* visible_range = gensym("visible_range");
    vyr_symbol* offset_x = gensym("offset_x");
    vyr_symbol* offset_y = gensym("offset_y");
};
// Built on the first call, so the gensym calls run then and not during static initialization.
const Words& words() {
    static const Words w;
    return w;
}

// Entry 0 belongs to track 1. If pianoroll_tracks grew past the rows given here, the extra entries
// would be zero-filled, alpha included.
constexpr vyr_rgba track_colors[pianoroll_tracks] = {
    {0.6, 0, 0, 0.8},     {0, 0.6, 0, 0.8},     {0, 0, 0.6, 0.8},     {0.6, 0.6, 0, 0.8},
    {0.6, 0, 0.6, 0.8},   {0, 0.6, 0.6, 0.8},   {0.8, 0.4, 0.1, 0.8}, {0.8, 0.1, 0.4, 0.8},
    {0.4, 0.8, 0.1, 0.8}, {0.4, 0.1, 0.8, 0.8}, {0.1, 0.8, 0.4, 0.8}, {0.1, 0.4, 0.8, 0.8},
    {0.9, 0, 0, 0.8},     {0, 0.9, 0, 0.8},     {0, 0, 0.9, 0.8},     {0.9, 0.9, 0, 0.8},
    {0.9, 0, 0.9, 0.8},   {0, 0.9, 0.9, 0.8},   {1.0, 0.7, 0, 0.8},   {0.7, 0.5, 0.3, 0.8},
    {0.7, 0.3, 0.5, 0.8}, {0.5, 0.7, 0.3, 0.8}, {0.5, 0.3, 0.7, 0.8}, {0.3, 0.7, 0.5, 0.8},
    {0.3, 0.5, 0.7, 0.8}, {0.3, 0, 0, 0.8},     {0, 0.3, 0, 0.8},     {0, 0, 0.3, 0.8},
    {0.3, 0.3, 0, 0.8},   {0.3, 0, 0.3, 0.8},   {0, 0.3, 0.3, 0.8},   {0.2, 0.2, 0.2, 0.8},
};
constexpr vyr_rgba other_track_color = {0.45, 0.45, 0.45, 0.8};

bool black_key(long pitch) {
    // C++ % keeps the sign, so a pitch of -1 gives -1, and adding 12 before the second % turns it
    // into 11.
    const long pc = ((pitch % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// Sets a pair through the attribute interface when it changed (or always, when announcing);
// true when it was set.
bool set_pair(pianoroll* x, vyr_symbol* name, float* field, double a, double b, bool announce) {
    // Narrowed before comparing, because the fields hold floats: a double such as 0.1 would differ
    // from its stored float every time and be announced again.
    const float pair[2] = {static_cast<float>(a), static_cast<float>(b)};
    if (!announce && field[0] == pair[0] && field[1] == pair[1]) return false;
    object_attr_setfloat_array(x, name, 2, pair);
    return true;
}

void stroke_line(vyr_jgraphics* g, double x0, double y0, double x1, double y1) {
    jgraphics_move_to(g, x0, y0);
    jgraphics_line_to(g, x1, y1);
    jgraphics_stroke(g);
}

// The grid: a shaded row for each black key, a line under each C with its name, and time lines
// at the finest of 100 ms, 1 s, 10 s, 1 min that leaves them 12 pixels apart (seconds stronger).
void paint_grid(pianoroll* x, vyr_jgraphics* g, double w, double h) {
    const PianorollState& st = *x->st;
    const double pp = pianoroll_pixels_per_pitch(x);
    const long top = static_cast<long>(std::ceil(st.top_pitch));
    const long bottom = static_cast<long>(std::floor(st.top_pitch - h / pp));
    for (long p = std::max(0L, bottom); p <= std::min(127L, top); ++p) {
        // top_pitch is the upper edge of the view and pitch p fills p to p + 1. With top_pitch 72
        // and 8 pixels per pitch, pitch 71 starts at y 0 and pitch 69 at 16.
        const double y = (st.top_pitch - p - 1) * pp;
        if (black_key(p)) fill_rect(g, {0.88, 0.89, 0.91, 1}, 0, y, w, pp);
        if (p % 12 == 0) {
            jgraphics_set_source_rgba(g, 0.65, 0.66, 0.7, 1);
            stroke_line(g, 0, std::round(y + pp) - 0.5, w, std::round(y + pp) - 0.5);
            if (pp >= 5)
                draw_text(g, midi_note_name(p), {0.4, 0.4, 0.45, 1}, FontFace::regular,
                          std::min(9.0, pp + 3), 2, y + pp - 11, 40, 11, Align::left);
        }
    }
    const double mpp = pianoroll_ms_per_pixel(x);
    // At 10 ms per pixel, 100 ms would be 10 pixels, too close, so the step becomes 1000 ms, 100
    // pixels apart. When no step reaches 12 pixels, the last one, a minute, stays.
    double step = 100;
    for (double s : {100.0, 1000.0, 10000.0, 60000.0}) {
        step = s;
        if (s / mpp >= 12) break;
    }
    // The first multiple of step at or after the left edge: 2300 with a step of 1000 starts at
    // 3000.
    const double first = std::ceil(st.left_time / step) * step;
    for (double t = first; t <= st.left_time + w * mpp; t += step) {
        // Exact comparison works because t stays a whole multiple of a whole step. A 100 ms grid
        // is strong at each second, a 1 s grid at each 10 s.
        const bool strong = std::fmod(t, std::max(1000.0, step * 10)) == 0;
        if (strong)
            jgraphics_set_source_rgba(g, 0.6, 0.6, 0.65, 1);
        else
            jgraphics_set_source_rgba(g, 0.82, 0.82, 0.86, 1);
        // The half pixel centres a one-pixel line on a pixel column instead of smearing it over
        // two.
        const double px = std::round((t - st.left_time) / mpp) + 0.5;
        stroke_line(g, px, 0, px, h);
    }
}

void paint_note(pianoroll* x, vyr_jgraphics* g, const EventValues& v, bool selected, bool ghost,
                double w) {
    const PianorollState& st = *x->st;
    const double mpp = pianoroll_ms_per_pixel(x);
    const double pp = pianoroll_pixels_per_pitch(x);
    const double left = (v[EV_TIME] - st.left_time) / mpp;
    // A note still sounding (its end unknown) reaches the right edge.
    const double length = v[EV_DUR] < 0 ? w - left : v[EV_DUR] / mpp;
    // Keeps very short notes visible, and also covers a sounding note that starts past the right
    // edge, where w - left is negative.
    const double nw = std::max(2.0, length);
    // A fractional pitch is drawn in the row of the whole pitch below it: 60.5 lies in row 60.
    const double y = (st.top_pitch - std::floor(v[EV_PITCH]) - 1) * pp;
    vyr_rgba c = pianoroll_track_color(v[EV_TRACK]);
    if (ghost) c.alpha = 0.35;
    fill_rect(g, c, left, y, nw, pp);
    if (selected || ghost) {
        jgraphics_set_line_width(g, 2);
        jgraphics_set_source_rgba(g, 1, 0.55, 0, 1);
    } else {
        jgraphics_set_line_width(g, 1);
        jgraphics_set_source_rgba(g, c.red * 0.5, c.green * 0.5, c.blue * 0.5, 1);
    }
    // Inset by half a pixel and one pixel smaller, so a one-pixel outline stays within the filled
    // bar.
    jgraphics_rectangle(g, left + 0.5, y + 0.5, std::max(1.0, nw - 1), std::max(1.0, pp - 1));
    jgraphics_stroke(g);
    // The width outlives this call, and the border that pianoroll_paint strokes last sets none of
    // its own.
    jgraphics_set_line_width(g, 1);
}

} // namespace

// Tracks outside 1 to pianoroll_tracks have no flag and count as visible; the range tests must
// come before the array access.
bool pianoroll_track_visible(const pianoroll* x, double track) {
    const long t = static_cast<long>(track);
    return t < 1 || t > pianoroll_tracks || x->track_visible[t - 1];
}

const vyr_rgba& pianoroll_track_color(double track) {
    const long t = static_cast<long>(track);
    return t >= 1 && t <= pianoroll_tracks ? track_colors[t - 1] : other_track_color;
}

// Zoom 1 means 10 ms per pixel and zoom 2 means 5. zoom_x must not be zero.
double pianoroll_ms_per_pixel(const pianoroll* x) {
    return 10.0 / x->zoom_x;
}

double pianoroll_pixels_per_pitch(const pianoroll* x) {
    return 8.0 * x->zoom_y;
}

// The inverse of the placement in paint_note: with left_time 2000 and zoom 1, pixel 50 is 2500 ms.
// The result is not clamped.
double pianoroll_time_at(const pianoroll* x, double px) {
    return x->st->left_time + px * pianoroll_ms_per_pixel(x);
}

// With top_pitch 72 and zoom 1, y 20 gives 69.5 and so pitch 69. Points above or below the
// keyboard give the nearest end pitch.
double pianoroll_pitch_at(const pianoroll* x, double py) {
    const double p = std::floor(x->st->top_pitch - py / pianoroll_pixels_per_pitch(x));
    return std::clamp(p, 0.0, pianoroll_pitches - 1);
}

// Stores the new size as it reports the change, so a second call without a resize returns false.
bool pianoroll_sync_size(pianoroll* x) {
    vyr_rect r{};
    jbox_get_rect_for_view(&x->b.b_ob, nullptr, &r);
    PianorollState& st = *x->st;
    if (r.width == st.width && r.height == st.height) return false;
    st.width = r.width;
    st.height = r.height;
    return true;
}

void pianoroll_update_extents(pianoroll* x, bool announce_all) {
    PianorollState& st = *x->st;
    // The setters below can lead back here through listeners; such a nested call returns at once.
    if (st.updating_extents) return;
    st.updating_extents = true;
    const Words& w = words();
    const double visible_time = st.width * pianoroll_ms_per_pixel(x);
    const double visible_pitches =
        std::min(pianoroll_pitches, st.height / pianoroll_pixels_per_pitch(x));
    // Never shorter than the view: with 5000 ms visible and the last note ending at 3000, the data
    // spans 5000 and left_time can only be 0.
    const double data_time = std::max(visible_time, pianoroll_note_bounds(x).end + tail_ms);
    // Keep the view inside the data.
    st.left_time = std::clamp(st.left_time, 0.0, std::max(0.0, data_time - visible_time));
    // The lower bound keeps the bottom edge at pitch 0 or above: with 50 pitches visible,
    // top_pitch is at least 50.
    st.top_pitch = std::clamp(st.top_pitch, visible_pitches, pianoroll_pitches);

    // Listeners may answer the new extents by scrolling (a scroll bar that follows its new
    // thumb size): the view stays where it was, and the offsets that say so come last.
    const double left = st.left_time, top = st.top_pitch;
    // Each pair is a start and a length, not a start and an end.
    bool changed =
        set_pair(x, w.visible_domain, x->visible_domain, left, visible_time, announce_all);
    // With |= the call is made even when changed is already true; || would skip the remaining
    // pairs.
    changed |= set_pair(x, w.data_range, x->data_range, 0, pianoroll_pitches, announce_all);
    changed |= set_pair(x, w.visible_range, x->visible_range, top - visible_pitches,
                        visible_pitches, announce_all);
    changed |= set_pair(x, w.data_domain, x->data_domain, 0, data_time, announce_all);
    st.left_time = left;
    st.top_pitch = top;

    // Percent of the whole data, not of the scrollable part: a left edge of 2000 in 8000 ms gives
    // 25.
    const double ox = data_time > 0 ? left / data_time * 100.0 : 0.0;
    const double oy = (pianoroll_pitches - top) / pianoroll_pitches * 100.0;
    // Sent after any changed pair even if the offset is equal, since a listener's answer may have
    // moved the view meanwhile.
    if (announce_all || changed || std::fabs(ox - x->offset_x) > 1e-9)
        object_attr_setfloat(x, w.offset_x, ox);
    if (announce_all || changed || std::fabs(oy - x->offset_y) > 1e-9)
        object_attr_setfloat(x, w.offset_y, oy);
    // The setters turned the offsets back into edges; keep the exact ones.
    st.left_time = left;
    st.top_pitch = top;
    st.updating_extents = false;
}

void pianoroll_paint(pianoroll* x, vyr_object* view) {
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    if (!g) return;
    PianorollState& st = *x->st;
    pianoroll_sync_size(x);
    const double w = st.width, h = st.height;
    fill_rect(g, {0.97, 0.97, 0.98, 1}, 0, 0, w, h);
    paint_grid(x, g, w, h);

    if (st.list) {
        const double start = st.left_time, end = st.left_time + w * pianoroll_ms_per_pixel(x);
        // Rounded outward to whole pitches, so notes in rows cut by the view's edges are found
        // too.
        const double low = std::floor(st.top_pitch - h / pianoroll_pixels_per_pitch(x));
        const double high = std::ceil(st.top_pitch);
        linklist_clear(st.region);
        st.calls.findregion(st.list, st.region, &start, &end, &low, &high);
        const long n = linklist_getsize(st.region);
        EventValues v{};
        for (long i = 0; i < n; ++i) {
            void* id = linklist_getindex(st.region, i);
            // The copy comes first because it fills v, whose track is then tested; an event that
            // can't be copied is skipped.
            if (!pianoroll_copy_event(x, id, v) || !pianoroll_track_visible(x, v[EV_TRACK]))
                continue;
            paint_note(x, g, v, st.selection.count(id) != 0, false, w);
        }
        linklist_clear(st.region);
        // The ghost appears only once the drag has left the original place. It is painted after
        // the notes, so it lies on top, and takes its length and track from the original event.
        if (st.drag.id && (st.drag.time != st.drag.original[EV_TIME] ||
                           st.drag.pitch != st.drag.original[EV_PITCH])) {
            EventValues ghost = st.drag.original;
            ghost[EV_TIME] = st.drag.time;
            ghost[EV_PITCH] = st.drag.pitch;
            paint_note(x, g, ghost, false, true, w);
        }
    } else {
        const char* name = x->name && *x->name->s_name ? x->name->s_name : "(no name)";
        char text[300];
        // Longer names are cut to fit the buffer.
        std::snprintf(text, sizeof text, "no event list %s", name);
        draw_text(g, text, {0.4, 0.4, 0.45, 1}, FontFace::regular, 11, 8, 4, w - 8, 16,
                  Align::left);
    }
    jgraphics_set_source_rgba(g, 0.35, 0.35, 0.4, 1);
    jgraphics_rectangle(g, 0.5, 0.5, std::max(0.0, w - 1), std::max(0.0, h - 1));
    jgraphics_stroke(g);
}

} // namespace vyr::boxes
