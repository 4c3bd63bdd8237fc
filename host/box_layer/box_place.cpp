// Where each box of a patcher stands: a painting box's own rectangle, else a place the host
// keeps for it, as patching_rect gives it or below the boxes made before it.
#include "box_layer/box_data.h"
#include "core/state.h"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <cmath>
#include <vector>

namespace vyr::box {
namespace {

// Keeps a rectangle for each placed object and works out where a new one goes. An object with
// BoxData uses the rectangle stored there; another live object gets a Place extension on its first
// set_place, and place_of looks in the same order. The address of place_key, not its value,
// identifies that extension. take_patching_rect pulls an explicit position out of an argument
// list, while place_below_others finds one under the existing boxes, measuring the text of an
// object that has no BoxData.
const char place_key = 0;

struct Place : Extension {
    vyr_rect rect{};
};

constexpr double margin = 10, gap = 8;
constexpr double text_padding = 6, min_text_width = 40, max_text_width = 600;

bool finite(const vyr_rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height);
}

} // namespace

std::optional<vyr_rect> place_of(vyr_object* x) {
    if (!object_is_live(x)) return std::nullopt;
    if (const BoxData* data = box_data(x)) return data->rect;
    if (const auto* p = static_cast<const Place*>(object_extension(x, &place_key))) return p->rect;
    return std::nullopt;
}

void set_place(vyr_object* x, const vyr_rect& r) {
    if (!object_is_live(x) || !finite(r)) return;
    // A size below 1, such as an omitted one given as 0, is stored as 1.
    const vyr_rect kept{r.x, r.y, std::max(r.width, 1.0), std::max(r.height, 1.0)};
    if (BoxData* data = box_data(x)) {
        data->rect = kept;
        jbox_redraw(data->box);
        return;
    }
    auto* p = static_cast<Place*>(object_extension(x, &place_key));
    if (!p) {
        auto made = std::make_unique<Place>();
        // The raw pointer stays valid after the move, which passes on ownership but leaves the
        // Place where it is.
        p = made.get();
        object_set_extension(x, &place_key, std::move(made));
    }
    p->rect = kept;
}

std::string box_text(vyr_object* x) {
    std::string text = object_classname(x)->s_name;
    if (vyr_object_state* st = state_of(x))
        if (!st->box_args.empty()) text += " " + atoms_text(st->box_args);
    return text;
}

double box_text_width(const std::string& text) {
    // Nothing is drawn, so one pixel is enough; cairo needs a context to measure text with.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, systemfontname(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, box_font_size);
    cairo_text_extents_t e{};
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return e.x_advance;
}

double text_box_width(vyr_object* x) {
    // A text 50.3 wide gives 51 + 12 = 63. Short texts still get 40, and long ones stop at 600.
    return std::clamp(std::ceil(box_text_width(box_text(x))) + 2 * text_padding, min_text_width,
                      max_text_width);
}

void place_below_others(vyr_object* patcher, vyr_object* x) {
    // Starts at 2, so that in an empty patcher the gap added below gives y = 10, the margin.
    double bottom = margin - gap;
    for (vyr_object* b : patcher_boxes(patcher))
        if (b != x)
            if (std::optional<vyr_rect> r = place_of(b))
                bottom = std::max(bottom, r->y + r->height);
    vyr_rect r{margin, bottom + gap, 0, 0};
    if (const BoxData* data = box_data(x)) {
        r.width = data->rect.width;
        r.height = data->rect.height;
    } else {
        r.width = text_box_width(x);
        r.height = text_box_height;
    }
    set_place(x, r);
}

std::optional<vyr_rect> take_patching_rect(std::vector<vyr_atom>& args) {
    static vyr_symbol* const s_at_rect = sym("@patching_rect");
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].a_type != VYR_A_SYM || args[i].a_w.w_sym != s_at_rect) continue;
        size_t end = i + 1;
        double v[4] = {0, 0, 0, 0};
        int n = 0;
        // Reading stops at the first atom that is not a number, or after four; a fifth number
        // stays in args.
        while (end < args.size() && n < 4 &&
               (args[end].a_type == VYR_A_LONG || args[end].a_type == VYR_A_FLOAT))
            v[n++] = atom_getfloat(&args[end++]);
        // The key and its numbers are removed even when there are too few of them to give a
        // position.
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(end));
        if (n < 2) return std::nullopt;
        return vyr_rect{v[0], v[1], n > 2 ? v[2] : 0, n > 3 ? v[3] : 0};
    }
    return std::nullopt;
}

} // namespace vyr::box
