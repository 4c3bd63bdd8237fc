// A picture of an open window: what the window shows on screen, at the view's size.
#include "window/window_data.h"

#include "box_layer/box_paint.h"

namespace vyr::window {

std::string snapshot(vyr_object* patcher, const std::string& path) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return "no open window";
    const vyr_rect r = view_rect(w->view);
    draw::Canvas canvas(box::image_pixels(r.width), box::image_pixels(r.height));
    if (!canvas.ok()) return "cannot make an image";
    paint(patcher, canvas.cr());
    return box::write_picture(canvas, path);
}

} // namespace vyr::window
