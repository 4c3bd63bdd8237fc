// The pianoroll's painting: the roll with its grid, the notes (their velocity as their shade,
// ghosts of other tracks while one is soloed), the gesture under way, the pitch labels, the
// ruler of seconds and the velocity lane.
#include "standard_boxes/box_look.h"
#include "standard_boxes/pianoroll.h"
#include "standard_boxes/pianoroll_marks.h"

#include "draw/graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

namespace vyr::boxes {
namespace {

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
constexpr vyr_rgba selected_color = {1, 0.55, 0, 1};
// Ghost notes of tracks other than the soloed one.
constexpr double ghost_alpha = 0.22;
// The ruler's steps between labelled marks, in ms; the finest that leaves labels this far
// apart is taken, and within it the finest marks that stay apart.
constexpr double ruler_steps[] = {10,     20,     50,    100,   200,   500,   1000,
                                  2000,   5000,   10000, 15000, 30000, 60000, 120000,
                                  300000, 600000, 1.2e6, 3e6,   6e6,   1.2e7, 3.6e7};
constexpr double label_spacing = 60, mark_spacing = 6, grid_spacing = 4;

bool black_key(long pitch) {
    const long pc = ((pitch % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

void add_line(vyr_jgraphics* g, double x0, double y0, double x1, double y1) {
    jgraphics_move_to(g, x0, y0);
    jgraphics_line_to(g, x1, y1);
}

void stroke_line(vyr_jgraphics* g, double x0, double y0, double x1, double y1) {
    add_line(g, x0, y0, x1, y1);
    jgraphics_stroke(g);
}

struct RulerSteps {
    double label = 1000, mark = 100;
};

RulerSteps ruler_steps_for(double ms_per_pixel) {
    RulerSteps s;
    for (double step : ruler_steps) {
        s.label = step;
        if (step / ms_per_pixel >= label_spacing) break;
    }
    s.mark = s.label;
    for (double parts : {10.0, 5.0, 2.0})
        if (s.label / parts / ms_per_pixel >= mark_spacing) {
            s.mark = s.label / parts;
            break;
        }
    return s;
}

// Calls f(t, x) for every multiple of `step` in view.
template <typename F> void each_step(const pianoroll* x, double step, double w, F f) {
    const double mpp = pianoroll_ms_per_pixel(x);
    const double left = x->st->left_time;
    const double first = std::ceil(left / step);
    const double last = std::floor((left + w * mpp) / step);
    for (double k = first; k <= last; ++k)
        f(k * step, std::round((k * step - left) / mpp) + 0.5);
}

// The rows: a shaded row for each black key and a line under each C; the time lines: the grid
// (where it leaves them apart) and the ruler's labelled steps, stronger.
void paint_grid(pianoroll* x, vyr_jgraphics* g, double w) {
    const PianorollState& st = *x->st;
    const double pp = pianoroll_pixels_per_pitch(x);
    const double roll = pianoroll_roll_height(x);
    const double top = ruler_height, bottom = ruler_height + roll;
    fill_rect(g, {0.97, 0.97, 0.98, 1}, 0, top, w, roll);
    const long high = static_cast<long>(std::ceil(st.top_pitch));
    const long low = static_cast<long>(std::floor(st.top_pitch - roll / pp));
    for (long p = std::max(0L, low); p <= std::min(127L, high); ++p) {
        const double y = pianoroll_pitch_y(x, static_cast<double>(p));
        if (black_key(p)) fill_rect(g, {0.88, 0.89, 0.91, 1}, 0, y, w, pp);
        if (p % 12 == 0) {
            jgraphics_set_source_rgba(g, 0.65, 0.66, 0.7, 1);
            stroke_line(g, 0, std::round(y + pp) - 0.5, w, std::round(y + pp) - 0.5);
        }
    }
    const double mpp = pianoroll_ms_per_pixel(x);
    if (x->grid > 0 && x->grid / mpp >= grid_spacing) {
        jgraphics_set_source_rgba(g, 0.84, 0.84, 0.88, 1);
        // The lines of a kind lie apart: one stroke draws them all.
        each_step(x, x->grid, w, [&](double, double px) { add_line(g, px, top, px, bottom); });
        jgraphics_stroke(g);
    }
    jgraphics_set_source_rgba(g, 0.62, 0.62, 0.68, 1);
    each_step(x, ruler_steps_for(mpp).label, w,
              [&](double, double px) { add_line(g, px, top, px, bottom); });
    jgraphics_stroke(g);
}

// The values a note would take when the gesture under way ends, for the notes it acts on.
EventValues preview(const Drag& d, EventValues v) {
    switch (d.gesture) {
    case Gesture::move:
        v[EV_TIME] = std::max(0.0, v[EV_TIME] + d.time - d.original[EV_TIME]);
        v[EV_PITCH] =
            std::clamp(v[EV_PITCH] + d.pitch - d.original[EV_PITCH], 0.0, pianoroll_pitches - 1);
        break;
    case Gesture::resize_end:
        v[EV_DUR] = std::max(1.0, v[EV_DUR] + d.duration - d.original[EV_DUR]);
        break;
    case Gesture::resize_start: {
        const double end = v[EV_TIME] + v[EV_DUR];
        v[EV_TIME] = std::clamp(v[EV_TIME] + d.time - d.original[EV_TIME], 0.0, end - 1);
        v[EV_DUR] = end - v[EV_TIME];
        break;
    }
    case Gesture::velocity:
        v[EV_VEL] = std::clamp(v[EV_VEL] + d.velocity - d.original[EV_VEL], 1.0, 127.0);
        break;
    case Gesture::none:
    case Gesture::band:
        break;
    }
    return v;
}

bool previewing(const Drag& d) {
    switch (d.gesture) {
    case Gesture::move:
        return d.time != d.original[EV_TIME] || d.pitch != d.original[EV_PITCH];
    case Gesture::resize_end:
    case Gesture::resize_start:
        return d.time != d.original[EV_TIME] || d.duration != d.original[EV_DUR];
    case Gesture::velocity:
        return d.velocity != d.original[EV_VEL];
    case Gesture::none:
    case Gesture::band:
        return false;
    }
    return false;
}

enum class Look { plain, selected, ghost, preview };

void paint_note(pianoroll* x, vyr_jgraphics* g, const EventValues& v, Look look, double w) {
    const double mpp = pianoroll_ms_per_pixel(x);
    const double pp = pianoroll_pixels_per_pitch(x);
    const double left = pianoroll_time_x(x, v[EV_TIME]);
    // A note still sounding (its end unknown) reaches the right edge.
    const double length = v[EV_DUR] < 0 ? w - left : v[EV_DUR] / mpp;
    const double nw = std::max(2.0, length);
    const double y = pianoroll_pitch_y(x, std::floor(v[EV_PITCH]));
    vyr_rgba c = pianoroll_track_color(v[EV_TRACK]);
    // Soft notes are pale, loud ones full.
    c.alpha =
        look == Look::ghost ? ghost_alpha : 0.25 + 0.75 * std::clamp(v[EV_VEL], 0.0, 127.0) / 127.0;
    if (look == Look::preview) c.alpha = 0.35;
    fill_rect(g, c, left, y, nw, pp);
    if (look == Look::ghost) return;
    if (look == Look::selected || look == Look::preview) {
        jgraphics_set_line_width(g, 2);
        jgraphics_set_source_jrgba(g, &selected_color);
    } else {
        jgraphics_set_line_width(g, 1);
        jgraphics_set_source_rgba(g, c.red * 0.5, c.green * 0.5, c.blue * 0.5, 1);
    }
    jgraphics_rectangle(g, left + 0.5, y + 0.5, std::max(1.0, nw - 1), std::max(1.0, pp - 1));
    jgraphics_stroke(g);
    jgraphics_set_line_width(g, 1);
}

// Up to this many selected notes, only the notes in view that may be one of them are looked
// up by id.
constexpr size_t few_selected = 64;
// The notes in view a box keeps room for between paints (some 4.5 MB).
constexpr size_t kept_in_view = 1 << 16;

// Every note of the list is selected (the selection holds notes of the list only): a paint
// then needs no note's id to tell whether it is selected.
bool all_selected(const pianoroll* x) {
    const PianorollState& st = *x->st;
    return !st.selection.empty() && st.list &&
           static_cast<long>(st.selection.size()) == st.calls.getsize(st.list);
}

// The notes of a region, with the ids a paint needs: those of the selected notes (unless every
// note is) and of the one dragged (the others' may stay unknown, null).
void notes_to_paint(pianoroll* x, double start, double end, double low, double high,
                    std::vector<RegionNote>& out) {
    const PianorollState& st = *x->st;
    const bool all = all_selected(x);
    const bool wanted = (!st.selection.empty() && !all) || st.drag.id;
    const bool few = all || st.selection.size() < few_selected;
    pianoroll_notes_in(x, start, end, low, high, wanted && !few, out);
    if (!wanted || !few) return;
    std::vector<void*> ids;
    if (!all) ids.assign(st.selection.begin(), st.selection.end());
    if (st.drag.id) ids.push_back(st.drag.id);
    pianoroll_name_notes(x, ids, out);
}

// A note this short shows no more than its outline: it is drawn as a mark.
bool tiny(const EventValues& v, double mpp) {
    return v[EV_DUR] >= 0 && v[EV_DUR] / mpp <= 2;
}

// What paint_note would cover for a tiny note, on whole pixels (so that a run is filled
// without edges to blend): its outline over its fill (a selected one's and a preview's reach
// a pixel further), or a ghost's fill.
void add_mark(pianoroll* x, RowMarks& marks, size_t row, const EventValues& v, Look look) {
    const double col = std::round(pianoroll_time_x(x, v[EV_TIME]));
    const double pp = pianoroll_pixels_per_pitch(x);
    const double y = pianoroll_pitch_y(x, std::floor(v[EV_PITCH]));
    const double top = std::round(y);
    const double h =
        std::max(1.0, std::round(y + (look == Look::ghost ? pp : std::max(2.0, pp))) - top);
    const vyr_rgba& c = pianoroll_track_color(v[EV_TRACK]);
    switch (look) {
    case Look::selected:
    case Look::preview:
        marks.add(row, {col - 1, col + 3, top - 1, h + 2}, selected_color);
        break;
    case Look::ghost:
        marks.add(row, {col, col + 2, top, h}, {c.red, c.green, c.blue, ghost_alpha});
        break;
    case Look::plain:
        marks.add(row, {col, col + 2, top, h}, {c.red * 0.5, c.green * 0.5, c.blue * 0.5, 1});
        break;
    }
}

// A tiny note as a mark, any other on its own (over the marks of its row before it).
void draw_note(pianoroll* x, vyr_jgraphics* g, RowMarks& marks, const EventValues& v, Look look,
               double w) {
    const auto row = static_cast<size_t>(std::clamp(std::floor(v[EV_PITCH]), 0.0, 127.0));
    if (tiny(v, pianoroll_ms_per_pixel(x))) {
        add_mark(x, marks, row, v, look);
        return;
    }
    marks.cut(row, pianoroll_time_x(x, v[EV_TIME]));
    paint_note(x, g, v, look, w);
}

// Whether a note of a paint is selected; `all` from all_selected, once a paint.
bool selected(const PianorollState& st, bool all, void* id) {
    return all || (!st.selection.empty() && st.selection.count(id));
}

// The notes in view (st.in_view, every pitch) that lie in the rows shown.
void paint_notes(pianoroll* x, vyr_jgraphics* g, double w) {
    PianorollState& st = *x->st;
    const double start = st.left_time, end = pianoroll_time_at(x, w);
    const double low =
        std::floor(st.top_pitch - pianoroll_roll_height(x) / pianoroll_pixels_per_pitch(x));
    const double high = std::ceil(st.top_pitch);
    RowMarks marks(g);
    const bool all = all_selected(x);
    for (const RegionNote& n : st.in_view) {
        const EventValues& v = n.v;
        const double p = std::trunc(v[EV_PITCH]);
        if (p < low || p > high || !pianoroll_track_visible(x, v[EV_TRACK])) continue;
        const Look look = !pianoroll_track_editable(x, v[EV_TRACK]) ? Look::ghost
                          : selected(st, all, n.id)                 ? Look::selected
                                                                    : Look::plain;
        draw_note(x, g, marks, v, look, w);
    }
    marks.draw();
    const Drag& d = st.drag;
    if (previewing(d) && d.gesture != Gesture::velocity) {
        // The selected notes that would come into view, where they would go.
        const double dt = d.gesture == Gesture::move ? d.time - d.original[EV_TIME] : 0;
        const double dp = d.gesture == Gesture::move ? d.pitch - d.original[EV_PITCH] : 0;
        std::vector<RegionNote> moved;
        notes_to_paint(x, start - dt, end - dt, low - dp, high - dp, moved);
        for (const RegionNote& n : moved)
            if (selected(st, all, n.id))
                draw_note(x, g, marks, preview(d, n.v), Look::preview, w);
        marks.draw();
    }
    if (d.gesture == Gesture::band) {
        const double bx = std::min(d.grab_pt.x, d.pt.x), by = std::min(d.grab_pt.y, d.pt.y);
        const double bw = std::fabs(d.pt.x - d.grab_pt.x), bh = std::fabs(d.pt.y - d.grab_pt.y);
        fill_rect(g, {0.2, 0.45, 0.9, 0.15}, bx, by, bw, bh);
        jgraphics_set_source_rgba(g, 0.2, 0.45, 0.9, 0.9);
        jgraphics_rectangle(g, bx + 0.5, by + 0.5, bw, bh);
        jgraphics_stroke(g);
    }
}

// The name of every C at the left, over the notes.
void paint_pitch_labels(pianoroll* x, vyr_jgraphics* g) {
    const PianorollState& st = *x->st;
    const double pp = pianoroll_pixels_per_pitch(x);
    if (pp < 5) return;
    const double roll = pianoroll_roll_height(x);
    const long high = static_cast<long>(std::ceil(st.top_pitch));
    const long low = static_cast<long>(std::floor(st.top_pitch - roll / pp));
    const double size = std::min(9.0, pp + 3);
    for (long p = std::max(0L, low); p <= std::min(127L, high); ++p) {
        if (p % 12 != 0) continue;
        const double y = pianoroll_pitch_y(x, static_cast<double>(p)) + pp - 11;
        fill_rect(g, {0.97, 0.97, 0.98, 0.85}, 1, y, 24, 11, 2);
        draw_text(g, midi_note_name(p), {0.3, 0.3, 0.35, 1}, FontFace::regular, size, 2, y, 40, 11,
                  Align::left);
    }
}

// Seconds below a minute ("0.5s", "12s"), minutes and seconds from there on ("1:30").
void ruler_label(double ms, char* text, size_t size) {
    const double seconds = ms / 1000.0;
    if (seconds < 60) {
        std::snprintf(text, size, "%gs", seconds);
        return;
    }
    const long whole = static_cast<long>(seconds);
    std::snprintf(text, size, "%ld:%02ld", whole / 60, whole % 60);
}

void paint_ruler(pianoroll* x, vyr_jgraphics* g, double w) {
    fill_rect(g, {0.9, 0.9, 0.92, 1}, 0, 0, w, ruler_height);
    const RulerSteps s = ruler_steps_for(pianoroll_ms_per_pixel(x));
    jgraphics_set_source_rgba(g, 0.55, 0.55, 0.6, 1);
    each_step(x, s.mark, w,
              [&](double, double px) { add_line(g, px, ruler_height - 4, px, ruler_height); });
    jgraphics_stroke(g);
    jgraphics_set_source_rgba(g, 0.3, 0.3, 0.35, 1);
    each_step(x, s.label, w, [&](double t, double px) {
        stroke_line(g, px, ruler_height - 9, px, ruler_height);
        char text[32];
        ruler_label(t, text, sizeof text);
        draw_text(g, text, {0.25, 0.25, 0.3, 1}, FontFace::regular, 9, px + 2, 0, label_spacing,
                  ruler_height - 5, Align::left);
    });
    jgraphics_set_source_rgba(g, 0.6, 0.6, 0.65, 1);
    stroke_line(g, 0, ruler_height - 0.5, w, ruler_height - 0.5);
}

// The velocity lane's bars, a fill for each run of bars of one colour. Bars overlap their
// neighbours, so a later bar of another colour must come after the earlier ones.
class LaneBars {
  public:
    LaneBars(vyr_jgraphics* g, double bottom) : g_(g), bottom_(bottom) {}
    void add(double px, double bh, const vyr_rgba& c) {
        if (bh <= 0 || c.alpha <= 0) return;
        if (open_ && !same_color(c, color_)) draw();
        if (!open_) jgraphics_set_source_jrgba(g_, &c);
        open_ = true;
        color_ = c;
        jgraphics_rectangle(g_, px, bottom_ - bh, 3, bh);
    }
    void draw() {
        if (open_) jgraphics_fill(g_);
        open_ = false;
    }

  private:
    vyr_jgraphics* g_;
    double bottom_;
    vyr_rgba color_{};
    bool open_ = false;
};

// A bar for each note in view, as tall as its velocity. Where several notes start in the
// same pixel column, the column shows two bars at most: the loudest of them, and over it the
// loudest of the selected ones.
void paint_lane(pianoroll* x, vyr_jgraphics* g, double w, double h) {
    PianorollState& st = *x->st;
    const double top = pianoroll_lane_top(x);
    if (h - top < 4) return;
    fill_rect(g, {0.93, 0.93, 0.95, 1}, 0, top, w, h - top);
    jgraphics_set_source_rgba(g, 0.6, 0.6, 0.65, 1);
    stroke_line(g, 0, top + 0.5, w, top + 0.5);
    if (!st.list) return;
    const double tall = h - top - 4;
    const Drag& d = st.drag;
    const bool moving = d.gesture == Gesture::velocity && previewing(d);
    const bool all = all_selected(x);
    const bool together = selected(st, all, d.id) && st.selection.size() > 1;
    struct Bar {
        double bh = -1;
        vyr_rgba c{};
    };
    // The column being gathered: its loudest bar and its loudest selected one.
    double column = 0;
    Bar loudest, loudest_selected;
    bool gathering = false;
    LaneBars bars(g, h - 2);
    auto show_column = [&] {
        if (loudest.bh >= 0) bars.add(column, loudest.bh, loudest.c);
        if (loudest_selected.bh >= 0) bars.add(column, loudest_selected.bh, loudest_selected.c);
    };
    for (const RegionNote& n : st.in_view) {
        EventValues v = n.v;
        if (!pianoroll_track_visible(x, v[EV_TRACK])) continue;
        const bool chosen = selected(st, all, n.id);
        if (moving && (n.id == d.id || (together && chosen))) v = preview(d, v);
        const double bh = std::clamp(v[EV_VEL], 0.0, 127.0) / 127.0 * tall;
        const double px = std::round(pianoroll_time_x(x, v[EV_TIME]));
        if (px < -3 || px > w) continue;
        if (!gathering || px != column) {
            if (gathering) show_column();
            column = px;
            loudest = loudest_selected = {};
            gathering = true;
        }
        Bar& bar = chosen ? loudest_selected : loudest;
        if (bh < bar.bh) continue;
        bar.bh = bh;
        bar.c = chosen ? selected_color : pianoroll_track_color(v[EV_TRACK]);
        if (!pianoroll_track_editable(x, v[EV_TRACK])) bar.c.alpha = ghost_alpha;
    }
    if (gathering) show_column();
    bars.draw();
}

} // namespace

bool pianoroll_track_visible(const pianoroll* x, double track) {
    const long t = static_cast<long>(track);
    return t < 1 || t > pianoroll_tracks || x->track_visible[t - 1];
}

bool pianoroll_track_editable(const pianoroll* x, double track) {
    return pianoroll_track_visible(x, track) &&
           (x->solo_track == 0 || static_cast<long>(track) == x->solo_track);
}

const vyr_rgba& pianoroll_track_color(double track) {
    const long t = static_cast<long>(track);
    return t >= 1 && t <= pianoroll_tracks ? track_colors[t - 1] : other_track_color;
}

void pianoroll_paint(pianoroll* x, vyr_object* view) {
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    if (!g) return;
    PianorollState& st = *x->st;
    pianoroll_sync_size(x);
    const double w = st.width, h = st.height;
    paint_grid(x, g, w);
    if (st.list) {
        try {
            // One visit of the notes in view serves the roll and the lane.
            notes_to_paint(x, st.left_time, pianoroll_time_at(x, w), 0, pianoroll_pitches - 1,
                           st.in_view);
            paint_notes(x, g, w);
        } catch (const std::bad_alloc&) {
            // Without memory for the notes in view, the frame shows what it could draw; the
            // next one tries again.
            cairo_new_path(g->cr);
        }
        paint_pitch_labels(x, g);
    } else {
        const char* name = x->name && *x->name->s_name ? x->name->s_name : "(no name)";
        char text[300];
        std::snprintf(text, sizeof text, "no event list %s", name);
        draw_text(g, text, {0.4, 0.4, 0.45, 1}, FontFace::regular, 11, 8, ruler_height + 4, w - 8,
                  16, Align::left);
    }
    paint_ruler(x, g, w);
    paint_lane(x, g, w, h);
    // A view that held a burst of notes leaves no great block behind.
    if (st.in_view.capacity() > kept_in_view)
        std::vector<RegionNote>().swap(st.in_view);
    else
        st.in_view.clear();
    jgraphics_set_source_rgba(g, 0.35, 0.35, 0.4, 1);
    jgraphics_rectangle(g, 0.5, 0.5, std::max(0.0, w - 1), std::max(0.0, h - 1));
    jgraphics_stroke(g);
}

} // namespace vyr::boxes
