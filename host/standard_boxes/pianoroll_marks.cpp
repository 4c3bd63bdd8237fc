// The zoomed-out marks of the piano roll: runs per row, one fill per colour.
#include "standard_boxes/pianoroll_marks.h"

#include "draw/graphics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace vyr::boxes {

size_t RowMarks::color_index(const vyr_rgba& c) {
    for (size_t i = colors_.size(); i-- > 0;)
        if (same_color(colors_[i], c)) return i;
    colors_.push_back(c);
    closed_.emplace_back();
    return colors_.size() - 1;
}

void RowMarks::add(size_t row, const MarkRect& r, const vyr_rgba& color) {
    if (row >= rows) return;
    Run& run = runs_[row];
    const size_t c = color_index(color);
    if (run.open && run.color == c && run.r.y == r.y && run.r.h == r.h && r.x0 <= run.r.x1) {
        run.r.x1 = std::max(run.r.x1, r.x1);
        return;
    }
    cut(row, r.x0);
    run = {r, c, true};
}

void RowMarks::cut(size_t row, double x) {
    if (row >= rows) return;
    Run& run = runs_[row];
    if (!run.open) return;
    run.open = false;
    run.r.x1 = std::min(run.r.x1, x);
    if (run.r.x1 > run.r.x0) closed_[run.color].push_back(run.r);
}

namespace {

// The largest layer of marks made at once (a window's roll is far smaller).
constexpr long max_layer_pixels = 4096L * 4096L;

// A colour as a premultiplied ARGB32 pixel.
uint32_t pixel_of(const vyr_rgba& c) {
    auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    const double a = unit(c.alpha);
    auto part = [&](double v) { return static_cast<uint32_t>(std::lround(unit(v) * a * 255)); };
    return static_cast<uint32_t>(std::lround(a * 255)) << 24 | part(c.red) << 16 |
           part(c.green) << 8 | part(c.blue);
}

// True when user space is device pixels moved by whole pixels: then marks on whole pixels
// can be written into an image and laid over the drawing as they are.
bool on_whole_pixels(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double sx = 0, sy = 0;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) &&
           m.y0 == std::floor(m.y0) && sx == 1 && sy == 1;
}

// The layer's image, kept from one paint to the next on each thread: a roll painted frame
// after frame (a window resized or scrolled) writes its marks into the same memory. Only a
// larger layer makes a new image (so what it holds is at most the largest roll's layer); the
// part a paint uses is cleared first.
class KeptLayer {
  public:
    ~KeptLayer() {
        if (surface_) cairo_surface_destroy(surface_);
    }
    // An image of at least w by h pixels, all transparent there; null without memory for it.
    cairo_surface_t* at_least(long w, long h) {
        const long kept_w = surface_ ? cairo_image_surface_get_width(surface_) : 0;
        const long kept_h = surface_ ? cairo_image_surface_get_height(surface_) : 0;
        if (w > kept_w || h > kept_h) {
            if (surface_) cairo_surface_destroy(surface_);
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(room(w)),
                                                  static_cast<int>(room(h)));
            if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(surface_);
                surface_ = nullptr;
                return nullptr;
            }
        }
        cairo_surface_flush(surface_);
        unsigned char* data = cairo_image_surface_get_data(surface_);
        const long stride = cairo_image_surface_get_stride(surface_);
        for (long y = 0; y < h; ++y)
            std::fill_n(reinterpret_cast<uint32_t*>(data + y * stride), w, 0u);
        return surface_;
    }

  private:
    // Room up to the next multiple of 256 pixels on each side.
    static long room(long extent) { return std::min(max_layer_side, (extent + 255) / 256 * 256); }
    static constexpr long max_layer_side = 8192;
    cairo_surface_t* surface_ = nullptr;
};

thread_local KeptLayer kept_layer;

} // namespace

