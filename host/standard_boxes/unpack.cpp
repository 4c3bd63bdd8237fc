// unpack [ITEMS...]: one outlet per item. A list at the left goes out item by item, right to
// left, each as its outlet's kind (int, float or symbol); items past the outlets are left
// out, and an item of the wrong kind (a symbol for a number outlet) is reported and skipped.
#include "core/state.h"
#include "standard_boxes/list_boxes.h"

#include <new>

namespace vyr::boxes {

namespace {

struct unpack_box {
    vyr_object ob;
    std::vector<Item> items; // the kind of each outlet
    std::vector<void*> outlets;
};

vyr_class* unpack_class = nullptr;

void send_item(unpack_box* x, size_t i, const vyr_atom& a) {
    Item item = x->items[i];
    if (!set_item(item, a)) {
        object_error(x, "outlet %zu: %s", i,
                     item.kind == ItemKind::symbol ? "expects a symbol" : "expects a number");
        return;
    }
    void* out = x->outlets[i];
    switch (item.kind) {
    case ItemKind::integer:
        outlet_int(out, item.value.a_w.w_long);
        break;
    case ItemKind::real:
        outlet_float(out, item.value.a_w.w_float);
        break;
    case ItemKind::symbol:
        outlet_anything(out, item.value.a_w.w_sym, 0, nullptr);
        break;
    }
}

void unpack_atoms(unpack_box* x, long argc, const vyr_atom* argv) {
    const size_t n = std::min(static_cast<size_t>(argc > 0 ? argc : 0), x->items.size());
    for (size_t i = n; i-- > 0;)
        send_item(x, i, argv[i]);
}

void unpack_list(unpack_box* x, vyr_symbol*, long argc, vyr_atom* argv) {
    unpack_atoms(x, argc, argv);
}

void unpack_int(unpack_box* x, vyr_long n) {
    vyr_atom a;
    atom_setlong(&a, n);
    unpack_atoms(x, 1, &a);
}

void unpack_float(unpack_box* x, double f) {
    vyr_atom a;
    atom_setfloat(&a, f);
    unpack_atoms(x, 1, &a);
}

// "WORD ATOMS...": the list WORD ATOMS...
void unpack_anything(unpack_box* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    const size_t n = std::min(static_cast<size_t>(argc > 0 ? argc : 0) + 1, x->items.size());
    for (size_t i = n; i-- > 1;)
        send_item(x, i, argv[i - 1]);
    vyr_atom first;
    atom_setsym(&first, s);
    send_item(x, 0, first);
}

// As many outlets as pack has inlets.
constexpr size_t max_items = 32;

void* unpack_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<unpack_box*>(object_alloc(unpack_class));
    if (!x) return nullptr;
    ::new (static_cast<void*>(&x->items)) std::vector<Item>();
    ::new (static_cast<void*>(&x->outlets)) std::vector<void*>();
    try {
        x->items = items_from_arguments(std::span<const vyr_atom>(argv, static_cast<size_t>(argc)));
        if (x->items.size() > max_items) {
            object_error(x, "at most %zu items: the rest are left out", max_items);
            x->items.resize(max_items);
        }
        x->outlets.resize(x->items.size());
    } catch (const std::bad_alloc&) {
        object_error(x, "out of memory");
        object_free(x);
        return nullptr;
    }
    // Each new outlet goes to the left of those there are.
    for (size_t i = x->items.size(); i-- > 0;)
        x->outlets[i] = outlet_new(x, nullptr);
    return x;
}

void unpack_free(unpack_box* x) {
    x->items.~vector();
    x->outlets.~vector();
}

} // namespace

void register_unpack() {
    unpack_class = class_new("unpack", as_method(unpack_new), as_method(unpack_free),
                             sizeof(unpack_box), nullptr, VYR_A_GIMME, 0);
    class_addmethod(unpack_class, as_method(unpack_int), "int", VYR_A_LONG, 0);
    class_addmethod(unpack_class, as_method(unpack_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(unpack_class, as_method(unpack_list), "list", VYR_A_GIMME, 0);
    class_addmethod(unpack_class, as_method(unpack_anything), "anything", VYR_A_GIMME, 0);
    class_register(common().s_box, unpack_class);
}

} // namespace vyr::boxes
