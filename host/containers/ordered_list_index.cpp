// The ordered list's lookup of an item by its pointer: address ranges, then a map to its leaf.
#include "containers/ordered_list_nodes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vyr::containers {

using namespace nodes;

// ---------------------------------------------------------------------------------------------
// Finding by pointer

bool OrderedList::may_hold(void* item) const {
    if (indexed_) return true;
    uintptr_t a = reinterpret_cast<uintptr_t>(item);
    if (size_ == 0 || !covered(a)) return false;
    build_index();
    return true;
}

void OrderedList::build_index() const {
    where_.reserve(size_);
    for (const Leaf* leaf = head_; leaf; leaf = leaf->next)
        for (size_t j = 0; j < leaf->n; ++j)
            where_.insert_or_assign(key_of(item_at(leaf, j)), place_of(leaf->id, j));
    indexed_ = true;
}

bool OrderedList::prepare_lookups() const {
    if (indexed_ || size_ == 0) return true;
    try {
        build_index();
    } catch (const std::bad_alloc&) {
        where_.clear();
        return false;
    }
    return true;
}

bool OrderedList::covered(uintptr_t a) const {
    for (size_t i = 0; i < span_count_; ++i)
        if (a >= spans_[i].lo && a <= spans_[i].hi) return true;
    return false;
}

// Widens the ranges to cover a new item's address a (not covered yet). Addresses usually come
// just past the top of one range (blocks handed out in order) or just below its bottom (blocks
// reused from a free list, newest first); a far one starts a range of its own. When there are
// too many, the smallest gap closes: the one between a and its nearer range, or the one between
// two neighbouring ranges. An address inside a gap that was closed is what makes the map.
void OrderedList::cover(uintptr_t a) {
    size_t i = 0; // first range above a
    while (i < span_count_ && spans_[i].lo < a)
        ++i;
    uintptr_t below = i > 0 ? a - spans_[i - 1].hi : UINTPTR_MAX;
    uintptr_t above = i < span_count_ ? spans_[i].lo - a : UINTPTR_MAX;
    uintptr_t reach = kNear;
    size_t best = 0; // when full: ranges best and best + 1 are the closest pair
    if (span_count_ == kSpans) {
        for (size_t j = 1; j + 1 < span_count_; ++j)
            if (spans_[j + 1].lo - spans_[j].hi < spans_[best + 1].lo - spans_[best].hi) best = j;
        reach = std::max(reach, spans_[best + 1].lo - spans_[best].hi);
    }
    if (below <= reach && below <= above) {
        spans_[i - 1].hi = a;
        return;
    }
    if (above <= reach) {
        spans_[i].lo = a;
        return;
    }
    if (span_count_ == kSpans) {
        spans_[best].hi = spans_[best + 1].hi;
        std::memmove(spans_ + best + 1, spans_ + best + 2, (span_count_ - best - 2) * sizeof(Span));
        --span_count_;
        if (i > best) --i; // a lies outside the merged range: its gap was wider than reach
    }
    std::memmove(spans_ + i + 1, spans_ + i, (span_count_ - i) * sizeof(Span));
    spans_[i] = {a, a};
    ++span_count_;
}

bool OrderedList::contains(void* item) const {
    return may_hold(item) && where_.find(key_of(item)) != nullptr;
}

OrderedList::Pos OrderedList::find(void* item) const {
    if (item && item == cache_item_) return cache_pos_;
    if (!may_hold(item)) return {nullptr, 0};
    uint32_t* where = where_.find(key_of(item));
    if (!where) return {nullptr, 0};
    Leaf* leaf = leaves_[leaf_id(*where)].get();
    size_t hint = offset_hint(*where);
    if (hint < leaf->n && item_at(leaf, hint) == item) return {leaf, hint};
    // Items moved within the leaf since the hint was written: scan, and correct the hint.
    size_t off = 0;
    while (off < leaf->n && item_at(leaf, off) != item)
        ++off;
    *where = place_of(leaf->id, off);
    return {leaf, off};
}

} // namespace vyr::containers
