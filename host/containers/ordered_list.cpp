#include "containers/ordered_list.h"

#include <algorithm>
#include <cstring>

namespace vyr::containers {

namespace {

using Leaf = OrderedList::Leaf;
using Inner = OrderedList::Inner;

// A leaf this small is merged into a neighbour that can take it.
constexpr size_t kLeafLow = Leaf::kMax / 4;
constexpr size_t kLeafMergedMax = Leaf::kMax * 3 / 4;

Inner*& parent_of(void* node, bool leaf) {
    return leaf ? static_cast<Leaf*>(node)->parent : static_cast<Inner*>(node)->parent;
}

size_t slot_in(const Inner* parent, const void* child) {
    // Searching from the end: appends, the common case, touch the last child.
    for (size_t i = parent->n; i-- > 0;)
        if (parent->child[i] == child) return i;
    return parent->n; // not reached while the tree is sound
}

size_t total_of(const Inner* node) {
    size_t t = 0;
    for (size_t i = 0; i < node->n; ++i)
        t += node->count[i];
    return t;
}

void* first_item(const void* node, bool leaf) {
    if (leaf) {
        const Leaf* l = static_cast<const Leaf*>(node);
        return l->n ? l->items[0] : nullptr;
    }
    return static_cast<const Inner*>(node)->first[0];
}

// Records `item` as the first under `node` in its ancestors, as far as node is a first child.
void propagate_first(const void* node, Inner* parent, void* item) {
    for (Inner* p = parent; p; node = p, p = p->parent) {
        size_t s = slot_in(p, node);
        p->first[s] = item;
        if (s != 0) break;
    }
}

} // namespace

OrderedList::OrderedList() {
    Leaf* leaf = make_leaf();
    root_ = leaf;
    head_ = tail_ = leaf;
}

OrderedList::~OrderedList() = default;

// ---------------------------------------------------------------------------------------------
// Nodes

OrderedList::Leaf* OrderedList::make_leaf() {
    uint32_t id;
    if (!free_leaf_ids_.empty()) {
        id = free_leaf_ids_.back();
        free_leaf_ids_.pop_back();
    } else {
        id = static_cast<uint32_t>(leaves_.size());
        leaves_.emplace_back();
    }
    leaves_[id] = std::make_unique_for_overwrite<Leaf>();
    leaves_[id]->id = id;
    nodes_bytes_ += sizeof(Leaf);
    return leaves_[id].get();
}

void OrderedList::free_leaf(Leaf* leaf) {
    uint32_t id = leaf->id;
    leaves_[id].reset();
    free_leaf_ids_.push_back(id);
    nodes_bytes_ -= sizeof(Leaf);
}

OrderedList::Inner* OrderedList::make_inner(bool leaves) {
    uint32_t id;
    if (!free_inner_ids_.empty()) {
        id = free_inner_ids_.back();
        free_inner_ids_.pop_back();
    } else {
        id = static_cast<uint32_t>(inners_.size());
        inners_.emplace_back();
    }
    inners_[id] = std::make_unique_for_overwrite<Inner>();
    inners_[id]->id = id;
    inners_[id]->leaves = leaves;
    nodes_bytes_ += sizeof(Inner);
    return inners_[id].get();
}

void OrderedList::free_inner(Inner* node) {
    uint32_t id = node->id;
    inners_[id].reset();
    free_inner_ids_.push_back(id);
    nodes_bytes_ -= sizeof(Inner);
}

void OrderedList::destroy() {
    leaves_.clear();
    free_leaf_ids_.clear();
    inners_.clear();
    free_inner_ids_.clear();
    where_.clear();
    indexed_ = false;
    span_count_ = 0;
    nodes_bytes_ = 0;
    size_ = 0;
    ++version_;
    forget();
    Leaf* leaf = make_leaf();
    root_ = leaf;
    root_is_leaf_ = true;
    head_ = tail_ = leaf;
}

// ---------------------------------------------------------------------------------------------
// Finding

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
            where_.insert_or_assign(key_of(leaf->items[j]), place_of(leaf->id, j));
    indexed_ = true;
}

bool OrderedList::covered(uintptr_t a) const {
    for (size_t i = 0; i < span_count_; ++i)
        if (a >= spans_[i].lo && a <= spans_[i].hi) return true;
    return false;
}