bool RowMarks::draw_into_target(long x0, long y0, long x1, long y1) {
    cairo_t* cr = g_->cr;
    for (const vyr_rgba& c : colors_)
        if (pixel_of(c) >> 24 != 0xff) return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    if (ox != 0 || oy != 0) return false;
    // The clip must be one rectangle on whole pixels: then nothing outside it is written and
    // nothing inside is blended with its edge.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    const bool plain = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1 &&
                       clip->rectangles[0].x == std::floor(clip->rectangles[0].x) &&
                       clip->rectangles[0].y == std::floor(clip->rectangles[0].y) &&
                       clip->rectangles[0].width == std::floor(clip->rectangles[0].width) &&
                       clip->rectangles[0].height == std::floor(clip->rectangles[0].height);
    cairo_rectangle_list_destroy(clip);
    if (!plain) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const long tx = static_cast<long>(m.x0), ty = static_cast<long>(m.y0);
    const long width = cairo_image_surface_get_width(target);
    const long height = cairo_image_surface_get_height(target);
    if (x0 + tx < 0 || y0 + ty < 0 || x1 + tx > width || y1 + ty > height) return false;
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const long stride = cairo_image_surface_get_stride(target);
    if (!data) return false;
    fill_pixels(data, stride, -tx, -ty, x0, y0, x1, y1);
    cairo_surface_mark_dirty_rectangle(target, static_cast<int>(x0 + tx), static_cast<int>(y0 + ty),
                                       static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
    return true;
}

void RowMarks::fill_pixels(unsigned char* data, long stride, long left, long top, long x0, long y0,
                           long x1, long y1) const {
    for (size_t c = 0; c < colors_.size(); ++c) {
        const uint32_t pixel = pixel_of(colors_[c]);
        for (const MarkRect& r : closed_[c]) {
            const long from = std::max(x0, std::lround(r.x0)), to = std::min(x1, std::lround(r.x1));
            const long y_from = std::max(y0, std::lround(r.y)),
                       y_to = std::min(y1, std::lround(r.y + r.h));
            if (to <= from) continue;
            for (long y = y_from; y < y_to; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(data + (y - top) * stride);
                std::fill(row + (from - left), row + (to - left), pixel);
            }
        }
    }
}

bool RowMarks::draw_as_image() {
    cairo_t* cr = g_->cr;
    if (!cr || !on_whole_pixels(cr)) return false;
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    // The marks' pixels, within the clip.
    long x0 = LONG_MAX, y0 = LONG_MAX, x1 = LONG_MIN, y1 = LONG_MIN;
    for (const std::vector<MarkRect>& rects : closed_)
        for (const MarkRect& r : rects) {
            x0 = std::min(x0, std::lround(r.x0));
            x1 = std::max(x1, std::lround(r.x1));
            y0 = std::min(y0, std::lround(r.y));
            y1 = std::max(y1, std::lround(r.y + r.h));
        }
    x0 = std::max(x0, static_cast<long>(std::floor(cx0)));
    y0 = std::max(y0, static_cast<long>(std::floor(cy0)));
    x1 = std::min(x1, static_cast<long>(std::ceil(cx1)));
    y1 = std::min(y1, static_cast<long>(std::ceil(cy1)));
    if (x1 <= x0 || y1 <= y0) return true; // nothing shows
    const long w = x1 - x0, h = y1 - y0;
    if (draw_into_target(x0, y0, x1, y1)) return true;
    if (w > max_layer_pixels / h) return false;
    cairo_surface_t* layer = kept_layer.at_least(w, h);
    if (!layer) return false;
    unsigned char* data = cairo_image_surface_get_data(layer);
    const long stride = cairo_image_surface_get_stride(layer);
    fill_pixels(data, stride, x0, y0, x0, y0, x1, y1);
    cairo_surface_mark_dirty_rectangle(layer, 0, 0, static_cast<int>(w), static_cast<int>(h));
    cairo_save(cr);
    cairo_set_source_surface(cr, layer, static_cast<double>(x0), static_cast<double>(y0));
    cairo_new_path(cr);
    cairo_rectangle(cr, static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(w),
                    static_cast<double>(h));
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

void RowMarks::draw() {
    for (size_t row = 0; row < rows; ++row)
        cut(row, runs_[row].r.x1);
    if (draw_as_image()) {
        for (std::vector<MarkRect>& rects : closed_)
            rects.clear();
        return;
    }
    for (size_t c = 0; c < colors_.size(); ++c) {
        std::vector<MarkRect>& rects = closed_[c];
        if (rects.empty()) continue;
        jgraphics_set_source_jrgba(g_, &colors_[c]);
        for (const MarkRect& r : rects)
            jgraphics_rectangle(g_, r.x0, r.y, r.x1 - r.x0, r.h);
        jgraphics_fill(g_);
        rects.clear();
    }
}

} // namespace vyr::boxes
