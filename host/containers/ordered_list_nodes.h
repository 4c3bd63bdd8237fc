// The ordered list's node helpers, shared by its tree, its address index and its sort.
// Internal to the list's own files.
#ifndef VYR_HOST_CONTAINERS_ORDERED_LIST_NODES_H
#define VYR_HOST_CONTAINERS_ORDERED_LIST_NODES_H

#include "containers/ordered_list.h"

namespace vyr::containers::nodes {

using Leaf = OrderedList::Leaf;
using Inner = OrderedList::Inner;

// A leaf this small is merged into a neighbour that can take it.
inline constexpr size_t kLeafLow = Leaf::kMax / 4;
inline constexpr size_t kLeafMergedMax = Leaf::kMax * 3 / 4;

inline Inner*& parent_of(void* node, bool leaf) {
    return leaf ? static_cast<Leaf*>(node)->parent : static_cast<Inner*>(node)->parent;
}

inline size_t slot_in(const Inner* parent, const void* child) {
    // Searching from the end: appends, the common case, touch the last child.
    for (size_t i = parent->n; i-- > 0;)
        if (parent->child[i] == child) return i;
    return parent->n; // not reached while the tree is sound
}

inline size_t total_of(const Inner* node) {
    size_t t = 0;
    for (size_t i = 0; i < node->n; ++i)
        t += node->count[i];
    return t;
}

inline void* first_item(const ItemRefs& refs, const void* node, bool leaf) {
    if (leaf) {
        const Leaf* l = static_cast<const Leaf*>(node);
        return l->n ? refs.get(l->items[0]) : nullptr;
    }
    return static_cast<const Inner*>(node)->first[0];
}

// Records `item` as the first under `node` in its ancestors, as far as node is a first child.
inline void propagate_first(const void* node, Inner* parent, void* item) {
    for (Inner* p = parent; p; node = p, p = p->parent) {
        size_t s = slot_in(p, node);
        p->first[s] = item;
        if (s != 0) break;
    }
}

// How far past a range an address may lie and still widen it rather than start its own.
inline constexpr uintptr_t kNear = 1 << 16;

} // namespace vyr::containers::nodes

#endif