// How far past a range an address may lie and still widen it rather than start its own.
constexpr uintptr_t kNear = 1 << 16;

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
    if (hint < leaf->n && leaf->items[hint] == item) return {leaf, hint};
    // Items moved within the leaf since the hint was written: scan, and correct the hint.
    size_t off =
        static_cast<size_t>(std::find(leaf->items, leaf->items + leaf->n, item) - leaf->items);
    *where = place_of(leaf->id, off);
    return {leaf, off};
}

OrderedList::Pos OrderedList::descend(size_t index) const {
    if (index >= size_) return {tail_, tail_->n};
    void* node = root_;
    bool leaf = root_is_leaf_;
    while (!leaf) {
        const Inner* in = static_cast<const Inner*>(node);
        size_t i = 0;
        while (i + 1 < in->n && index >= in->count[i])
            index -= in->count[i++];
        node = in->child[i];
        leaf = in->leaves;
    }
    return {static_cast<Leaf*>(node), index};
}

size_t OrderedList::rank(const Leaf* leaf, size_t offset) const {
    size_t r = offset;
    const void* node = leaf;
    for (const Inner* p = leaf->parent; p; node = p, p = p->parent) {
        for (size_t i = 0; i < p->n && p->child[i] != node; ++i)
            r += p->count[i];
    }
    return r;
}

void OrderedList::remember(void* item, Pos pos, size_t index) const {
    cache_item_ = item;
    cache_pos_ = pos;
    cache_index_ = index;
}

void* OrderedList::at(size_t index) const {
    if (index >= size_) return nullptr;
    if (cache_item_ && index == cache_index_) return cache_item_;
    Pos pos = descend(index);
    void* item = pos.leaf->items[pos.offset];
    remember(item, pos, index);
    return item;
}

size_t OrderedList::index_of(void* item) const {
    if (item && item == cache_item_) return cache_index_;
    Pos pos = find(item);
    if (!pos.leaf) return npos;
    size_t index = rank(pos.leaf, pos.offset);
    remember(item, pos, index);
    return index;
}

void* OrderedList::next(void* item, size_t* index) const {
    size_t i = index_of(item); // leaves the item's place in the cache
    void* found = nullptr;
    if (i != npos) {
        Pos pos = cache_pos_;
        if (pos.offset + 1 < pos.leaf->n) {
            pos.offset += 1;
        } else {
            pos = {pos.leaf->next, 0};
        }
        if (pos.leaf) {
            found = pos.leaf->items[pos.offset];
            remember(found, pos, i + 1);
        }
    }
    if (index) *index = found ? i + 1 : npos;
    return found;
}

void* OrderedList::prev(void* item, size_t* index) const {
    size_t i = index_of(item);
    void* found = nullptr;
    if (i != npos && i > 0) {
        Pos pos = cache_pos_;
        if (pos.offset > 0) {
            pos.offset -= 1;
        } else {
            pos = {pos.leaf->prev, pos.leaf->prev->n - 1};
        }
        found = pos.leaf->items[pos.offset];
        remember(found, pos, i - 1);
    }
    if (index) *index = found ? i - 1 : npos;
    return found;
}

void* OrderedList::first() const {
    return size_ ? head_->items[0] : nullptr;
}
void* OrderedList::last() const {
    return size_ ? tail_->items[tail_->n - 1] : nullptr;
}

// Number of items of the leading run for which pred holds (pred true for a prefix), and the
// place of that boundary.
template <typename Pred> size_t OrderedList::partition_point(Pred pred, Pos* pos) const {
    size_t before = 0;
    const void* node = root_;
    bool leaf = root_is_leaf_;
    while (!leaf) {
        const Inner* in = static_cast<const Inner*>(node);
        // First child whose first item fails pred; the boundary lies in the child before it.
        size_t lo = 1, hi = in->n;
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (pred(in->first[mid]))
                lo = mid + 1;
            else
                hi = mid;
        }
        size_t c = lo - 1;
        for (size_t i = 0; i < c; ++i)
            before += in->count[i];
        node = in->child[c];
        leaf = in->leaves;
    }
    Leaf* l = static_cast<Leaf*>(const_cast<void*>(node));
    size_t off =
        static_cast<size_t>(std::partition_point(l->items, l->items + l->n, pred) - l->items);
    if (pos) *pos = {l, off};
    return before + off;
}

