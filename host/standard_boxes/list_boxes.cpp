// Registration of pack, unpack, trigger and timer, and the items that pack and unpack share.
#include "standard_boxes/list_boxes.h"

#include <cstring>

namespace vyr::boxes {

void register_list_boxes() {
    register_pack();
    register_unpack();
    register_trigger();
    register_timer();
}

std::vector<Item> items_from_arguments(std::span<const vyr_atom> args) {
    std::vector<Item> items;
    for (const vyr_atom& a : args) {
        Item item;
        // The words "i", "f" and "s" must be tested before the general symbol case, or they would
        // become symbol items. The arguments 5, f, foo give an int 5, a float 0 and the symbol
        // foo.
        if (a.a_type == VYR_A_LONG) {
            item.kind = ItemKind::integer;
            atom_setlong(&item.value, a.a_w.w_long);
        } else if (a.a_type == VYR_A_FLOAT) {
            item.kind = ItemKind::real;
            atom_setfloat(&item.value, a.a_w.w_float);
        } else if (a.a_type == VYR_A_SYM && !std::strcmp(a.a_w.w_sym->s_name, "i")) {
            // The kind is not set here because a new Item is already an integer.
            atom_setlong(&item.value, 0);
        } else if (a.a_type == VYR_A_SYM && !std::strcmp(a.a_w.w_sym->s_name, "f")) {
            item.kind = ItemKind::real;
            atom_setfloat(&item.value, 0.0);
        } else if (a.a_type == VYR_A_SYM) {
            item.kind = ItemKind::symbol;
            const bool kind_word = !std::strcmp(a.a_w.w_sym->s_name, "s");
            atom_setsym(&item.value, kind_word ? gensym("") : a.a_w.w_sym);
        } else {
            // An atom of another type takes no place, so the items after it move up by one.
            continue;
        }
        items.push_back(item);
    }
    // This also covers arguments that were all skipped, so callers always get at least one item.
    if (items.empty()) {
        items.resize(2);
        atom_setlong(&items[0].value, 0);
        atom_setlong(&items[1].value, 0);
    }
    return items;
}

// The item's kind is fixed at creation: a number is converted to it, and a float sent to an
// integer item is stored as a long.
bool set_item(Item& item, const vyr_atom& a) {
    const bool number = a.a_type == VYR_A_LONG || a.a_type == VYR_A_FLOAT;
    switch (item.kind) {
    case ItemKind::integer:
        if (!number) return false;
        atom_setlong(&item.value, atom_getlong(&a));
        return true;
    case ItemKind::real:
        if (!number) return false;
        atom_setfloat(&item.value, atom_getfloat(&a));
        return true;
    case ItemKind::symbol:
        if (a.a_type != VYR_A_SYM) return false;
        atom_setsym(&item.value, a.a_w.w_sym);
        return true;
    }
    return false;
}

} // namespace vyr::boxes
