// scrollbar: registration, construction and the messages that set and report the value.
#include "scrollbar.h"

#include "module_globals.h"
#include "widgets/widget_methods.h"

#include <cmath>
#include <cstddef>
#include <string>

// Registers the scrollbar class, builds its boxes and handles the messages that change or report
// the thumb. An int or a float goes through scrollbar_user_change and so ends in an output, while
// "set" and "setpercentage" store their result directly and only redraw. Drawing, pointer and
// notification handlers are bound to the class here but work elsewhere. Registration has to come
// before the first box, since it fills these symbols and the class pointer that scrollbar_new
// allocates from.
scrollbar_symbols g_scrollbar_symbols{};

namespace {

// The box flags: draw the first inlet, no host frame, inlets drawn after painting,
// transparent, resizable both ways.
constexpr long scrollbar_box_flags = VYR_BOX_DRAWFIRSTIN | VYR_BOX_NODRAWBOX | VYR_BOX_DRAWINLAST |
                                     VYR_BOX_TRANSPARENT | VYR_BOX_GROWBOTH;

// The thickness "oksize" keeps across the axis.
constexpr double bar_thickness = 18;

// Shared by "setpercentage" and the clip filter of the `percentage` attribute, so that both ways
// of setting it obey the same limits.
constexpr float min_percentage = 10, max_percentage = 100;

void* scrollbar_new(vyr_symbol*, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    auto* x = static_cast<scrollbar_box*>(object_alloc(g_module.scrollbar_class));
    if (!x) return nullptr;
    jbox_new(&x->header, scrollbar_box_flags, argc, argv);
    x->header.b_firstin = x;
    x->outlet = outlet_new(x, nullptr);
    attr_dictionary_process(x, d);
    jbox_ready(&x->header);
    // Set last, so that scrollbar_oksize leaves alone any size proposed while the box is still
    // being built.
    x->ready = 1;
    return x;
}

void scrollbar_free(scrollbar_box* x) {
    jbox_free(&x->header);
}

// Moves the thumb without output or notification (the editor window's way to follow).
void scrollbar_set(scrollbar_box* x, double f) {
    // Writes the field itself instead of going through the attribute, which is what keeps this
    // silent; the redraw must therefore be asked for here.
    x->value = scrollbar_value_rule(x, f);
    jbox_redraw(&x->header);
}

void scrollbar_float(scrollbar_box* x, double f) {
    scrollbar_user_change(x, f);
}

// Takes the same path as a float. Whole numbers beyond 16777216 may be rounded, because the value
// is kept in single precision.
void scrollbar_int(scrollbar_box* x, vyr_long n) {
    scrollbar_user_change(x, static_cast<double>(n));
}

void scrollbar_bang(scrollbar_box* x) {
    scrollbar_output(x);
}

// Resizes the thumb without output or notification, as "set" moves it: the percentage is kept
// within the limits of the `percentage` attribute (a NaN changes nothing) and the centre is
// brought back inside its new bounds.
void scrollbar_setpercentage(scrollbar_box* x, double f) {
    // fmax and fmin drop a NaN in favour of their other argument, so without this test a NaN would
    // set the percentage to 10.
    if (std::isnan(f)) return;
    // 5 becomes 10, 40 stays 40 and 250 becomes 100.
    x->percentage = static_cast<float>(std::fmin(std::fmax(f, min_percentage), max_percentage));
    // Must follow the new percentage, which the rule reads. With a range of 0 to 100 and the
    // centre at 12.5, growing from 25 to 50 percent moves the centre to 25, half the new thumb.
    x->value = scrollbar_value_rule(x, x->value);
    jbox_redraw(&x->header);
}

// The caller's buffer must hold 512 characters. For any other inlet or outlet the text is left
// untouched.
void scrollbar_assist(scrollbar_box*, void*, long io, long index, char* text) {
    if (!text) return;
    if (io == 1)
        snprintf_zero(text, 512, "Input");
    else if (io == 2 && index == 0)
        snprintf_zero(text, 512, "Output");
}

// Once built, the bar keeps its thickness across the axis whatever size it is given.
long scrollbar_oksize(scrollbar_box* x, vyr_rect* proposed) {
    // A horizontal bar offered 300 by 40 becomes 300 by 18; a vertical one offered 40 by 300
    // becomes 18 by 300.
    if (x->ready && proposed) {
        if (x->orientation == 0)
            proposed->height = bar_thickness;
        else
            proposed->width = bar_thickness;
    }
    return 1;
}

// The template accepts handlers of differing signatures; each message is declared with a single
// argument type, and the 0 ends the list.
template <typename F> void add_method(vyr_class* c, F* fn, const char* name, short type) {
    class_addmethod(c, VYR_METHOD(fn), name, type, 0);
}

// Property text for one symbol: quoted, so that a label with blanks stays one symbol.
std::string quoted(vyr_symbol* s) {
    // The name is inserted as it stands, so it must not contain a double quote itself.
    return std::string("\"") + s->s_name + "\"";
}

void add_label(vyr_class* c, const char* attr, const char* label) {
    class_attr_addattr_parse(c, attr, "label", gensym("s"), 0, quoted(gensym_tr(label)).c_str());
}

void add_saved(vyr_class* c, const char* attr) {
    class_attr_addattr_parse(c, attr, "save", gensym("long"), 0, "1");
}

// One row for each colour attribute; offset must point at a vyr_rgba field, as the attribute is
// registered as four float64 values.
struct color_attr {
    const char* name;
    long offset;
    const char* label;
    const char* default_color;
};

// A new colour needs a field in scrollbar_box and a row here; the loops in add_attributes do the
// rest. The background's default alpha is 0, so it is fully transparent until changed.
const color_attr colors[] = {
    {"bgcolor", offsetof(scrollbar_box, bgcolor), "Background Color", "0.900 0.900 0.900 0.000"},
    {"guttercolor", offsetof(scrollbar_box, guttercolor), "Gutter Color",
     "0.487 0.487 0.500 0.125"},
    {"guttercolorh", offsetof(scrollbar_box, guttercolorh), "Gutter Color (Mouseover)",
     "0.487 0.487 0.500 0.500"},
    {"bodycolor", offsetof(scrollbar_box, bodycolor), "Body Color", "0.750 0.750 0.852 0.750"},
    {"bodycolorh", offsetof(scrollbar_box, bodycolorh), "Body Color (Mouseover)",
     "0.741 0.741 0.871 1.000"},
    {"bordercolor", offsetof(scrollbar_box, bordercolor), "Border Color",
     "0.608 0.608 0.678 1.000"},
    {"bordercolorh", offsetof(scrollbar_box, bordercolorh), "Border Color (Mouseover)",
     "0.447 0.447 0.522 1.000"},
    {"arrowcolorh", offsetof(scrollbar_box, arrowcolorh), "Arrow Color (Mouseover)",
     "0.996 0.996 0.996 1.000"},
};

// Each attribute is added before its properties are attached, and that order must be kept.
// patching_rect is not added here, so jbox_initclass has to run first.
void add_attributes(vyr_class* c) {
    vyr_symbol* float32 = gensym("float32");

    // The height of 18 equals bar_thickness, which suits the default horizontal orientation.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 18.");

    class_addattr(c, attr_offset_array_new("range", float32, 2, VYR_ATTR_FLAGS_NONE, nullptr,
                                           nullptr, 0, offsetof(scrollbar_box, range)));
    add_label(c, "range", "Range");
    class_attr_addattr_parse(c, "range", "default", float32, 0, "0.0 100.0");
    add_saved(c, "range");

    class_addattr(c, attr_offset_new("value", float32, VYR_ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(scrollbar_box, value)));
    add_label(c, "value", "Center Value");
    // Half of the default 25 percent of 0 to 100, so a new thumb rests at the low end and covers 0
    // to 25.
    class_attr_addattr_parse(c, "value", "default", float32, 0, "12.5");
    add_saved(c, "value");

    void* percentage = attr_offset_new("percentage", float32, VYR_ATTR_FLAGS_NONE, nullptr, nullptr,
                                       offsetof(scrollbar_box, percentage));
    // The two final ones switch on clipping at the lower and the upper limit.
    attr_addfilter_clip(percentage, min_percentage, max_percentage, 1, 1);
    class_addattr(c, percentage);
    add_label(c, "percentage", "Percentage of the range filled by the slider");
    class_attr_addattr_parse(c, "percentage", "default", float32, 0, "25.0");
    add_saved(c, "percentage");

    class_addattr(c, attr_offset_new("orientation", gensym("char"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(scrollbar_box, orientation)));
    add_label(c, "orientation", "Orientation");
    class_attr_addattr_parse(c, "orientation", "default", gensym("char"), 0, "0");
    add_saved(c, "orientation");
    class_attr_addattr_parse(c, "orientation", "style", gensym("symbol"), 0, "enumindex");
    // The order carries meaning: the stored index 0 is Horizontal and 1 is Vertical, as
    // scrollbar_oksize expects. Translating the names does not change the stored number.
    const std::string enumvals =
        quoted(gensym_tr("Horizontal")) + " " + quoted(gensym_tr("Vertical"));
    class_attr_addattr_parse(c, "orientation", "enumvals", gensym("symbol"), 0, enumvals.c_str());

    for (const auto& color : colors)
        class_addattr(
            c, attr_offset_array_new(color.name, gensym("float64"), 4, VYR_ATTR_FLAGS_NONE, nullptr,
                                     VYR_METHOD(jgraphics_attr_setrgba), 0, color.offset));
    // A separate pass after the one that adds the attributes, so every colour exists before its
    // properties are set.
    for (const auto& color : colors) {
        class_attr_addattr_parse(c, color.name, "paint", gensym("long"), 0, "1");
        add_saved(c, color.name);
    }
    for (const auto& color : colors)
        add_label(c, color.name, color.label);
    for (const auto& color : colors)
        class_attr_addattr_parse(c, color.name, "defaultname", gensym("float64"), 0,
                                 color.default_color);
}

} // namespace

void scrollbar_register_class() {
    vyr_common_symbols* common = common_symbols_gettable();
    // Stored before anything here can fail, since other code such as sequencer_open reads the
    // common symbols from g_module.
    g_module.common = common;
    // Filled by position, so the order must follow the members of scrollbar_symbols; a swapped
    // pair would compile unnoticed.
    g_scrollbar_symbols = {common->s_list,          common->s_modified,   common->s_attr_modified,
                           common->s_value,         gensym("percentage"), common->s_orientation,
                           common->s_patching_rect, common->s_getname};

    vyr_class* c = class_new("scrollbar", VYR_METHOD(scrollbar_new), VYR_METHOD(scrollbar_free),
                             sizeof(scrollbar_box), nullptr, VYR_A_GIMME, 0);
    if (!c) return;
    jbox_initclass(c, 0);
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);