size_t OrderedList::lower_bound(void* probe, Before before) const {
    return partition_point([&](void* x) { return before(x, probe) != 0; }, nullptr);
}

size_t OrderedList::upper_bound(void* probe, Before before) const {
    return partition_point([&](void* x) { return before(probe, x) == 0; }, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Inserting

size_t OrderedList::insert_at(void* item, size_t index) {
    if (!item || contains(item)) return npos;
    if (index > size_) index = size_;
    insert_into(descend(index), item, index);
    return index;
}

size_t OrderedList::insert_sorted(void* item, Before before) {
    if (!item || contains(item)) return npos;
    // Items mostly arrive in order (a file read, a recording): try the end first.
    if (size_ == 0 || !before(item, last())) {
        size_t index = size_;
        insert_into({tail_, tail_->n}, item, index);
        return index;
    }
    auto not_after = [&](void* x) { return before(item, x) == 0; };
    // Items that arrive in runs (a track of a file, read after the tracks before it) mostly go
    // into the leaf of the previous insertion: look there before descending from the root.
    if (insert_hint_ < leaves_.size() && leaves_[insert_hint_]) {
        Leaf* l = leaves_[insert_hint_].get();
        if (l->n && not_after(l->items[0]) && (!l->next || !not_after(l->next->items[0]))) {
            size_t off = static_cast<size_t>(
                std::partition_point(l->items, l->items + l->n, not_after) - l->items);
            size_t index = rank(l, off);
            insert_into({l, off}, item, index);
            return index;
        }
    }
    Pos pos;
    size_t index = partition_point(not_after, &pos);
    insert_hint_ = pos.leaf->id;
    insert_into(pos, item, index);
    return index;
}

void OrderedList::insert_into(Pos pos, void* item, size_t index) {
    Leaf* leaf = pos.leaf;
    size_t off = pos.offset;
    if (leaf->n == Leaf::kMax) {
        if (leaf == tail_ && off == leaf->n) {
            // Appending: start a fresh leaf, so lists built in order fill their leaves.
            leaf = start_tail_leaf();
            off = 0;
        } else {
            split_leaf(leaf);
            if (off > leaf->n) {
                off -= leaf->n;
                leaf = leaf->next;
            }
        }
    }
    std::memmove(leaf->items + off + 1, leaf->items + off, (leaf->n - off) * sizeof(void*));
    leaf->items[off] = item;
    leaf->n += 1;
    if (indexed_)
        where_.insert_or_assign(key_of(item), place_of(leaf->id, off));
    else
        cover(reinterpret_cast<uintptr_t>(item)); // contains() found it outside every range
    add_count(leaf, 1);
    if (off == 0) refresh_first(leaf);
    size_ += 1;
    ++version_;
    // Callers often go on to the new item's neighbours or index.
    remember(item, {leaf, off}, index);
}

OrderedList::Leaf* OrderedList::start_tail_leaf() {
    Leaf* leaf = tail_;
    Leaf* fresh = make_leaf();
    fresh->n = 0;
    fresh->prev = leaf;
    fresh->next = nullptr;
    leaf->next = fresh;
    tail_ = fresh;
    if (leaf->parent)
        insert_child(leaf->parent, leaf, fresh, 0, true);
    else
        set_root_over(leaf, fresh, 0, true);
    return fresh;
}

size_t OrderedList::append_many(std::span<void* const> items) {
    Leaf* leaf = tail_;
    size_t counted = leaf->n; // items of `leaf` that its ancestors' counts include
    // The counts and first items above a leaf are brought up to date once per leaf.
    auto settle = [&] {
        if (leaf->n == counted) return;
        add_count(leaf, static_cast<long>(leaf->n - counted));
        if (counted == 0) refresh_first(leaf);
    };
    size_t added = 0;
    for (void* item : items) {
        const auto a = reinterpret_cast<uintptr_t>(item);
        // Just above the top of the highest range (blocks handed out in order): outside every
        // range, so new, and covered by raising that top. What cover() would do, at once.
        const bool just_above = !indexed_ && size_ > 0 && span_count_ > 0 &&
                                a > spans_[span_count_ - 1].hi &&
                                a - spans_[span_count_ - 1].hi <= kNear;
        // Only the map or the address ranges are consulted here, never the counts.
        if (!just_above && (!item || contains(item))) continue;
        if (leaf->n == Leaf::kMax) {
            settle();
            leaf = start_tail_leaf();
            counted = 0;
        }
        if (indexed_)
            where_.insert_or_assign(key_of(item), place_of(leaf->id, leaf->n));
        else if (just_above)
            spans_[span_count_ - 1].hi = a;
        else
            cover(a);
        leaf->items[leaf->n++] = item;
        size_ += 1;
        added += 1;
    }
    settle();
    if (added) {
        ++version_;
        remember(leaf->items[leaf->n - 1], {leaf, leaf->n - 1u}, size_ - 1);
    }
    return added;
}

// Adds delta to the count of node in every ancestor.
static void climb(const void* node, Inner* parent, long delta) {
    for (Inner* p = parent; p; node = p, p = p->parent)
        p->count[slot_in(p, node)] += static_cast<size_t>(delta);
}

void OrderedList::add_count(Leaf* leaf, long delta) {
    climb(leaf, leaf->parent, delta);
}

void OrderedList::refresh_first(Leaf* leaf) {
    if (leaf->n) propagate_first(leaf, leaf->parent, leaf->items[0]);
}

void OrderedList::set_root_over(void* left, void* right, size_t right_count, bool leaves) {
    Inner* root = make_inner(leaves);
    root->parent = nullptr;
    root->n = 2;
    root->child[0] = left;
    root->child[1] = right;
    root->count[0] = leaves ? static_cast<Leaf*>(left)->n : total_of(static_cast<Inner*>(left));
    root->count[1] = right_count;
    root->first[0] = first_item(left, leaves);
    root->first[1] = first_item(right, leaves);
    parent_of(left, leaves) = root;
    parent_of(right, leaves) = root;
    root_ = root;
    root_is_leaf_ = false;
}

void OrderedList::split_leaf(Leaf* leaf) {
    Leaf* fresh = make_leaf();
    size_t half = leaf->n / 2;
    size_t moved = leaf->n - half;
    std::memcpy(fresh->items, leaf->items + half, moved * sizeof(void*));
    fresh->n = static_cast<uint32_t>(moved);
    leaf->n = static_cast<uint32_t>(half);
    for (size_t i = 0; indexed_ && i < moved; ++i)
        where_.insert_or_assign(key_of(fresh->items[i]), place_of(fresh->id, i));
    fresh->prev = leaf;
    fresh->next = leaf->next;
    if (leaf->next)
        leaf->next->prev = fresh;
    else
        tail_ = fresh;
    leaf->next = fresh;
    if (Inner* p = leaf->parent) {
        // Hang the new leaf in empty, then move the count: the parent may split meanwhile.
        insert_child(p, leaf, fresh, 0, true);
        add_count(leaf, -static_cast<long>(moved));
        add_count(fresh, static_cast<long>(moved));
    } else {
        set_root_over(leaf, fresh, moved, true);
    }
}

void OrderedList::insert_child(Inner* parent, void* after, void* child, size_t count, bool leaves) {
    if (parent->n == Inner::kMax) {
        split_inner(parent);
        parent = parent_of(after, leaves);
    }
    size_t i = slot_in(parent, after) + 1;
    std::memmove(parent->child + i + 1, parent->child + i, (parent->n - i) * sizeof(void*));
    std::memmove(parent->count + i + 1, parent->count + i, (parent->n - i) * sizeof(size_t));
    std::memmove(parent->first + i + 1, parent->first + i, (parent->n - i) * sizeof(void*));
    parent->child[i] = child;
    parent->count[i] = count;
    parent->first[i] = first_item(child, leaves);
    parent->n += 1;
    parent_of(child, leaves) = parent;
}

void OrderedList::split_inner(Inner* node) {
    Inner* fresh = make_inner(node->leaves);
    size_t half = node->n / 2;
    size_t moved = node->n - half;
    size_t moved_items = 0;
    for (size_t i = 0; i < moved; ++i) {
        fresh->child[i] = node->child[half + i];
        fresh->count[i] = node->count[half + i];
        fresh->first[i] = node->first[half + i];
        moved_items += fresh->count[i];
        parent_of(fresh->child[i], node->leaves) = fresh;
    }
    fresh->n = static_cast<uint32_t>(moved);
    node->n = static_cast<uint32_t>(half);
    if (Inner* p = node->parent) {
        insert_child(p, node, fresh, 0, false);
        climb(node, node->parent, -static_cast<long>(moved_items));
        climb(fresh, fresh->parent, static_cast<long>(moved_items));
    } else {
        set_root_over(node, fresh, moved_items, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Removing

bool OrderedList::remove(void* item) {
    Pos pos = find(item);
    if (!pos.leaf) return false;
    erase_from(pos);
    return true;
}

void* OrderedList::remove_at(size_t index) {
    if (index >= size_) return nullptr;
    Pos pos = descend(index);
    void* item = pos.leaf->items[pos.offset];
    erase_from(pos);
    return item;
}

void OrderedList::erase_from(Pos pos) {
    Leaf* leaf = pos.leaf;
    void* item = leaf->items[pos.offset];
    std::memmove(leaf->items + pos.offset, leaf->items + pos.offset + 1,
                 (leaf->n - pos.offset - 1) * sizeof(void*));
    leaf->n -= 1;
    if (indexed_) where_.erase(key_of(item));
    add_count(leaf, -1);
    size_ -= 1;
    ++version_;
    forget();
    if (size_ == 0) {
        // Emptied one item at a time: start afresh, as after a clear (the map is empty now and
        // keeps its table for the next time it is needed).
        indexed_ = false;
        span_count_ = 0;
    }
    if (leaf->n == 0) {
        if (leaf != root_) unlink_leaf(leaf);
        return;
    }
    if (pos.offset == 0) refresh_first(leaf);
    if (leaf->n < kLeafLow) merge_small(leaf);
}

void OrderedList::move_items(Leaf* from, size_t begin, size_t end, Leaf* to, size_t at) {
    size_t k = end - begin;
    std::memmove(to->items + at + k, to->items + at, (to->n - at) * sizeof(void*));
    std::memcpy(to->items + at, from->items + begin, k * sizeof(void*));
    to->n += static_cast<uint32_t>(k);
    std::memmove(from->items + begin, from->items + end, (from->n - end) * sizeof(void*));
    from->n -= static_cast<uint32_t>(k);
    for (size_t i = 0; indexed_ && i < k; ++i)
        where_.insert_or_assign(key_of(to->items[at + i]), place_of(to->id, at + i));
    add_count(from, -static_cast<long>(k));
    add_count(to, static_cast<long>(k));
    if (at == 0) refresh_first(to);
    if (begin == 0) refresh_first(from);
}

void OrderedList::merge_small(Leaf* leaf) {
    if (leaf->prev && leaf->prev->n + leaf->n <= kLeafMergedMax) {
        move_items(leaf, 0, leaf->n, leaf->prev, leaf->prev->n);
    } else if (leaf->next && leaf->next->n + leaf->n <= kLeafMergedMax) {
        move_items(leaf, 0, leaf->n, leaf->next, 0);
    } else {
        return;
    }
    unlink_leaf(leaf);
}

void OrderedList::unlink_leaf(Leaf* leaf) {
    if (leaf->prev)
        leaf->prev->next = leaf->next;
    else
        head_ = leaf->next;
    if (leaf->next)
        leaf->next->prev = leaf->prev;
    else
        tail_ = leaf->prev;
    remove_child(leaf->parent, leaf);
    free_leaf(leaf);
}

void OrderedList::remove_child(Inner* parent, void* child) {
    size_t i = slot_in(parent, child);
    std::memmove(parent->child + i, parent->child + i + 1, (parent->n - i - 1) * sizeof(void*));
    std::memmove(parent->count + i, parent->count + i + 1, (parent->n - i - 1) * sizeof(size_t));
    std::memmove(parent->first + i, parent->first + i + 1, (parent->n - i - 1) * sizeof(void*));
    parent->n -= 1;
    if (parent->n == 0 && parent->parent) {
        remove_child(parent->parent, parent);
        free_inner(parent);
        return;
    }
    if (i == 0 && parent->n > 0) propagate_first(parent, parent->parent, parent->first[0]);
    // A root with one child hands the root over to it.
    while (!root_is_leaf_ && static_cast<Inner*>(root_)->n == 1) {
        Inner* old = static_cast<Inner*>(root_);
        root_ = old->child[0];
        root_is_leaf_ = old->leaves;
        parent_of(root_, root_is_leaf_) = nullptr;
        free_inner(old);
    }
}

std::vector<void*> OrderedList::take_all() {
    std::vector<void*> items;
    items.reserve(size_);
    for (const Leaf* leaf = head_; leaf; leaf = leaf->next)
        items.insert(items.end(), leaf->items, leaf->items + leaf->n);
    destroy();
    return items;
}

// ---------------------------------------------------------------------------------------------
// Building and sorting

void OrderedList::build(const std::vector<void*>& items) {
    destroy();
    if (items.empty()) return;
    // Leaves, full, chained in order.
    std::vector<void*> level;
    std::vector<size_t> counts;
    free_leaf(head_);
    head_ = tail_ = nullptr;
    for (size_t i = 0; i < items.size(); i += Leaf::kMax) {
        Leaf* leaf = make_leaf();
        size_t n = std::min(Leaf::kMax, items.size() - i);
        std::memcpy(leaf->items, items.data() + i, n * sizeof(void*));
        leaf->n = static_cast<uint32_t>(n);
        leaf->parent = nullptr;
        leaf->next = nullptr;
        leaf->prev = tail_;
        if (tail_)
            tail_->next = leaf;
        else
            head_ = leaf;
        tail_ = leaf;
        for (size_t j = 0; j < n; ++j) {
            uintptr_t a = reinterpret_cast<uintptr_t>(leaf->items[j]);
            if (!covered(a)) cover(a);
        }
        level.push_back(leaf);
        counts.push_back(n);
    }
    // Inner levels until one node is left.
    bool leaves = true;
    while (level.size() > 1) {
        std::vector<void*> up;
        std::vector<size_t> up_counts;
        for (size_t i = 0; i < level.size(); i += Inner::kMax) {
            Inner* node = make_inner(leaves);
            node->parent = nullptr;
            size_t n = std::min(Inner::kMax, level.size() - i);
            size_t total = 0;
            for (size_t j = 0; j < n; ++j) {
                node->child[j] = level[i + j];
                node->count[j] = counts[i + j];
                node->first[j] = first_item(level[i + j], leaves);
                total += counts[i + j];
                parent_of(level[i + j], leaves) = node;
            }
            node->n = static_cast<uint32_t>(n);
            up.push_back(node);
            up_counts.push_back(total);
        }
        level = std::move(up);
        counts = std::move(up_counts);
        leaves = false;
    }
    root_ = level[0];
    root_is_leaf_ = leaves;
    size_ = items.size();
    ++version_;
}

void OrderedList::sort(Before before) {
    if (size_ < 2) return;
    if (sort_by_reinsertion(before)) return;
    std::vector<void*> items = take_all();
    std::stable_sort(items.begin(), items.end(),
                     [before](void* a, void* b) { return before(a, b) != 0; });
    build(items);
}

// The usual case is one item whose key changed. Find a few items whose removal leaves the
// rest in order, take them out and put each back where a stable sort would place it.
// Returns false, changing nothing, when too many items are out of place.
bool OrderedList::sort_by_reinsertion(Before before) {
    struct Out {
        void* item;
        size_t orig;  // index before sorting
        size_t place; // items of the kept run that go before it
    };
    std::vector<Out> out;
    const size_t cap = std::max<size_t>(16, size_ / 64);

    const Leaf* leaf = head_;
    size_t off = 0;
    auto step = [&]() {
        if (++off == leaf->n) {
            leaf = leaf->next;
            off = 0;
        }
    };
    void* last = head_->items[0]; // last item of the kept run
    size_t last_orig = 0;
    void* before_last = nullptr; // the kept item before `last`, null when `last` is the first
    step();
    for (size_t i = 1; i < size_; ++i, step()) {
        void* cur = leaf->items[off];
        if (!before(cur, last)) {
            before_last = last;
            last = cur;
            last_orig = i;
            continue;
        }
        // cur is out of order with the run. Drop `last` instead when it is the odd one out:
        // cur fits after the item before it, and the next item is before `last` as well.
        void* ahead = off + 1 < leaf->n ? leaf->items[off + 1]
                      : leaf->next      ? leaf->next->items[0]
                                        : nullptr;
        bool drop_last =
            (!before_last || !before(cur, before_last)) && (!ahead || before(ahead, last));
        if (drop_last) {
            out.push_back({last, last_orig, 0});
            last = cur;
            last_orig = i;
        } else {
            out.push_back({cur, i, 0});
        }
        if (out.size() > cap) return false;
    }
    if (out.empty()) return true;

    std::sort(out.begin(), out.end(), [](const Out& a, const Out& b) { return a.orig < b.orig; });
    for (const Out& o : out)
        remove(o.item);
    // Kept item j had index j + (number of taken items that stood before it). Taken item t
    // stood before kept item j exactly when gap[t] <= j.
    std::vector<size_t> gap(out.size());
    for (size_t t = 0; t < out.size(); ++t)
        gap[t] = out[t].orig - t;
    auto orig_of_kept = [&](size_t j) {
        return j + static_cast<size_t>(std::upper_bound(gap.begin(), gap.end(), j) - gap.begin());
    };
    for (Out& o : out) {
        // Among kept items equal to it, it goes after those that stood before it.
        size_t lo = lower_bound(o.item, before);
        size_t hi = upper_bound(o.item, before);
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (orig_of_kept(mid) < o.orig)
                lo = mid + 1;
            else
                hi = mid;
        }
        o.place = lo;
    }
    std::stable_sort(out.begin(), out.end(), [before](const Out& a, const Out& b) {
        return a.place < b.place || (a.place == b.place && before(a.item, b.item));
    });
    for (size_t t = 0; t < out.size(); ++t)
        insert_at(out[t].item, out[t].place + t);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Measuring and checking

size_t OrderedList::bytes_used() const {
    return sizeof(*this) + nodes_bytes_ + where_.bytes_used() +
           leaves_.capacity() * sizeof(leaves_[0]) + inners_.capacity() * sizeof(inners_[0]) +
           (free_leaf_ids_.capacity() + free_inner_ids_.capacity()) * sizeof(uint32_t);
}

bool OrderedList::check() const {
    // Walk the tree: counts, parents, leaf order against the chain.
    const Leaf* chain = head_;
    size_t seen = 0;
    bool ok = true;
    auto walk = [&](auto&& self, const void* node, bool leaf, const Inner* parent) -> size_t {
        if (leaf) {
            const Leaf* l = static_cast<const Leaf*>(node);
            if (l->parent != parent || l != chain) ok = false;
            if (l->n == 0 && l != root_) ok = false;
            for (size_t i = 0; i < l->n; ++i) {
                uintptr_t a = reinterpret_cast<uintptr_t>(l->items[i]);
                if (!indexed_) {
                    if (!covered(a)) ok = false;
                    continue;
                }
                const uint32_t* where = where_.find(key_of(l->items[i]));
                if (!where || leaves_[leaf_id(*where)].get() != l) ok = false;
            }
            if (chain) chain = chain->next;
            seen += l->n;
            return l->n;
        }
        const Inner* in = static_cast<const Inner*>(node);
        if (in->parent != parent || in->n == 0) ok = false;
        size_t total = 0;
        for (size_t i = 0; i < in->n; ++i) {
            size_t c = self(self, in->child[i], in->leaves, in);
            if (c != in->count[i]) ok = false;
            if (in->first[i] != first_item(in->child[i], in->leaves)) ok = false;
            total += c;
        }
        return total;
    };
    walk(walk, root_, root_is_leaf_, nullptr);
    if (!indexed_) {
        for (size_t i = 0; i < span_count_; ++i)
            if (spans_[i].lo > spans_[i].hi || (i > 0 && spans_[i - 1].hi >= spans_[i].lo))
                ok = false;
        // No map to vouch for it: items must still be unique.
        std::vector<void*> items;
        for (const Leaf* l = head_; l; l = l->next)
            items.insert(items.end(), l->items, l->items + l->n);
        std::sort(items.begin(), items.end());
        if (std::adjacent_find(items.begin(), items.end()) != items.end()) ok = false;
    }
    return ok && chain == nullptr && seen == size_ && where_.size() == (indexed_ ? size_ : 0) &&
           (size_ == 0 || tail_->next == nullptr);
}

} // namespace vyr::containers
