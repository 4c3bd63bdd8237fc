// Zoomed far out, a row of the piano roll holds more notes than it has pixels. A note at most
// two pixels long shows as a mark (what its outline would cover), and a row's marks are joined
// into runs, each run one rectangle, all runs of a colour one fill: painting such a view costs
// what its pixels cost, not what its notes do. Marks lie on whole pixels; where the drawing's
// pixels are the box's own, they are written into one image laid over it.
//
// The marks of a row come in time order, so from left to right: a mark is drawn over what the
// row showed until then, and a note drawn on its own (a longer one) cuts the row's run where
// it begins, so that it is drawn over the marks before it and under those after it.
// Main thread only.
#pragma once

#include <vyr/vyr.h>

#include <array>
#include <cstddef>
#include <vector>

namespace vyr::boxes {

inline bool same_color(const vyr_rgba& a, const vyr_rgba& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

struct MarkRect {
    double x0, x1, y, h; // from x0 to x1, from y down h
};

class RowMarks {
  public:
    static constexpr size_t rows = 128;

    explicit RowMarks(vyr_jgraphics* g) : g_(g) {}
    // A mark in row `row` (0 to 127), over whatever the row showed there.
    void add(size_t row, const MarkRect& r, const vyr_rgba& color);
    // Something drawn on its own in row `row` begins at x: the row's run ends there.
    void cut(size_t row, double x);
    // Draws every mark not drawn yet; the rows start again empty.
    void draw();

  private:
    struct Run {
        MarkRect r{};
        size_t color = 0;
        bool open = false;
    };
    size_t color_index(const vyr_rgba& c);
    // Writes the marks into an image laid over the drawing, when they fall on whole pixels
    // of it; false when they do not (or without memory for the image): then they are filled.
    bool draw_as_image();
    // Opaque marks on an image's own pixels, within a clip of whole pixels, are written
    // straight into it: an opaque pixel laid over another gives that pixel, so the picture is
    // the layer's without the layer. False when that cannot be done.
    bool draw_into_target(long x0, long y0, long x1, long y1);
    // Sets the marks' pixels within x0..x1, y0..y1 (the drawing's units) in a buffer of
    // 32-bit pixels whose first one lies at (left, top).
    void fill_pixels(unsigned char* data, long stride, long left, long top, long x0, long y0,
                     long x1, long y1) const;

    vyr_jgraphics* g_;
    std::array<Run, rows> runs_{};
    std::vector<vyr_rgba> colors_;
    std::vector<std::vector<MarkRect>> closed_; // by colour
};

} // namespace vyr::boxes
