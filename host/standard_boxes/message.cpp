// "message": a box that shows its text and sends it as a message when clicked or banged.
#include "standard_boxes/box_look.h"
#include "standard_boxes/standard_boxes.h"

#include "runtime.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vyr::boxes {
namespace {

// The box header comes first so that a pointer to the object, to its vyr_box and to this struct
// are the same address. The attributes reach the later fields by offset, and their types must stay
// what the setters write: long for fontface, char for ignoreclick.
struct message_box {
    vyr_box b;
    void* outlet;
    vyr_symbol* text;
    vyr_rgba bgcolor;
    vyr_rgba bgcolor2;
    vyr_rgba color; // of the text
    long fontface;
    double fontsize;
    double rounded;
    char ignoreclick;
    char pressed;
};

// Set at the end of register_message_class; message_new allocates from it, so registration must
// come before the first box.
vyr_class* message_class = nullptr;

// The text is every atom of the attribute, joined by blanks.
vyr_err set_text(message_box* x, void*, long argc, vyr_atom* argv) {
    std::string text;
    // Null or absent atoms give an empty text, which is how "set" without arguments clears the
    // box.
    for (long i = 0; argv && i < argc; ++i) {
        if (i) text += ' ';
        text += atom_text(argv[i]);
    }
    // The symbol table owns the string, so the old text needs no freeing when it is replaced.
    x->text = gensym(text.c_str());
    return VYR_ERR_NONE;
}

void output(message_box* x) {
    if (!x->text || !*x->text->s_name) return;
    // The text is parsed afresh for each send, into a local vector. If the message comes back
    // through the patch as a "set", it replaces x->text without disturbing the atoms being sent.
    std::vector<vyr_atom> atoms = parse_atoms(x->text->s_name);
    if (atoms.empty()) return;
    vyr_common_symbols* cs = common_symbols_gettable();
    const short argc = static_cast<short>(atoms.size());
    // A leading word becomes the message name and the rest its arguments: "set 5" sends set with
    // one argument. A lone number goes out as int or float by its type, and "1 2 3" as a list of
    // three.
    if (atoms[0].a_type == VYR_A_SYM)
        outlet_anything(x->outlet, atoms[0].a_w.w_sym, argc - 1, atoms.data() + 1);
    else if (argc == 1)
        outlet_anything(x->outlet, atoms[0].a_type == VYR_A_LONG ? cs->s_int : cs->s_float, 1,
                        atoms.data());
    else
        outlet_anything(x->outlet, cs->s_list, argc, atoms.data());
}

void message_bang(message_box* x) {
    output(x);
}

void message_set(message_box* x, vyr_symbol*, long argc, vyr_atom* argv) {
    // Calls the attribute's setter directly, so the redraw has to be asked for here. Nothing is
    // sent.
    set_text(x, nullptr, argc, argv);
    jbox_redraw(&x->b);
}

void message_paint(message_box* x, vyr_object* view) {
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    vyr_rect r{};
    // Only the size of the rectangle is used; the drawing starts at 0, 0, the box's own corner.
    jbox_get_rect_for_view(&x->b.b_ob, view, &r);
    if (x->pressed)
        fill_rect(g, {0.6, 0.6, 0.65, 1}, 0, 0, r.width, r.height, x->rounded);
    else
        fill_rect_gradient(g, x->bgcolor, x->bgcolor2, 0, 0, r.width, r.height, x->rounded);
    // The text begins 4 from the left edge and its band is 4 narrower, so in a box no wider than
    // that draw_text draws nothing. The cast relies on set_fontface keeping the number within 0 to
    // 3.
    draw_text(g, x->text ? x->text->s_name : "", x->color, static_cast<FontFace>(x->fontface),
              x->fontsize, 4, 0, r.width - 4, r.height, Align::left);
}

void message_mousedown(message_box* x, vyr_object*, vyr_pt, long) {
    // The flag stops the mouse only; a bang from the patch still sends.
    if (x->ignoreclick) return;
    x->pressed = 1;
    // The pressed look is requested before the message goes out, since the output may run a long
    // chain of other boxes.
    jbox_redraw(&x->b);
    output(x);
}

void message_mouseup(message_box* x, vyr_object*, vyr_pt, long) {
    // Done without looking at ignoreclick, so a flag turned on while the button is down cannot
    // leave the box looking pressed.
    x->pressed = 0;
    jbox_redraw(&x->b);
}

void* message_new(vyr_symbol*, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    auto* x = static_cast<message_box*>(object_alloc(message_class));
    if (!x) return nullptr;
    jbox_new(&x->b, VYR_BOX_NODRAWBOX, argc, argv);
    x->b.b_firstin = x;
    x->outlet = outlet_new(x, nullptr);
    // The text gets a valid empty symbol before the attributes are read, so a dictionary without
    // "text" still leaves a usable box. The outlet is made earlier too, and jbox_ready comes last,
    // once the fields have their values.
    x->text = gensym("");
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void message_free(message_box* x) {
    jbox_free(&x->b);
}

} // namespace

void register_message_class() {
    vyr_class* c = class_new("message", as_method(message_new), as_method(message_free),
                             sizeof(message_box), nullptr, VYR_A_GIMME, 0);
    jbox_initclass(c, 0);
    // Makes the class's constructor receive a dictionary, which message_new needs: it returns null
    // without one.
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);
    class_addmethod(c, as_method(message_bang), "bang", VYR_A_NOTHING, 0);
    class_addmethod(c, as_method(message_set), "set", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(message_paint), "paint", VYR_A_CANT, 0);
    class_addmethod(c, as_method(message_mousedown), "mousedown", VYR_A_CANT, 0);
    class_addmethod(c, as_method(message_mouseup), "mouseup", VYR_A_CANT, 0);

    // The rectangle is an attribute of every box, so jbox_initclass has to run before its default
    // can be set here.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 50. 22.");
    class_addattr(c, attr_offset_new("text", gensym("symbol"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     as_method(set_text), offsetof(message_box, text)));
    class_attr_addattr_parse(c, "text", "paint", gensym("long"), 0, "1");
    add_color_attr(c, "bgcolor", offsetof(message_box, bgcolor), "0.86 0.86 0.86 1.");
    add_color_attr(c, "bgcolor2", offsetof(message_box, bgcolor2), "0.78 0.78 0.78 1.");
    add_text_color_attr(c, offsetof(message_box, color));
    add_fontface_attr(c, offsetof(message_box, fontface));
    add_float_attr(c, "fontsize", offsetof(message_box, fontsize), "11.");
    add_float_attr(c, "rounded", offsetof(message_box, rounded), "4.");
    add_flag_attr(c, "ignoreclick", offsetof(message_box, ignoreclick), "0");
    class_register(common_symbols_gettable()->s_box, c);
    message_class = c;
}

} // namespace vyr::boxes
