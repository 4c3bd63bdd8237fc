// Painting boxes onto a canvas through their classes' "paint".
#include "box_layer/box_paint.h"

#include "core/state.h"

#include <algorithm>
#include <cmath>

namespace vyr::box {

namespace {

// Sizes canvases, paints one box through its class's paint method and saves the result. The
// snapshot functions size a canvas with image_pixels and call paint_box only when it is usable.
// write_picture checks the canvas again, so a failed one ends as an error text.
constexpr double max_pixels = 8192;

using paint_fn = void(void*, vyr_object*);

} // namespace

int image_pixels(double extent) {
    // Infinity gives 1 too, not the maximum. A NaN must stop here because casting it to int is
    // undefined. 100.2 gives 101.
    if (!std::isfinite(extent) || extent < 1) return 1;
    return static_cast<int>(std::ceil(std::min(extent, max_pixels)));
}

void paint_box(vyr_object* box, const BoxData& data, vyr_object* view, cairo_t* cr, vyr_pt at) {
    static vyr_symbol* const s_paint = common().s_paint;
    const vyr_rect area{at.x, at.y, data.rect.width, data.rect.height};
    draw::PaintScope scope(view, cr, area);
    const MethodEntry* m = find_method(box->o_class, s_paint);
    if (m && m->fn) method_cast<paint_fn*>(m->fn)(box, view);
    if (!(data.flags & VYR_BOX_NODRAWBOX)) {
        // Drops any path that paint left behind, which the stroke would draw too.
        cairo_new_path(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        cairo_set_line_width(cr, 1);
        // Half-pixel coordinates put the line on whole pixels: a box 100 wide gets edges centred
        // at 0.5 and 99.5.
        cairo_rectangle(cr, 0.5, 0.5, data.rect.width - 1, data.rect.height - 1);
        cairo_stroke(cr);
    }
}

std::string write_picture(draw::Canvas& canvas, const std::string& path) {
    if (!canvas.ok()) return "cannot make an image";
    if (canvas.write_png(path.c_str()) != VYR_ERR_NONE) return "cannot write " + path;
    return "";
}

} // namespace vyr::box
