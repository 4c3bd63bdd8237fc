// Canvases, paint scopes and the view's current drawing context.
#include "graphics.h"

#include <unordered_map>

namespace vyr::draw {
namespace {

// The context each view paints with right now; a view is in the map only during a paint,
// which runs on one thread from start to end (hosts on other threads paint their own views).
std::unordered_map<vyr_object*, vyr_jgraphics*>& current_contexts() {
    thread_local std::unordered_map<vyr_object*, vyr_jgraphics*> contexts;
    return contexts;
}

} // namespace

Canvas::Canvas(int width, int height)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width_, height_)),
      cr_(cairo_create(surface_)) {
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

bool Canvas::ok() const {
    return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
           cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

vyr_err Canvas::write_png(const char* path) {
    if (!path || !ok()) return VYR_ERR_GENERIC;
    cairo_surface_flush(surface_);
    return cairo_surface_write_to_png(surface_, path) == CAIRO_STATUS_SUCCESS ? VYR_ERR_NONE
                                                                              : VYR_ERR_GENERIC;
}

PaintScope::PaintScope(vyr_object* view, cairo_t* cr, const vyr_rect& area)
    : view_(view), graphics_{cr}, previous_(nullptr) {
    cairo_save(cr);
    cairo_translate(cr, area.x, area.y);
    cairo_rectangle(cr, 0, 0, area.width, area.height);
    cairo_clip(cr);
    cairo_new_path(cr);
    // Each paint starts from the same state, whatever the previous box left behind.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    auto& contexts = current_contexts();
    if (auto it = contexts.find(view); it != contexts.end()) previous_ = it->second;
    contexts[view] = &graphics_;
}

PaintScope::~PaintScope() {
    auto& contexts = current_contexts();
    if (previous_)
        contexts[view_] = previous_;
    else
        contexts.erase(view_);
    cairo_restore(graphics_.cr);
}

} // namespace vyr::draw

extern "C" vyr_jgraphics* patcherview_get_jgraphics(vyr_object* view) {
    auto& contexts = vyr::draw::current_contexts();
    auto it = contexts.find(view);
    return it == contexts.end() ? nullptr : it->second;
}
