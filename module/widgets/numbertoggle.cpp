// numbertoggle: registration, construction, the click and the drawing.
#include "numbertoggle.h"

#include "module_globals.h"
#include "widgets/widget_methods.h"

#include <cinttypes>
#include <cstddef>

namespace {

// The box flags: draw the first inlet, no host frame, transparent, resizable both ways,
// takes the focus when clicked.
constexpr long numbertoggle_box_flags = VYR_BOX_DRAWFIRSTIN | VYR_BOX_NODRAWBOX |
                                        VYR_BOX_TRANSPARENT | VYR_BOX_GROWBOTH | VYR_BOX_HILITE;

// Filled in by numbertoggle_register_class before the class is created, so a click finds it ready.
vyr_symbol* s_state = nullptr;

void* numbertoggle_new(vyr_symbol*, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    // Tested before the allocation, so giving up here leaves nothing to free.
    if (!d) return nullptr;
    auto* x = static_cast<numbertoggle_box*>(object_alloc(g_module.numbertoggle_class));
    if (!x) return nullptr;
    jbox_new(&x->header, numbertoggle_box_flags, argc, argv);
    x->header.b_firstin = x;
    // Runs after jbox_new, because the attributes are written into a box whose header must already
    // be set up.
    attr_dictionary_process(x, d);
    x->outlet = outlet_new(x, nullptr);
    jbox_ready(&x->header);
    return x;
}

void numbertoggle_free(numbertoggle_box* x) {
    jbox_free(&x->header);
}

// A click anywhere, with any modifier keys, flips the state through the attribute interface,
// so that attached objects hear of it.
void numbertoggle_mousedown(numbertoggle_box* x, vyr_object*, vyr_pt, long) {
    // Any non-zero state counts as on, so a state of 5 goes to 0 with the first click and to 1
    // with the next.
    object_attr_setchar(x, s_state, x->state == 0 ? 1 : 0);
    jbox_redraw(&x->header);
}

void numbertoggle_paint(numbertoggle_box* x, vyr_object* view) {
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    vyr_rect rect{};
    jbox_get_rect_for_view(&x->header.b_ob, view, &rect);
    const double w = rect.width, h = rect.height;

    jgraphics_set_line_width(g, 1);
    double text_grey;
    // The branch picks the background and the text grey together: dark text (0.2) on the darker
    // fill when on, pale text (0.7) on the lighter fill when off.
    if (x->state != 0) {
        jgraphics_set_source_rgb(g, 0.7, 0.7, 0.7);
        jgraphics_rectangle(g, 0, 0, w, h - 1);
        jgraphics_fill(g);
        jgraphics_set_source_jrgba(g, &x->color);
        // The bar has a fixed place, rows 12 to 15, whatever the height of the box. In the default
        // height of 17 it ends just above the border's bottom row.
        jgraphics_rectangle(g, 0, 12, w, 4);
        jgraphics_fill(g);
        text_grey = 0.2;
    } else {
        jgraphics_set_source_rgb(g, 0.9, 0.9, 0.9);
        jgraphics_rectangle(g, 0, 0, w, h);
        jgraphics_fill(g);
        text_grey = 0.7;
    }

    jgraphics_set_source_rgb(g, text_grey, text_grey, text_grey);
    char text[16]; // at most 15 characters are shown
    // The cast makes the argument match PRId64 whatever type vyr_long is. A longer number loses
    // its last digits: 1234567890123456 shows as 123456789012345.
    snprintf_zero(text, sizeof text, "%" PRId64, static_cast<int64_t>(x->number));
    jgraphics_select_font_face(g, systemfontname(), VYR_FONT_SLANT_NORMAL, VYR_FONT_WEIGHT_NORMAL);
    jgraphics_set_font_size(g, 9);
    double text_w = 0, text_h = 0;
    jgraphics_text_measure(g, text, &text_w, &text_h);
    // Centres the text across the box: a width of 15 and a text 5 wide give 7.5 - 2.5 = 5.
    jgraphics_move_to(g, w * 0.5 - text_w * 0.5, h - text_h + 1);
    jgraphics_show_text(g, text);

    jgraphics_set_line_width(g, 1);
    jgraphics_set_source_rgb(g, 0.2, 0.2, 0.2);
    // The half-pixel inset puts a line of width 1 exactly on the outermost pixels: at width 15 it
    // runs from 0.5 to 14.5 and covers columns 0 and 14. It is stroked last so that the fills do
    // not cover it.
    jgraphics_rectangle(g, 0.5, 0.5, w - 1, h - 1);
    jgraphics_stroke(g);
}

// Used for state, number and color, the three attributes that numbertoggle_paint reads. The
// attribute must already have been added to c.
void add_paint_property(vyr_class* c, const char* attr) {
    class_attr_addattr_parse(c, attr, "paint", gensym("long"), 0, "1");
}

} // namespace

// The class pointer is published only at the end, after the methods and attributes are in place;
// numbertoggle_new allocates from it. If class_new fails, the pointer is left as it was.
void numbertoggle_register_class() {
    s_state = gensym("state");
    vyr_class* c =
        class_new("numbertoggle", VYR_METHOD(numbertoggle_new), VYR_METHOD(numbertoggle_free),
                  sizeof(numbertoggle_box), nullptr, VYR_A_GIMME, 0);
    if (!c) return;
    jbox_initclass(c, 0);
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);

    class_addmethod(c, VYR_METHOD(numbertoggle_paint), "paint", VYR_A_CANT, 0);
    class_addmethod(c, VYR_METHOD(numbertoggle_mousedown), "mousedown", VYR_A_CANT, 0);

    // The attribute reaches the field by its offset, with no accessor of its own, so the type
    // named here must keep matching the field's width.
    class_addattr(c, attr_offset_new("state", gensym("long"), VYR_ATTR_FLAGS_NONE, nullptr, nullptr,
                                     offsetof(numbertoggle_box, state)));
    class_attr_addattr_parse(c, "state", "default", gensym("long"), 0, "0");
    add_paint_property(c, "state");

    class_addattr(c, attr_offset_new("number", gensym("atom_long"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(numbertoggle_box, number)));
    class_attr_addattr_parse(c, "number", "default", gensym("atom_long"), 0, "0");
    add_paint_property(c, "number");

    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, VYR_ATTR_FLAGS_NONE,
                                           nullptr, VYR_METHOD(jgraphics_attr_setrgba), 0,
                                           offsetof(numbertoggle_box, color)));
    class_attr_addattr_parse(c, "color", "default", gensym("float64"), 0, "1.0 0.0 0.0 1.0");
    add_paint_property(c, "color");

    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 15. 17.");

    class_register(common_symbols_gettable()->s_box, c);
    g_module.numbertoggle_class = c;
}
