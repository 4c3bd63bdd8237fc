// "flonum": a float box. It shows at most three decimals and six digits, and a point after
// whole numbers ("120.").
#include "standard_boxes/box_look.h"
#include "standard_boxes/numeric_box.h"
#include "standard_boxes/standard_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vyr::boxes {
namespace {

std::string flonum_text(const numeric_box* x) {
    if (x->format == format_midi_note) return midi_note_name(static_cast<long>(x->value));
    // Six digits at most, so that large times still fit the box.
    const double magnitude = std::fabs(x->value);
    const int whole = magnitude < 1 ? 1 : static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int decimals = whole >= 6 ? 0 : std::min(3, 6 - whole);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x->value);
    if (decimals == 0) return std::string(buf) + ".";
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
