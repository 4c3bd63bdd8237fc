// What a window shows, painted onto any cairo context: the patcher's background, every box at
// its place (the first made in front; a box without a painting of its own as its class and
// arguments with its inlets and outlets), the patch cords, and the text being typed into a box.
// The snapshot of a window and the window on screen are both painted here.
#include "window/window_data.h"

#include "box_layer/box_data.h"
#include "box_layer/box_paint.h"
#include "core/state.h"
#include "standard_boxes/box_look.h"
#include "standard_boxes/standard_boxes.h"

#include <algorithm>
#include <vector>

namespace vyr::window {
namespace {

constexpr double port_width = 7, port_height = 3;

// The left edge of port k of n along a box of width w.
double port_x(const vyr_rect& r, long k, long n) {
    if (n <= 1 || r.width <= port_width) return r.x;
    return r.x + static_cast<double>(k) * (r.width - port_width) / static_cast<double>(n - 1);
}

void paint_ports(cairo_t* cr, const vyr_rect& r, long n, double y) {
    for (long k = 0; k < n; ++k)
        cairo_rectangle(cr, port_x(r, k, n), y, port_width, port_height);
    cairo_fill(cr);
}

// An object without a painting box: a white box with its text, inlets on top, outlets below.
void paint_text_box(vyr_object* x, vyr_object* view, cairo_t* cr, const vyr_rect& r) {
    draw::PaintScope scope(view, cr, r);
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    boxes::fill_rect(g, {1, 1, 1, 1}, 0, 0, r.width, r.height);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, 0.5, 0.5, r.width - 1, r.height - 1);
    cairo_stroke(cr);
    boxes::draw_text(g, box::box_text(x), boxes::text_color(), boxes::FontFace::regular,
                     box::box_font_size, 6, 0, r.width - 6, r.height, boxes::Align::left);
    const vyr_rect local{0, 0, r.width, r.height};
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    paint_ports(cr, local, object_inlet_count(x), 0);
    paint_ports(cr, local, object_outlet_count(x), r.height - port_height);
}

// A cord from the outlet's bottom to the inlet's top.
void paint_cords(vyr_object* patcher, cairo_t* cr) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    cairo_set_line_width(cr, 1.5);
    for (vyr_object* from : patcher_boxes(patcher)) {
        const std::optional<vyr_rect> a = box::place_of(from);
        const long outlets = object_outlet_count(from);
        if (!a) continue;
        for (long k = 0; k < outlets; ++k) {
            const auto* o = static_cast<const Outlet*>(object_outlet(from, k));
            if (!o) continue;
            for (const Connection& c : o->connections) {
                const std::optional<vyr_rect> b = box::place_of(c.to);
                if (!b || box_patcher(c.to) != patcher) continue;
                const long inlets = object_inlet_count(c.to);
                cairo_move_to(cr, port_x(*a, k, outlets) + port_width / 2, a->y + a->height);
                cairo_line_to(cr, port_x(*b, c.inlet, inlets) + port_width / 2, b->y);
                cairo_stroke(cr);
            }
        }
    }
    cairo_restore(cr);
}

// The text typed into a box so far, over the box, until Return sets it or Escape drops it.
void paint_typing(const WindowData& w, cairo_t* cr) {
    vyr_object* b = w.typing.get(w.patcher);
    const std::optional<vyr_rect> r = b ? box::place_of(b) : std::nullopt;
    if (!r) return;
    draw::PaintScope scope(w.view, cr, *r);
    vyr_jgraphics* g = patcherview_get_jgraphics(w.view);
    boxes::fill_rect(g, {1, 1, 0.85, 1}, 0, 0, r->width, r->height);
    boxes::draw_text(g, w.typed + "_", {0, 0, 0, 1}, boxes::FontFace::regular, box::box_font_size,
                     3, 0, r->width - 3, r->height, boxes::Align::left);
}

} // namespace

void paint(vyr_object* patcher, cairo_t* cr) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view || !cr) return;
    std::vector<vyr_object*> boxes = patcher_boxes(patcher);
    // The background shows unless a box covers the whole view with one opaque colour (a
    // window's panel behind all its boxes).
    const vyr_rect view = view_rect(w->view);
    const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](vyr_object* b) {
        const box::BoxData* data = box::box_data(b);
        if (!data || !boxes::panel_is_opaque(b)) return false;
        const vyr_rect& r = data->rect;
        return r.x <= 0 && r.y <= 0 && r.x + r.width >= view.width &&
               r.y + r.height >= view.height;
    });
    if (!covered) {
        const vyr_rgba& bg = w->bgcolor;
        cairo_save(cr);
        cairo_set_source_rgba(cr, bg.red, bg.green, bg.blue, bg.alpha);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        // Each paint may change other boxes (a box telling its listeners what it shows, or
        // freeing one); what a box is and where it stands is looked up again for each.
        if (!object_is_live(*it) || box_patcher(*it) != patcher) continue;
        if (const box::BoxData* data = box::box_data(*it))
            box::paint_box(*it, *data, w->view, cr, {data->rect.x, data->rect.y});
        else if (const std::optional<vyr_rect> r = box::place_of(*it))
            paint_text_box(*it, w->view, cr, *r);
    }
    paint_cords(patcher, cr);
    paint_typing(*w, cr);
}

} // namespace vyr::window
