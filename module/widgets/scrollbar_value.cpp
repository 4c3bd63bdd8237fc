// The scroll bar's value model: the rule that keeps the centre inside the range, and the output
// that reports it.
#include "scrollbar.h"

#include <algorithm>
#include <cmath>

float scrollbar_value_rule(const scrollbar_box* x, double f) {
    const float p = x->percentage;
    const float lo = x->range[0], hi = x->range[1];
    float v = static_cast<float>(f);
    // The lower bound counts the thumb in range units, the upper one as a share of the range;
    // with the range 0 to 100 both leave half a thumb. A NaN falls to the lower bound.
    const float lower = lo + p * 0.5f;
    if (!(v > lower)) {
        v = lower;
    } else {
        const float span = hi - lo;
        const float upper = hi - span * (p / 200.0f);
        v = std::min(v, upper);
    }
    if (p > lo && p > hi) v -= p - hi;
    // Only a range or percentage that is itself not finite gets here with no number; such a
    // value is never stored or sent.
    if (!std::isfinite(v)) v = std::isfinite(lo) ? lo : 0.0f;
    return v;
}

void scrollbar_output(scrollbar_box* x) {
    if (x->sending) return;
    x->sending = 1;
    vyr_atom out[2];
    atom_setfloat(&out[0], x->value);
    atom_setfloat(&out[1], x->percentage);
    object_notify(x, g_scrollbar_symbols.modified, out);
    outlet_anything(x->outlet, g_scrollbar_symbols.list, 2, out);
    x->sending = 0;
}

void scrollbar_user_change(scrollbar_box* x, double v) {
    x->value = scrollbar_value_rule(x, v);
    jbox_redraw(&x->header);
    object_attr_setfloat(x, g_scrollbar_symbols.value, x->value);
    scrollbar_output(x);
}
