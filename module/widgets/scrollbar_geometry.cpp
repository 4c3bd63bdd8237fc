// Lengths and zones along the scroll bar's axis, shared by the drawing and the pointer.
#include "scrollbar.h"

// Reduces rectangles and pointer positions to one dimension, so that callers use the same
// arithmetic for both orientations: 0 runs along the width, anything else along the height.
scrollbar_axis scrollbar_axis_of(const scrollbar_box* x, const vyr_rect& r) {
    return x->orientation == 0 ? scrollbar_axis{r.width, r.height}
                               : scrollbar_axis{r.height, r.width};
}

double scrollbar_along(const scrollbar_box* x, vyr_pt pt) {
    return x->orientation == 0 ? pt.x : pt.y;
}

// Negative for a bar shorter than its two arrows, so callers test it before dividing by it.
double scrollbar_track_length(double length) {
    return length - 2 * scrollbar_arrow_length;
}

float scrollbar_span(const scrollbar_box* x) {
    return x->range[1] - x->range[0];
}

// Where the arrows of a short bar overlap, the start arrow wins because it is tested first.
scrollbar_zone scrollbar_zone_at(double pos, double length) {
    if (pos < scrollbar_arrow_length) return scrollbar_zone::start_arrow;
    if (pos > length - scrollbar_arrow_length) return scrollbar_zone::end_arrow;
    return scrollbar_zone::track;
}
