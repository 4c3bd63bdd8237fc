// "panel": a filled rectangle, usually behind other boxes.
#include "standard_boxes/box_look.h"
#include "standard_boxes/standard_boxes.h"

#include <cstddef>

namespace vyr::boxes {
namespace {

// Draws a rectangle with an optional border and rounded corners, and tells callers whether it
// hides what lies behind it. Registration ties each look attribute to a struct field by offset, so
// painting and the opacity test read the fields directly. Registration has to come before the
// first box, since the constructor allocates from the class pointer it sets.
struct panel_box {
    vyr_box b;
    vyr_rgba bgcolor;
    vyr_rgba bordercolor;
    double border;
    double rounded;
    char ignoreclick;
};

vyr_class* panel_class = nullptr;

void panel_paint(panel_box* x, vyr_object* view) {
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    vyr_rect r{};
    jbox_get_rect_for_view(&x->b.b_ob, view, &r);
    // The border is the whole rectangle filled in its colour, with the background laid over it,
    // inset by b. A border of 2 on a panel 128 wide with corners of 8 leaves a fill 124 wide with
    // corners of 6.
    const double b = x->border > 0 ? x->border : 0;
    if (b > 0) fill_rect(g, x->bordercolor, 0, 0, r.width, r.height, x->rounded);
    fill_rect(g, x->bgcolor, b, b, r.width - 2 * b, r.height - 2 * b, x->rounded - b);
}

void* panel_new(vyr_symbol*, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    auto* x = static_cast<panel_box*>(object_alloc(panel_class));
    if (!x) return nullptr;
    jbox_new(&x->b, VYR_BOX_NODRAWBOX, argc, argv);
    x->b.b_firstin = x;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void panel_free(panel_box* x) {
    jbox_free(&x->b);
}

} // namespace

// The class is compared before the cast, because other boxes lack these fields; null, or a call
// before registration, gives false.
bool panel_is_opaque(vyr_object* box) {
    if (!box || !panel_class || box->o_class != panel_class) return false;
    const auto* x = reinterpret_cast<const panel_box*>(box);
    // Without a border or rounded corners it is one rectangle of its background colour.
    return !(x->border > 0) && !(x->rounded > 0) && x->bgcolor.alpha >= 1;
}

void register_panel_class() {
    vyr_class* c = class_new("panel", as_method(panel_new), as_method(panel_free),
                             sizeof(panel_box), nullptr, VYR_A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);
    class_addmethod(c, as_method(panel_paint), "paint", VYR_A_CANT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0,
                             "0. 0. 128. 128.");
    // A mid grey on which both dark and light captions read.
    add_color_attr(c, "bgcolor", offsetof(panel_box, bgcolor), "0.47 0.48 0.51 1.");
    add_color_attr(c, "bordercolor", offsetof(panel_box, bordercolor), "0.3 0.3 0.3 1.");
    add_float_attr(c, "border", offsetof(panel_box, border), "0.");
    add_float_attr(c, "rounded", offsetof(panel_box, rounded), "8.");
    add_flag_attr(c, "ignoreclick", offsetof(panel_box, ignoreclick), "0");
    class_register(common_symbols_gettable()->s_box, c);
    panel_class = c;
}

} // namespace vyr::boxes
