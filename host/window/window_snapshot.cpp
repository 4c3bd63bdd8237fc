// A picture of an open window: the view at its own size on the patcher's background, with
// every box painted at its place, the last made first so that the first made is in front.
#include "window/window_data.h"

#include "box/box_data.h"
#include "boxes/box_look.h"
#include "core/state.h"
#include "draw/graphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vyr::window {
namespace {

constexpr double max_pixels = 8192;

int pixels(double extent) {
    if (!std::isfinite(extent) || extent < 1) return 1;
    return static_cast<int>(std::ceil(std::min(extent, max_pixels)));
}

void paint_box(vyr_object* view, vyr_object* b, const box::BoxData& data, cairo_t* cr) {
    static vyr_symbol* const s_paint = common().s_paint;
    draw::PaintScope scope(view, cr, data.rect);
    const MethodEntry* m = find_method(b->o_class, s_paint);
    if (m && m->fn) boxes::as_function<void (*)(void*, vyr_object*)>(m->fn)(b, view);
    if (!(data.flags & VYR_BOX_NODRAWBOX)) {
        cairo_new_path(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, 0.5, data.rect.width - 1, data.rect.height - 1);
        cairo_stroke(cr);
    }
}

} // namespace

std::string snapshot(vyr_object* patcher, const std::string& path) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return "no open window";
    const vyr_rect r = view_rect(w->view);
    draw::Canvas canvas(pixels(r.width), pixels(r.height));
    if (!canvas.ok()) return "cannot make an image";
    cairo_t* cr = canvas.cr();
    const vyr_rgba& bg = w->bgcolor;
    cairo_set_source_rgba(cr, bg.red, bg.green, bg.blue, bg.alpha);
    cairo_paint(cr);
    std::vector<vyr_object*> boxes = patcher_boxes(patcher);
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
        // Each paint may change other boxes (a box telling its listeners what it shows); the
        // box data is looked up again for each.
        const box::BoxData* data = box::box_data(*it);
        if (data && box_patcher(*it) == patcher) paint_box(w->view, *it, *data, cr);
    }
    if (canvas.write_png(path.c_str()) != VYR_ERR_NONE) return "cannot write " + path;
    return "";
}

} // namespace vyr::window
