// The ordered list's tree: its nodes, lookup by index, insertion, removal and the checks.
#include "containers/ordered_list_nodes.h"

#include <algorithm>
#include <cstring>

namespace vyr::containers {

using namespace nodes;

OrderedList::OrderedList() {
    Leaf* leaf = make_leaf();
    root_ = leaf;
    head_ = tail_ = leaf;
}

OrderedList::~OrderedList() = default;

// ---------------------------------------------------------------------------------------------
// Nodes

namespace {

// Room for n items, grown by doubling (reserving one more each time would copy on every call).
template <typename Vector> void room_for(Vector& v, size_t n) {
    if (v.capacity() < n) v.reserve(std::max(n, 2 * v.capacity()));
}

} // namespace

// A node is made from a spare when stock_up made one ahead, so that an insertion that stocked
// up allocates nothing once it changes the tree. The id lists have room for every id, so that
// freeing a node never allocates either.
OrderedList::Leaf* OrderedList::make_leaf() {
    if (!spare_leaf_) spare_leaf_ = std::make_unique_for_overwrite<Leaf>();
    uint32_t id;
    if (!free_leaf_ids_.empty()) {
        id = free_leaf_ids_.back();
        free_leaf_ids_.pop_back();
    } else {
        room_for(leaves_, leaves_.size() + 1);
        room_for(free_leaf_ids_, leaves_.size() + 1);
        id = static_cast<uint32_t>(leaves_.size());
        leaves_.emplace_back();
    }
    leaves_[id] = std::move(spare_leaf_);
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
    if (spare_inners_.empty()) {
        room_for(spare_inners_, 1);
        spare_inners_.push_back(std::make_unique_for_overwrite<Inner>());
    }
    uint32_t id;
    if (!free_inner_ids_.empty()) {
        id = free_inner_ids_.back();
        free_inner_ids_.pop_back();
    } else {
        room_for(inners_, inners_.size() + 1);
        room_for(free_inner_ids_, inners_.size() + 1);
        id = static_cast<uint32_t>(inners_.size());
        inners_.emplace_back();
    }
    inners_[id] = std::move(spare_inners_.back());
    spare_inners_.pop_back();
    inners_[id]->id = id;
    inners_[id]->leaves = leaves;
    nodes_bytes_ += sizeof(Inner);
    return inners_[id].get();
}

void OrderedList::stock_up() {
    // A new leaf may split every inner node on its way up, and then the root.
    size_t levels = 1;
    if (!root_is_leaf_)
        for (auto* in = static_cast<const Inner*>(root_);;
             in = static_cast<const Inner*>(in->child[0])) {
            ++levels;
            if (in->leaves) break;
        }
    room_for(leaves_, leaves_.size() + 1);
    room_for(free_leaf_ids_, leaves_.size() + 1);
    room_for(inners_, inners_.size() + levels);
    room_for(free_inner_ids_, inners_.size() + levels);
    room_for(spare_inners_, levels);
    if (!spare_leaf_) spare_leaf_ = std::make_unique_for_overwrite<Leaf>();
    while (spare_inners_.size() < levels)
        spare_inners_.push_back(std::make_unique_for_overwrite<Inner>());
}

void OrderedList::free_inner(Inner* node) {
    uint32_t id = node->id;
    inners_[id].reset();
    free_inner_ids_.push_back(id);
    nodes_bytes_ -= sizeof(Inner);
}

void OrderedList::destroy() {
    clear(nullptr, nullptr);
}

// Allocates nothing, so that emptying a list cannot fail half way: the head leaf becomes the
// empty list's only leaf, and the other leaves, already out of the list, are freed after their
// items were visited.
void OrderedList::clear(void (*each)(void* item, void* arg), void* arg) {
    // The references of the items to visit stay readable, and the list holds none any more.
    // With none to visit, the table of references keeps its room for the next items (a list
    // emptied and filled over and over).
    ItemRefs old;
    if (each)
        old = refs_.take();
    else
        refs_.reset();
    void* first_items[Leaf::kMax];
    const size_t first_n = each ? head_->n : 0;
    for (size_t i = 0; i < first_n; ++i)
        first_items[i] = old.get(head_->items[i]);
    Leaf* rest = empty_tree();
    // The list is empty and whole before any item is visited: a visit may look at it.
    if (each)
        for (size_t i = 0; i < first_n; ++i)
            each(first_items[i], arg);
    while (rest) {
        std::unique_ptr<Leaf> leaf(rest);
        rest = leaf->next;
        if (each)
            for (size_t i = 0; i < leaf->n; ++i)
                each(old.get(leaf->items[i]), arg);
    }
}

OrderedList::Leaf* OrderedList::empty_tree() {
    Leaf* keep = head_;
    Leaf* rest = keep->next;
    for (std::unique_ptr<Leaf>& leaf : leaves_)
        if (leaf.get() != keep) (void)leaf.release(); // still chained from `rest`
    std::swap(leaves_[0], leaves_[keep->id]);
    leaves_.erase(leaves_.begin() + 1, leaves_.end());
    keep->id = 0;
    keep->n = 0;
    keep->parent = nullptr;
    keep->prev = keep->next = nullptr;
    free_leaf_ids_.clear();
    inners_.clear();
    free_inner_ids_.clear();
    where_.clear();
    indexed_ = false;
    span_count_ = 0;
    nodes_bytes_ = sizeof(Leaf);
    size_ = 0;
    ++version_;
    forget();
    insert_hint_ = UINT32_MAX;
    root_ = keep;
    root_is_leaf_ = true;
    head_ = tail_ = keep;
    return rest;
}

// ---------------------------------------------------------------------------------------------
// Finding by index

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
    void* item = item_at(pos.leaf, pos.offset);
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
            found = item_at(pos.leaf, pos.offset);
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
        found = item_at(pos.leaf, pos.offset);
        remember(found, pos, i - 1);
    }
    if (index) *index = found ? i - 1 : npos;
    return found;
}

