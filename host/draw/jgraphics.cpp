// The 2-D drawing calls of a paint, on cairo. A null context (a paint outside the host's paint
// scope) draws nothing, and a non-finite coordinate leaves the path alone: nothing a box
// computes can put the surface into an error state.
#include "graphics.h"

#include <cmath>

namespace {

bool all_finite(double a) {
    return std::isfinite(a);
}
bool all_finite(double a, double b) {
    return std::isfinite(a) && std::isfinite(b);
}
bool all_finite(double a, double b, double c, double d) {
    return all_finite(a, b) && all_finite(c, d);
}

double unit(double v) {
    return std::isfinite(v) ? std::fmin(std::fmax(v, 0.0), 1.0) : 0.0;
}

} // namespace

extern "C" {

void jgraphics_set_source_rgb(vyr_jgraphics* g, double r, double gr, double b) {
    if (g) cairo_set_source_rgb(g->cr, unit(r), unit(gr), unit(b));
}

void jgraphics_set_source_rgba(vyr_jgraphics* g, double r, double gr, double b, double a) {
    if (g) cairo_set_source_rgba(g->cr, unit(r), unit(gr), unit(b), unit(a));
}

void jgraphics_set_source_jrgba(vyr_jgraphics* g, const vyr_rgba* c) {
    if (g && c) jgraphics_set_source_rgba(g, c->red, c->green, c->blue, c->alpha);
}

void jgraphics_set_line_width(vyr_jgraphics* g, double w) {
    if (g && all_finite(w) && w >= 0) cairo_set_line_width(g->cr, w);
}

void jgraphics_rectangle(vyr_jgraphics* g, double x, double y, double w, double h) {
    if (g && all_finite(x, y, w, h)) cairo_rectangle(g->cr, x, y, w, h);
}

void jgraphics_move_to(vyr_jgraphics* g, double x, double y) {
    if (g && all_finite(x, y)) cairo_move_to(g->cr, x, y);
}

void jgraphics_line_to(vyr_jgraphics* g, double x, double y) {
    if (g && all_finite(x, y)) cairo_line_to(g->cr, x, y);
}

void jgraphics_close_path(vyr_jgraphics* g) {
    if (g) cairo_close_path(g->cr);
}

void jgraphics_fill(vyr_jgraphics* g) {
    if (g) cairo_fill(g->cr);
}

void jgraphics_stroke(vyr_jgraphics* g) {
    if (g) cairo_stroke(g->cr);
}

void jgraphics_select_font_face(vyr_jgraphics* g, const char* family, vyr_font_slant slant,
                                vyr_font_weight weight) {
    if (!g) return;
    cairo_select_font_face(
        g->cr, family && *family ? family : systemfontname(),
        slant == VYR_FONT_SLANT_ITALIC ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        weight == VYR_FONT_WEIGHT_BOLD ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
}

void jgraphics_set_font_size(vyr_jgraphics* g, double size) {
    if (g && all_finite(size) && size > 0) cairo_set_font_size(g->cr, size);
}

// Width is the advance of the text; height the line height of the font (ascent plus descent),
// the same for every text of one font.
void jgraphics_text_measure(vyr_jgraphics* g, const char* utf8, double* width, double* height) {
    double w = 0, h = 0;
    if (g && utf8) {
        cairo_text_extents_t text;
        cairo_text_extents(g->cr, utf8, &text);
        cairo_font_extents_t font;
        cairo_font_extents(g->cr, &font);
        w = text.x_advance;
        h = font.ascent + font.descent;
    }
    if (width) *width = w;
    if (height) *height = h;
}

// The current point is the start of the text's baseline.
void jgraphics_show_text(vyr_jgraphics* g, const char* utf8) {
    if (g && utf8 && cairo_has_current_point(g->cr)) cairo_show_text(g->cr, utf8);
}

} // extern "C"
