// A picture of an open window: the view at its own size on the patcher's background, with
// every box painted at its place, the last made first so that the first made is in front.
#include "window/window_data.h"

#include "box/box_data.h"
#include "box/box_paint.h"

#include <vector>

namespace vyr::window {

std::string snapshot(vyr_object* patcher, const std::string& path) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return "no open window";
    const vyr_rect r = view_rect(w->view);
    draw::Canvas canvas(box::image_pixels(r.width), box::image_pixels(r.height));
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
        if (data && box_patcher(*it) == patcher)
            box::paint_box(*it, *data, w->view, cr, {data->rect.x, data->rect.y});
    }
    return box::write_picture(canvas, path);
}

} // namespace vyr::window
