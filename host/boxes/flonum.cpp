// "flonum": a float box. It shows at most three decimals, and a point after whole numbers
// ("120.").
#include "boxes/box_look.h"
#include "boxes/numeric_box.h"
#include "boxes/standard_boxes.h"

#include <cmath>
#include <cstdio>

namespace vyr::boxes {
namespace {

std::string flonum_text(const numeric_box* x) {
    if (x->format == format_midi_note) return midi_note_name(static_cast<long>(x->value));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", x->value);
    std::string s(buf);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (s == "-0.") s = "0.";
    return s;
}

constexpr NumericKind flonum_kind{false, flonum_text, 0.01};

} // namespace

void register_flonum_class() {
    make_numeric_class("flonum", &flonum_kind);
}

} // namespace vyr::boxes
