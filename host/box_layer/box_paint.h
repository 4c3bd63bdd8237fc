// Boxes painted by their own "paint" onto a canvas, as the pictures of a box, of a patcher
// and of a window make them. Main thread only.
#pragma once

#include "box_layer/box_data.h"
#include "draw/graphics.h"

#include <string>

namespace vyr::box {

// The pixels of an image side that is `extent` long: at least 1, and at most 8192 whatever a
// rectangle says.
int image_pixels(double extent);

// Paints one box in `view` with its origin at `at` on the canvas, clipped to its rectangle's
// size. A box whose class leaves the frame to the host gets a thin dark one.
void paint_box(vyr_object* box, const BoxData& data, vyr_object* view, cairo_t* cr, vyr_pt at);

// Writes the canvas as a PNG file. Returns "" or the error.
std::string write_picture(draw::Canvas& canvas, const std::string& path);

} // namespace vyr::box
