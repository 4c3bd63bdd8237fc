// The scroll bar under the pointer: arrow steps, jumps and drags, the wheel, and hovering.
#include "scrollbar.h"

namespace {

// Shift on the wheel scrolls ten times finer.
constexpr long shift_key = 2;
// One turn of the wheel moves the centre by this many range units.
constexpr double wheel_units = 20;

struct pointer {
    double pos;    // along the axis, box-local
    double length; // L
};

pointer pointer_at(scrollbar_box* x, vyr_object* view, vyr_pt pt) {
    vyr_rect rect{};
    jbox_get_rect_for_view(&x->header.b_ob, view, &rect);
    return {scrollbar_along(x, pt), scrollbar_axis_of(x, rect).length};
}

// The value whose drawn position is under the pointer (the body is centred 4 pixels before
// that position). A bar with no track has no position to point at: the value stays.
double value_under(scrollbar_box* x, const pointer& p) {
    const double track = scrollbar_track_length(p.length);
    if (!(track > 0)) return x->value;
    return (p.pos - 4 - scrollbar_arrow_length) / track * scrollbar_span(x);
}

} // namespace

void scrollbar_mousedown(scrollbar_box* x, vyr_object* view, vyr_pt pt, long) {
    const float step = scrollbar_span(x) * 0.1f;
    const pointer p = pointer_at(x, view, pt);
    switch (scrollbar_zone_at(p.pos, p.length)) {
    case scrollbar_zone::start_arrow:
        scrollbar_user_change(x, x->value - step);
        break;
    case scrollbar_zone::end_arrow:
        scrollbar_user_change(x, x->value + step);
        break;
    default:
        scrollbar_user_change(x, value_under(x, p));
        break;
    }
}

// No grab offset is kept: the thumb follows the pointer itself wherever the drag started.
void scrollbar_mousedrag(scrollbar_box* x, vyr_object* view, vyr_pt pt, long) {
    scrollbar_user_change(x, value_under(x, pointer_at(x, view, pt)));
}

void scrollbar_mouseup(scrollbar_box*, vyr_object*, vyr_pt, long) {}

void scrollbar_mouseenter(scrollbar_box* x, vyr_object* view, vyr_pt pt, long) {
    const pointer p = pointer_at(x, view, pt);
    x->hover = static_cast<int8_t>(scrollbar_zone_at(p.pos, p.length));
    jbox_redraw(&x->header);
}

// Redraws only when the pointer crosses into another zone.
void scrollbar_mousemove(scrollbar_box* x, vyr_object* view, vyr_pt pt, long) {
    const pointer p = pointer_at(x, view, pt);
    const auto zone = static_cast<int8_t>(scrollbar_zone_at(p.pos, p.length));
    if (zone == x->hover) return;
    x->hover = zone;
    jbox_redraw(&x->header);
}

void scrollbar_mouseleave(scrollbar_box* x, vyr_object*, vyr_pt, long) {
    x->hover = static_cast<int8_t>(scrollbar_zone::outside);
    jbox_redraw(&x->header);
}

long scrollbar_mousewheel(scrollbar_box* x, vyr_object*, vyr_pt, long modifiers, double dx,
                          double dy) {
    if (modifiers & shift_key) {
        dx *= 0.1;
        dy *= 0.1;
    }
    const double turn = x->orientation == 0 ? dx : dy;
    scrollbar_user_change(x, x->value - turn * wheel_units);
    return 1;
}
