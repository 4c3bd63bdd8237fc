// Snapshots: boxes painted by their own "paint" onto an image, written as PNG.
#include "box/box_data.h"
#include "box/method_cast.h"
#include "core/state.h"
#include "draw/graphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vyr::box {
namespace {

// Images stay within this many pixels on each side, whatever a rectangle says.
constexpr double max_pixels = 8192;

int pixels(double extent) {
    if (!std::isfinite(extent) || extent < 1) return 1;
    return static_cast<int>(std::ceil(std::min(extent, max_pixels)));
}

using paint_fn = void(void*, vyr_object*);

// Paints one box with its origin at `at` on the canvas, clipped to its rectangle. A box whose
// class leaves the frame to the host gets a thin dark one.
void paint_box(vyr_object* box, const BoxData& data, cairo_t* cr, vyr_pt at) {
    static vyr_symbol* const s_paint = common().s_paint;
    const vyr_rect area{at.x, at.y, data.rect.width, data.rect.height};
    draw::PaintScope scope(box_view(box), cr, area);
    const MethodEntry* m = find_method(box->o_class, s_paint);
    if (m && m->fn) method_as<paint_fn>(m->fn)(box, box_view(box));
    if (!(data.flags & VYR_BOX_NODRAWBOX)) {
        cairo_new_path(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, 0.5, data.rect.width - 1, data.rect.height - 1);
        cairo_stroke(cr);
    }
}

std::string write(draw::Canvas& canvas, const std::string& path) {
    if (!canvas.ok()) return "cannot make an image";
    if (canvas.write_png(path.c_str()) != VYR_ERR_NONE) return "cannot write " + path;
    return "";
}

} // namespace

std::string snapshot_box(vyr_object* box, const std::string& path) {
    BoxData* data = box_data(box);
    if (!data) return "not a box";
    draw::Canvas canvas(pixels(data->rect.width), pixels(data->rect.height));
    if (canvas.ok()) paint_box(box, *data, canvas.cr(), {0, 0});
    return write(canvas, path);
}

std::string snapshot_patcher(vyr_object* patcher, const std::string& path) {
    if (!patcher) return "no patcher";
    std::vector<vyr_object*> boxes;
    double right = 1, bottom = 1;
    for (vyr_object* o : patcher_boxes(patcher)) {
        BoxData* data = box_data(o);
        if (!data) continue; // objects without a box of their own show nothing here
        boxes.push_back(o);
        right = std::max(right, data->rect.x + data->rect.width);
        bottom = std::max(bottom, data->rect.y + data->rect.height);
    }
    draw::Canvas canvas(pixels(right), pixels(bottom));
    // The first box made is in front: paint from the newest back to it.
    for (auto it = boxes.rbegin(); canvas.ok() && it != boxes.rend(); ++it) {
        const BoxData& data = *box_data(*it);
        paint_box(*it, data, canvas.cr(), {data.rect.x, data.rect.y});
    }
    return write(canvas, path);
}

} // namespace vyr::box
