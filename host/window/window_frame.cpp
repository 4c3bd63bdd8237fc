// The window's picture kept between frames: a frame on screen paints into the image of the
// frame before, so that resizing or scrolling a large window makes no new image (and touches
// no new memory) each frame.
#include "window/window_data.h"

#include "box_layer/box_paint.h"

#include <cairo.h>

namespace vyr::window {
namespace {

// A new image has room for frames up to the next multiple of this on each side, so that a
// window growing under the pointer makes one every few frames, not every frame.
constexpr int room_step = 256;
constexpr int max_pixels = 8192;

int with_room(int extent) {
    const int rounded = (extent + room_step - 1) / room_step * room_step;
    return rounded < max_pixels ? rounded : max_pixels;
}

} // namespace

FrameImage::~FrameImage() {
    if (surface_) cairo_surface_destroy(surface_);
    if (memory_) cairo_surface_destroy(memory_);
}

bool FrameImage::paint(vyr_object* patcher) {
    WindowData* w = find_window_data(patcher);
    if (!w || !w->view) return false;
    const vyr_rect r = view_rect(w->view);
    const int fw = box::image_pixels(r.width), fh = box::image_pixels(r.height);
    const int kept_w = memory_ ? cairo_image_surface_get_width(memory_) : 0;
    const int kept_h = memory_ ? cairo_image_surface_get_height(memory_) : 0;
    // The memory stays while the window does: a window made smaller and then larger again
    // (a resize under the pointer) touches no new memory.
    const bool fits = fw <= kept_w && fh <= kept_h;
    if (!fits || fw != width_ || fh != height_) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = nullptr;
        width_ = height_ = 0;
    }
    if (!fits) {
        if (memory_) cairo_surface_destroy(memory_);
        memory_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, with_room(fw), with_room(fh));
        if (cairo_surface_status(memory_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(memory_);
            memory_ = nullptr;
            return false;
        }
    }
    if (!surface_) {
        // An image of the frame's own size over the kept memory: painting it needs no clip.
        cairo_surface_flush(memory_);
        surface_ = cairo_image_surface_create_for_data(cairo_image_surface_get_data(memory_),
                                                       CAIRO_FORMAT_RGB24, fw, fh,
                                                       cairo_image_surface_get_stride(memory_));
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
            return false;
        }
        width_ = fw;
        height_ = fh;
    }
    cairo_t* cr = cairo_create(surface_);
    // A new picture starts white (as a snapshot's does); an opaque background covers it all.
    if (!(w->bgcolor.alpha >= 1)) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    window::paint(patcher, cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    return ok;
}

} // namespace vyr::window