    add_method(c, scrollbar_bang, "bang", VYR_A_NOTHING);
    add_method(c, scrollbar_int, "int", VYR_A_LONG);
    add_method(c, scrollbar_float, "float", VYR_A_FLOAT);
    add_method(c, scrollbar_set, "set", VYR_A_FLOAT);
    add_method(c, scrollbar_setpercentage, "setpercentage", VYR_A_FLOAT);
    add_method(c, scrollbar_paint, "paint", VYR_A_CANT);
    add_method(c, scrollbar_mousedown, "mousedown", VYR_A_CANT);
    add_method(c, scrollbar_mousedrag, "mousedrag", VYR_A_CANT);
    add_method(c, scrollbar_mouseup, "mouseup", VYR_A_CANT);
    add_method(c, scrollbar_mouseenter, "mouseenter", VYR_A_CANT);
    add_method(c, scrollbar_mouseleave, "mouseleave", VYR_A_CANT);
    add_method(c, scrollbar_mousemove, "mousemove", VYR_A_CANT);
    add_method(c, scrollbar_mousewheel, "mousewheel", VYR_A_CANT);
    add_method(c, scrollbar_oksize, "oksize", VYR_A_CANT);
    add_method(c, scrollbar_notify, "notify", VYR_A_CANT);
    add_method(c, scrollbar_assist, "assist", VYR_A_CANT);

    add_attributes(c);

    class_register(common->s_box, c);
    // Reached only when class_new succeeded.
    g_module.scrollbar_class = c;
}
