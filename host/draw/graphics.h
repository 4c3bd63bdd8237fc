// The drawing context behind vyr_jgraphics, and the canvases boxes are painted on.
// A box's "paint" finds its context through patcherview_get_jgraphics(view): the host makes a
// context current for one view around each paint (PaintScope), with the origin moved to the
// box's top left corner. Main thread only.
#pragma once

#include <cairo.h>
#include <vyr/vyr.h>

struct vyr_jgraphics {
    cairo_t* cr;
};

namespace vyr::draw {

// An opaque white RGB image of a given size; owns its cairo surface and context.
class Canvas {
  public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const;
    int width() const { return width_; }
    int height() const { return height_; }
    cairo_t* cr() { return cr_; }
    // The image itself (a window on screen shows it as it is).
    cairo_surface_t* surface() { return surface_; }
    // Writes the image as PNG. Returns 0, or VYR_ERR_GENERIC when the file cannot be written.
    vyr_err write_png(const char* path);

  private:
    int width_, height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// While alive, patcherview_get_jgraphics(view) answers a context that draws on `cr` with the
// origin at (x, y) and clipped to the rectangle w x h there. Scopes nest (a later one for the
// same view wins until it ends).
class PaintScope {
  public:
    PaintScope(vyr_object* view, cairo_t* cr, const vyr_rect& area);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

  private:
    vyr_object* view_;
    vyr_jgraphics graphics_;
    vyr_jgraphics* previous_;
};

// Leaves cairo's and fontconfig's caches alone at exit: a toolkit that shows windows keeps
// cairo objects alive until the process ends. Call once the toolkit is up.
void keep_drawing_caches();

} // namespace vyr::draw
