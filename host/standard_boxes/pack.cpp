// pack [ITEMS...]: one inlet per item. Inlet 0 sets item 0 and sends the list of all items
// out of outlet 0; bang sends it as it is; a list at the left sets the items from the left
// and sends; inlets 1 and up set their item only. A list that starts with a symbol goes out
// as a message of that selector, as patching hosts send such lists.
#include "core/state.h"
#include "standard_boxes/list_boxes.h"

#include <new>
#include <string>

namespace vyr::boxes {

namespace {

struct pack_box {
    vyr_object ob;
    void* outlet;
    std::vector<Item> items;
};

vyr_class* pack_class = nullptr;

// Inlets a pack may have (Pd and Max give a few dozen at most in practice).
constexpr long max_items = 32;

void pack_output(pack_box* x) {
    // A copy: a box reached from the outlet may set this pack's items again.
    vyr_atom atoms[max_items];
    const short n = static_cast<short>(x->items.size());
    for (short i = 0; i < n; ++i)
        atoms[i] = x->items[static_cast<size_t>(i)].value;
    if (atoms[0].a_type == VYR_A_SYM)
        outlet_anything(x->outlet, atoms[0].a_w.w_sym, static_cast<short>(n - 1), atoms + 1);
    else
        outlet_list(x->outlet, nullptr, n, atoms);
}

void set(pack_box* x, size_t index, const vyr_atom& a) {
    if (index >= x->items.size()) return;
    if (!set_item(x->items[index], a))
        object_error(x, "item %zu: %s", index,
                     x->items[index].kind == ItemKind::symbol ? "expects a symbol"
                                                              : "expects a number");
}

void pack_bang(pack_box* x) {
    pack_output(x);
}

void pack_int(pack_box* x, vyr_long n) {
    vyr_atom a;
    atom_setlong(&a, n);
    set(x, 0, a);
    pack_output(x);
}

void pack_float(pack_box* x, double f) {
    vyr_atom a;
    atom_setfloat(&a, f);
    set(x, 0, a);
    pack_output(x);
}

void pack_list(pack_box* x, vyr_symbol*, long argc, vyr_atom* argv) {
    for (long i = 0; i < argc; ++i)
        set(x, static_cast<size_t>(i), argv[i]);
    pack_output(x);
}

// A message "WORD ATOMS...": the list WORD ATOMS..., when item 0 takes a symbol.
void pack_anything(pack_box* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    if (x->items[0].kind != ItemKind::symbol) {
        object_error(x, "doesn't understand \"%s\"", s->s_name);
        return;
    }
    atom_setsym(&x->items[0].value, s);
    for (long i = 0; i < argc; ++i)
        set(x, static_cast<size_t>(i + 1), argv[i]);
    pack_output(x);
}

// The numbered inlets: inlet n is the method "in<n>".
void pack_inlet(pack_box* x, long n, vyr_long v) {
    vyr_atom a;
    const Item& item = x->items[static_cast<size_t>(n)];
    if (item.kind == ItemKind::real)
        atom_setfloat(&a, static_cast<double>(v));
    else
        atom_setlong(&a, v);
    set(x, static_cast<size_t>(n), a);
}

template <long N> void pack_in(pack_box* x, vyr_long v) {
    if (static_cast<size_t>(N) < x->items.size()) pack_inlet(x, N, v);
}

template <long... N> void add_inlet_methods(std::integer_sequence<long, N...>) {
    (class_addmethod(pack_class, as_method(pack_in<N + 1>), ("in" + std::to_string(N + 1)).c_str(),
                     VYR_A_LONG, 0),
     ...);
}

void* pack_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<pack_box*>(object_alloc(pack_class));
    if (!x) return nullptr;
    ::new (static_cast<void*>(&x->items)) std::vector<Item>();
    try {
        x->items = items_from_arguments(std::span<const vyr_atom>(argv, static_cast<size_t>(argc)));
    } catch (const std::bad_alloc&) {
        object_error(x, "out of memory");
        object_free(x);
        return nullptr;
    }
    if (x->items.size() > static_cast<size_t>(max_items)) {
        object_error(x, "at most %ld items: the rest are left out", max_items);
        x->items.resize(static_cast<size_t>(max_items));
    }
    for (size_t i = x->items.size() - 1; i >= 1; --i)
        intin(x, static_cast<short>(i));
    x->outlet = outlet_new(x, nullptr);
    return x;
}

void pack_free(pack_box* x) {
    x->items.~vector();
}

} // namespace

void register_pack() {
    pack_class = class_new("pack", as_method(pack_new), as_method(pack_free), sizeof(pack_box),
                           nullptr, VYR_A_GIMME, 0);
    class_addmethod(pack_class, as_method(pack_bang), "bang", 0);
    class_addmethod(pack_class, as_method(pack_int), "int", VYR_A_LONG, 0);
    class_addmethod(pack_class, as_method(pack_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(pack_class, as_method(pack_list), "list", VYR_A_GIMME, 0);
    class_addmethod(pack_class, as_method(pack_anything), "anything", VYR_A_GIMME, 0);
    add_inlet_methods(std::make_integer_sequence<long, max_items - 1>());
    class_register(common().s_box, pack_class);
}

} // namespace vyr::boxes