void* OrderedList::first() const {
    return size_ ? item_at(head_, 0) : nullptr;
}
void* OrderedList::last() const {
    return size_ ? item_at(tail_, tail_->n - 1) : nullptr;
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
    size_t off = static_cast<size_t>(
        std::partition_point(l->items, l->items + l->n, [&](Ref r) { return pred(refs_.get(r)); }) -
        l->items);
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

size_t OrderedList::append_new(void* item) {
    if (!item) return npos;
    const size_t index = size_;
    insert_into({tail_, tail_->n}, item, index);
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
        if (l->n && not_after(item_at(l, 0)) && (!l->next || !not_after(item_at(l->next, 0)))) {
            size_t off = static_cast<size_t>(
                std::partition_point(l->items, l->items + l->n,
                                     [&](Ref r) { return not_after(refs_.get(r)); }) -
                l->items);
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
    // Everything the insertion may need is had first: without memory the list stays as it was.
    if (indexed_) where_.reserve(size_ + 1);
    const Ref ref = refs_.hold(item);
    if (leaf->n == Leaf::kMax) {
        try {
            stock_up();
        } catch (...) {
            refs_.drop(ref);
            throw;
        }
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
    std::memmove(leaf->items + off + 1, leaf->items + off, (leaf->n - off) * sizeof(Ref));
    leaf->items[off] = ref;
    leaf->n += 1;
    if (indexed_)
        where_.insert_or_assign(key_of(item), place_of(leaf->id, off));
    else if (!covered(reinterpret_cast<uintptr_t>(item)))
        cover(reinterpret_cast<uintptr_t>(item)); // outside every range (append_new: maybe not)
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
        counted = leaf->n;
    };
    size_t added = 0;
    // Without memory the items appended so far stay, the list whole.
    if (indexed_) where_.reserve(size_ + items.size());
    // Items added before a failure stay, counted.
    auto stop = [&] {
        settle();
        if (added) {
            ++version_;
            forget();
        }
    };
    try {
        for (void* item : items) {
            const auto a = reinterpret_cast<uintptr_t>(item);
            // Just above the top of the highest range (blocks handed out in order): outside
            // every range, so new, and covered by raising that top. What cover() would do, at
            // once.
            const bool just_above = !indexed_ && size_ > 0 && span_count_ > 0 &&
                                    a > spans_[span_count_ - 1].hi &&
                                    a - spans_[span_count_ - 1].hi <= kNear;
            // Only the map or the address ranges are consulted here, never the counts.
            if (!just_above && (!item || contains(item))) continue;
            const Ref ref = refs_.hold(item);
            try {
                if (leaf->n == Leaf::kMax) {
                    settle();
                    stock_up();
                    leaf = start_tail_leaf();
                    counted = 0;
                }
                if (indexed_) where_.insert_or_assign(key_of(item), place_of(leaf->id, leaf->n));
            } catch (...) {
                refs_.drop(ref);
                throw;
            }
            if (!indexed_) {
                if (just_above)
                    spans_[span_count_ - 1].hi = a;
                else
                    cover(a);
            }
            leaf->items[leaf->n++] = ref;
            size_ += 1;
            added += 1;
        }
    } catch (...) {
        stop();
        throw;
    }
    settle();
    if (added) {
        ++version_;
        remember(item_at(leaf, leaf->n - 1), {leaf, leaf->n - 1u}, size_ - 1);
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
    if (leaf->n) propagate_first(leaf, leaf->parent, item_at(leaf, 0));
}

void OrderedList::set_root_over(void* left, void* right, size_t right_count, bool leaves) {
    Inner* root = make_inner(leaves);
    root->parent = nullptr;
    root->n = 2;
    root->child[0] = left;
    root->child[1] = right;
    root->count[0] = leaves ? static_cast<Leaf*>(left)->n : total_of(static_cast<Inner*>(left));
    root->count[1] = right_count;
    root->first[0] = first_item(refs_, left, leaves);
    root->first[1] = first_item(refs_, right, leaves);
    parent_of(left, leaves) = root;
    parent_of(right, leaves) = root;
    root_ = root;
    root_is_leaf_ = false;
}

void OrderedList::split_leaf(Leaf* leaf) {
    Leaf* fresh = make_leaf();
    size_t half = leaf->n / 2;
    size_t moved = leaf->n - half;
    std::memcpy(fresh->items, leaf->items + half, moved * sizeof(Ref));
    fresh->n = static_cast<uint32_t>(moved);
    leaf->n = static_cast<uint32_t>(half);
    for (size_t i = 0; indexed_ && i < moved; ++i)
        where_.insert_or_assign(key_of(item_at(fresh, i)), place_of(fresh->id, i));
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
    parent->first[i] = first_item(refs_, child, leaves);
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
    void* item = item_at(pos.leaf, pos.offset);
    erase_from(pos);
    return item;
}

void OrderedList::erase_from(Pos pos) {
    Leaf* leaf = pos.leaf;
    const Ref ref = leaf->items[pos.offset];
    void* item = refs_.get(ref);
    std::memmove(leaf->items + pos.offset, leaf->items + pos.offset + 1,
                 (leaf->n - pos.offset - 1) * sizeof(Ref));
    leaf->n -= 1;
    refs_.drop(ref);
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
    std::memmove(to->items + at + k, to->items + at, (to->n - at) * sizeof(Ref));
    std::memcpy(to->items + at, from->items + begin, k * sizeof(Ref));
    to->n += static_cast<uint32_t>(k);
    std::memmove(from->items + begin, from->items + end, (from->n - end) * sizeof(Ref));
    from->n -= static_cast<uint32_t>(k);
    for (size_t i = 0; indexed_ && i < k; ++i)
        where_.insert_or_assign(key_of(item_at(to, at + i)), place_of(to->id, at + i));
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
        for (size_t i = 0; i < leaf->n; ++i)
            items.push_back(item_at(leaf, i));
    destroy();
    return items;
}

std::vector<Ref> OrderedList::take_refs() {
    std::vector<Ref> refs;
    refs.reserve(size_);
    for (const Leaf* leaf = head_; leaf; leaf = leaf->next)
        refs.insert(refs.end(), leaf->items, leaf->items + leaf->n);
    for (Leaf* rest = empty_tree(); rest;) {
        std::unique_ptr<Leaf> leaf(rest);
        rest = leaf->next;
    }
    return refs;
}

// ---------------------------------------------------------------------------------------------
// Measuring and checking

size_t OrderedList::bytes_used() const {
    return sizeof(*this) + nodes_bytes_ + where_.bytes_used() + refs_.bytes_used() +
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
                uintptr_t a = reinterpret_cast<uintptr_t>(item_at(l, i));
                if (!indexed_) {
                    if (!covered(a)) ok = false;
                    continue;
                }
                const uint32_t* where = where_.find(key_of(item_at(l, i)));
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
            if (in->first[i] != first_item(refs_, in->child[i], in->leaves)) ok = false;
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
            for (size_t i = 0; i < l->n; ++i)
                items.push_back(item_at(l, i));
        std::sort(items.begin(), items.end());
        if (std::adjacent_find(items.begin(), items.end()) != items.end()) ok = false;
    }
    return ok && chain == nullptr && seen == size_ && where_.size() == (indexed_ ? size_ : 0) &&
           (size_ == 0 || tail_->next == nullptr);
}

} // namespace vyr::containers
