// The number boxes' shared behaviour. "int", "float" and "set" come from the patch or from
// other objects; a value the user types or drags is a change by the user: the box sends it and
// then tells its listeners with "modified".
#include "standard_boxes/numeric_box.h"

#include "standard_boxes/box_look.h"
#include "standard_boxes/standard_boxes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>

namespace vyr::boxes {
namespace {

// Integers keep their whole part only; then the limits apply.
double ruled(const numeric_box* x, double v) {
    // NaN or infinity changes nothing: the current value is returned, so what the box holds stays
    // finite.
    if (!std::isfinite(v)) return x->value;
    if (x->kind->integer) v = std::trunc(v);
    if (x->has_minimum && v < x->minimum) v = x->minimum;
    // The maximum is applied last and so wins when the limits cross: with minimum 10 and maximum
    // 5, 7 becomes 10 and then 5.
    if (x->has_maximum && v > x->maximum) v = x->maximum;
    // Limits may have fractions, so an integer box must drop them again: with maximum 7.5, 9
    // becomes 7.5 and then 7.
    if (x->kind->integer) v = std::trunc(v);
    return v;
}

void store(numeric_box* x, double v) {
    x->value = ruled(x, v);
    jbox_redraw(&x->b);
}

// A box fed back its own output from the patch does not send again while it is sending.
void output(numeric_box* x) {
    // The value is already stored when this guard is met, so a box fed back its own output shows
    // the new value but does not send it. If it sends 5 and the patch returns 6, it ends showing 6
    // after one output, and the loop stops.
    if (x->sending) return;
    x->sending = 1;
    if (x->kind->integer)
        outlet_int(x->outlet, static_cast<vyr_long>(x->value));
    else
        outlet_float(x->outlet, x->value);
    x->sending = 0;
}

// The order matters: the value is stored under the rules first, so both the outlet and the
// listeners told by "modified" see the limited value. Values from the patch skip the notification.
void user_change(numeric_box* x, double v) {
    store(x, v);
    output(x);
    object_notify(x, common_symbols_gettable()->s_modified, nullptr);
}

void numeric_int(numeric_box* x, vyr_long n) {
    // Goes through double whatever the kind, and output then picks int or float by the box's kind,
    // not by the message that arrived.
    store(x, static_cast<double>(n));
    output(x);
}

void numeric_float(numeric_box* x, double f) {
    store(x, f);
    output(x);
}

void numeric_set(numeric_box* x, double f) {
    // Neither sends nor notifies, which lets a patch update the display without starting a loop.
    store(x, f);
}

void numeric_bang(numeric_box* x) {
    output(x);
}

vyr_err numeric_getvalueof(numeric_box* x, long* argc, vyr_atom** argv) {
    if (!argc || !argv) return VYR_ERR_INVALID_PTR;
    // With a null *argv the atom is allocated here and becomes the caller's to free. Otherwise the
    // caller's array is used, and *argc must say that it has room for at least one atom.
    if (!*argv) {
        *argv = static_cast<vyr_atom*>(sysmem_newptr(sizeof(vyr_atom)));
        if (!*argv) return VYR_ERR_OUT_OF_MEM;
    } else if (*argc < 1) {
        return VYR_ERR_GENERIC;
    }
    if (x->kind->integer)
        atom_setlong(*argv, static_cast<vyr_long>(x->value));
    else
        atom_setfloat(*argv, x->value);
    *argc = 1;
    return VYR_ERR_NONE;
}

// The text the user typed: a number, or a note name ("C#3") where the box shows them.
vyr_err numeric_typedentry(numeric_box* x, const char* text) {
    if (!text) return VYR_ERR_INVALID_PTR;
    if (x->ignoreclick) {
        object_error(x, "does not take typing");
        return VYR_ERR_GENERIC;
    }
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole text must be used up, so "12abc" is refused. The test for an empty string is
    // needed because strtod then stops at the final zero byte and looks successful. "1e400"
    // overflows to infinity and is refused too.
    if (!s.empty() && end && *end == '\0' && std::isfinite(v)) {
        user_change(x, v);
        return VYR_ERR_NONE;
    }
    // A box that shows note names takes them too.
    if (auto note = x->format == format_midi_note ? midi_note_from_name(s) : std::nullopt) {
        // Plain numbers were tried first, so in a note box both "60" and "C3" give 60. The note
        // still passes through the limits in store.
        user_change(x, static_cast<double>(*note));
        return VYR_ERR_NONE;
    }
    object_error(x, "not a number: %s", s.c_str());
    return VYR_ERR_GENERIC;
}

void numeric_mousedown(numeric_box* x, vyr_object*, vyr_pt pt, long) {
    if (x->ignoreclick) return;
    x->dragging = 1;
    // The value and height at the press are kept so that each drag step is worked out from them
    // and not from the last value. Otherwise an integer box would lose the fraction at every step.
    x->drag_value = x->value;
    x->drag_y = pt.y;
}

void numeric_mousedrag(numeric_box* x, vyr_object*, vyr_pt pt, long) {
    // Without a press that was accepted there is no start point to measure from.
    if (!x->dragging) return;
    // y grows downward, so moving up raises the value. From 60, 12 units up give 72 with a
    // drag_step of 1, or 60.12 with 0.01.
    const double v = ruled(x, x->drag_value + (x->drag_y - pt.y) * x->kind->drag_step);
    // Small movements that round or clamp to the same value send nothing, so a drag against a
    // limit does not repeat it.
    if (v != x->value) user_change(x, v);
}

void numeric_mouseup(numeric_box* x, vyr_object*, vyr_pt, long) {
    x->dragging = 0;
}

void numeric_paint(numeric_box* x, vyr_object* view) {
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    vyr_rect r{};
    jbox_get_rect_for_view(&x->b.b_ob, view, &r);
    fill_rect(g, x->bgcolor, 0, 0, r.width, r.height, 3);
    const double h = r.height;
    // The triangle keeps 3 free above and below, so a height of 6 or less leaves no room for it.
    // The jgraphics calls here need g tested, while fill_rect and draw_text test it themselves.
    if (g && x->tricolor.alpha > 0 && h > 6) {
        jgraphics_set_source_jrgba(g, &x->tricolor);
        jgraphics_move_to(g, 2, 3);
        jgraphics_line_to(g, 2 + (h - 6) * 0.6, h / 2);
        jgraphics_line_to(g, 2, h - 3);
        jgraphics_close_path(g);
        jgraphics_fill(g);
    }
    // Starts the text 2 past the triangle's tip: at height 22 the tip is at 2 + 16 * 0.6 = 11.6
    // and the text at 13.6. A transparent triangle still keeps its space.
    const double left = h > 6 ? 4 + (h - 6) * 0.6 : 2;
    draw_text(g, x->kind->text(x), x->color, static_cast<FontFace>(x->fontface), x->fontsize, left,
              0, r.width - left, h, Align::left);
}

vyr_err set_limit(numeric_box* x, void* attr, long argc, vyr_atom* argv) {
    // One setter serves both limits and tells them apart by comparing the attribute it was called
    // for with the object's own "minimum".
    const bool is_min = attr == object_attr_get(x, gensym("minimum"));
    const bool given = argc >= 1 && argv &&
                       (argv[0].a_type == VYR_A_LONG || argv[0].a_type == VYR_A_FLOAT) &&
                       std::isfinite(atom_getfloat(&argv[0]));
    // No number clears the limit.
    (is_min ? x->has_minimum : x->has_maximum) = given ? 1 : 0;
    // When a limit is cleared its old number stays in the field; the has_ flag is what makes ruled
    // ignore it.
    if (given) (is_min ? x->minimum : x->maximum) = atom_getfloat(&argv[0]);
    // The current value is brought inside the new limit at once, but silently: nothing is sent and
    // no listener is told. ruled reads x->kind, so the kind must be set before attributes are
    // processed.
    x->value = ruled(x, x->value);
    return VYR_ERR_NONE;
}

void numeric_free(numeric_box* x) {
    jbox_free(&x->b);
}

// The classes' own records: each constructor knows its kind by its class.
struct KindOfClass {
    vyr_class* c;
    const NumericKind* kind;
};
// One place for each of the two number classes, filled by make_numeric_class. A null c marks a
// free place.
KindOfClass numeric_classes[2];

void* numeric_new(vyr_symbol* classname, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    const KindOfClass* k = nullptr;
    // Both classes share this constructor, so the name it was called with decides the kind.
    // Symbols are unique per name, so comparing pointers is enough.
    for (const auto& entry : numeric_classes)
        if (entry.c && class_nameget(entry.c) == classname) k = &entry;
    if (!k) return nullptr;
    auto* x = static_cast<numeric_box*>(object_alloc(k->c));
    if (!x) return nullptr;
    // Must come before attr_dictionary_process: a saved "minimum" or "maximum" calls set_limit,
    // which reads the kind.
    x->kind = k->kind;
    jbox_new(&x->b, VYR_BOX_NODRAWBOX, argc, argv);
    x->b.b_firstin = x;
    x->outlet = outlet_new(x, nullptr);
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

} // namespace

// The kind is kept by pointer in the class record and in each box, so it must live as long as they
// do; the callers pass constants with static storage.
vyr_class* make_numeric_class(const char* name, const NumericKind* kind) {
    vyr_class* c = class_new(name, as_method(numeric_new), as_method(numeric_free),
                             sizeof(numeric_box), nullptr, VYR_A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);
    class_addmethod(c, as_method(numeric_bang), "bang", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(numeric_int), "int", VYR_A_LONG, 0);
    class_addmethod(c, as_method(numeric_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(c, as_method(numeric_set), "set", VYR_A_FLOAT, 0);
    class_addmethod(c, as_method(numeric_getvalueof), "getvalueof", VYR_A_CANT, 0);
    class_addmethod(c, as_method(numeric_typedentry), typed_entry_method, VYR_A_CANT, 0);
    class_addmethod(c, as_method(numeric_paint), "paint", VYR_A_CANT, 0);
    class_addmethod(c, as_method(numeric_mousedown), "mousedown", VYR_A_CANT, 0);
    class_addmethod(c, as_method(numeric_mousedrag), "mousedrag", VYR_A_CANT, 0);
    class_addmethod(c, as_method(numeric_mouseup), "mouseup", VYR_A_CANT, 0);

    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 50. 22.");
    class_addattr(c, attr_offset_new("minimum", gensym("float64"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     as_method(set_limit), offsetof(numeric_box, minimum)));
    class_addattr(c, attr_offset_new("maximum", gensym("float64"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     as_method(set_limit), offsetof(numeric_box, maximum)));
    class_addattr(c, attr_offset_new("format", gensym("long"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(numeric_box, format)));
    class_attr_addattr_parse(c, "format", "paint", gensym("long"), 0, "1");
    add_color_attr(c, "bgcolor", offsetof(numeric_box, bgcolor), "0.86 0.86 0.86 1.");
    add_color_attr(c, "tricolor", offsetof(numeric_box, tricolor), "0.5 0.5 0.5 1.");
    add_text_color_attr(c, offsetof(numeric_box, color));
    add_fontface_attr(c, offsetof(numeric_box, fontface));
    add_float_attr(c, "fontsize", offsetof(numeric_box, fontsize), "11.");
    add_flag_attr(c, "ignoreclick", offsetof(numeric_box, ignoreclick), "0");
    class_register(common_symbols_gettable()->s_box, c);
    // Takes the first free place. numeric_new finds no kind and returns null for a class not
    // recorded here, so this must happen before a box is created.
    for (auto& entry : numeric_classes)
        if (!entry.c) {
            entry = {c, kind};
            break;
        }
    return c;
}

} // namespace vyr::boxes
