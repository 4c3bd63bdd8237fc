// The print box: posts every message it receives under its name ("print" unless given):
// "NAME: SELECTOR ATOMS", or just the atoms for int, float and list.
#include "core/host_state.h"
#include "standard_boxes/standard_boxes.h"

namespace vyr {

namespace {

// Holds no more than a plain pointer beside its header, so object_alloc's memory needs no
// constructor call and the class is registered without a free function; a member with a destructor
// would need both.
struct print_box {
    vyr_object ob;
    vyr_symbol* name;
};

// Set by print_register, which must run before print_new allocates from it.
vyr_class* print_class = nullptr;

void* print_new(vyr_symbol* /*classname*/, long argc, vyr_atom* argv) {
    auto* x = static_cast<print_box*>(object_alloc(print_class));
    if (!x) return nullptr;
    // Only a leading symbol names the box: "print foo 5" posts under foo, while "print 5" keeps
    // the name print. Further arguments are ignored.
    x->name = argc > 0 && argv[0].a_type == VYR_A_SYM ? argv[0].a_w.w_sym : gensym("print");
    return x;
}

void print_line(print_box* x, const std::string& text) {
    Host::current().console(ConsoleKind::post, x->name->s_name, text);
}

void print_bang(print_box* x) {
    print_line(x, "bang");
}

void print_int(print_box* x, vyr_long n) {
    vyr_atom a;
    atom_setlong(&a, n);
    print_line(x, atom_text(a));
}

void print_float(print_box* x, double f) {
    vyr_atom a;
    atom_setfloat(&a, f);
    print_line(x, atom_text(a));
}

// The selector is dropped, so a list of 1 and 2 posts as "1 2".
void print_list(print_box* x, vyr_symbol*, long argc, vyr_atom* argv) {
    print_line(x, atoms_text(std::span<const vyr_atom>(argv, static_cast<size_t>(argc))));
}

void print_anything(print_box* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::string text = s->s_name;
    // Without atoms the word stands alone, with no trailing space: "foo" with 1 and 2 gives "foo 1
    // 2".
    if (argc > 0)
        text += " " + atoms_text(std::span<const vyr_atom>(argv, static_cast<size_t>(argc)));
    print_line(x, text);
}

} // namespace

void print_register() {
    print_class = class_new("print", as_method(print_new), nullptr, sizeof(print_box), nullptr,
                            VYR_A_GIMME, 0);
    class_addmethod(print_class, as_method(print_bang), "bang", 0);
    class_addmethod(print_class, as_method(print_int), "int", VYR_A_LONG, 0);
    class_addmethod(print_class, as_method(print_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(print_class, as_method(print_list), "list", VYR_A_GIMME, 0);
    class_addmethod(print_class, as_method(print_anything), "anything", VYR_A_GIMME, 0);
    class_register(common().s_box, print_class);
}

} // namespace vyr
