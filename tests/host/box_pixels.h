// Reading back the PNG files that snapshots write, to check colours at the pixels that matter
// (never whole images).
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace box_pixels {

// Loads a PNG through cairo and turns its pixels into plain colours from 0 to 1 without alpha,
// which near compares within a tolerance. The image constructor decodes the whole file, so the
// lookups afterwards no longer need it. A file that cairo cannot read leaves an image of size 0 by
// 0, which ok reports.
struct rgb {
    double r, g, b;
};

// Each part must match on its own; the default of 0.02 allows about 5 steps of 255.
inline bool near(rgb a, rgb b, double tolerance = 0.02) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}

// A colour of alpha `a` laid over another.
inline rgb over(rgb top, double a, rgb under) {
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a),
            top.b * a + under.b * (1 - a)};
}

inline constexpr rgb white{1, 1, 1};

inline std::string text(rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

class image {
  public:
    explicit image(const std::string& path) {
        // cairo returns a surface object even when reading fails, so the status tells success and
        // the destroy below is due in both cases.
        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            width_ = cairo_image_surface_get_width(s);
            height_ = cairo_image_surface_get_height(s);
            // Rows may be padded, so they are found by stride and not by width times 4.
            const int stride = cairo_image_surface_get_stride(s);
            const bool has_alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
            cairo_surface_flush(s);
            const unsigned char* data = cairo_image_surface_get_data(s);
            for (int y = 0; y < height_; ++y)
                for (int x = 0; x < width_; ++x) {
                    uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
                    // Without an alpha channel the top byte is undefined, so such pixels count as
                    // opaque.
                    double a = has_alpha ? ((p >> 24) & 0xff) / 255.0 : 1.0;
                    auto part = [&](int shift) {
                        double v = ((p >> shift) & 0xff) / 255.0;
                        // cairo stores colours multiplied by alpha, and dividing undoes that: 128
                        // at alpha 128 becomes 1. Full transparency has no colour to recover and
                        // gives 0.
                        return a > 0 ? v / a : 0.0;
                    };
                    pixels_.push_back({part(16), part(8), part(0)});
                }
        }
        cairo_surface_destroy(s);
    }
    bool ok() const { return width_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    rgb at(int x, int y) const { return pixels_.at(static_cast<size_t>(y * width_ + x)); }
    // The darkest grey (by the mean of the three parts) in a rectangle of pixels.
    double darkest(int x0, int y0, int x1, int y1) const {
        // Starts at white, the upper limit, and both corners of the rectangle are included.
        double best = 1;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                rgb c = at(x, y);
                best = std::fmin(best, (c.r + c.g + c.b) / 3);
            }
        return best;
    }

  private:
    int width_ = 0, height_ = 0;
    std::vector<rgb> pixels_;
};

} // namespace box_pixels
