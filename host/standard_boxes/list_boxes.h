// The host's boxes for building and taking apart messages and for timing them: `pack`,
// `unpack`, `trigger` (also `t`) and `timer`. Inlets and outlets are counted from 0 at the
// left; numbered inlets take numbers, as every inlet of this host does.
#pragma once

#include <vyr/vyr.h>

#include <span>
#include <vector>

namespace vyr::boxes {

// Registers the classes in the box namespace. Once per process (Host's constructor).
void register_list_boxes();

void register_pack();
void register_unpack();
void register_trigger();
void register_timer();

// The kind of one item of pack or unpack, from its creation argument: an integer or "i" an
// int, a float or "f" a float, "s" or another word a symbol.
enum class ItemKind { integer, real, symbol };

struct Item {
    ItemKind kind = ItemKind::integer;
    vyr_atom value{};
};

// The items named by creation arguments (two ints when there are none), with their first
// values.
std::vector<Item> items_from_arguments(std::span<const vyr_atom> args);
// Puts atom `a` into the item as the item's kind; false (the item unchanged) when a number
// meets a symbol item or a symbol a number item.
bool set_item(Item& item, const vyr_atom& a);

} // namespace vyr::boxes
