// Where a pianoroll shows a time and a pitch, read from its extents as its listeners see them
// (the ruler above the roll is 16 pixels): box-local, in the middle of the pitch's row.
#pragma once

#include <vyr/vyr.h>

inline vyr_pt roll_place(vyr_object* roll, double time, double pitch) {
    float domain[2] = {0, 1}, range[2] = {0, 1};
    object_attr_getfloat_array(roll, gensym("visible_domain"), 2, domain);
    object_attr_getfloat_array(roll, gensym("visible_range"), 2, range);
    vyr_rect r{};
    jbox_get_rect_for_view(roll, nullptr, &r);
    const double ms_per_pixel = domain[1] / r.width;
    const double row = 8 * object_attr_getfloat(roll, gensym("zoom_y"));
    const double top = static_cast<double>(range[0]) + range[1];
    return {(time - domain[0]) / ms_per_pixel, 16 + (top - pitch - 1) * row + row / 2};
}
