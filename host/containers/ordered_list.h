// An ordered sequence of unique item pointers that stays fast at a million items.
//
// The items sit in leaves of up to kLeafMax pointers, chained both ways; inner nodes hold
// their children with the item count of each, so an index is found by one descent and an
// item's index by one climb. A hash map from item to its leaf finds any item at once. Every
// operation is O(log n) (the height is 3 or 4 at a million items) plus a scan of one leaf.
// The position of the last item looked up is remembered, so walking the list with next or
// prev costs O(1) a step.
//
// The hash map is built only once something needs to find an item by its pointer: a list
// filled by appends and sorted insertions and read by index or by walking never pays for it
// (at a million items its cache misses were most of the cost of filling the list). Until then
// an item is known to be new without the map when its address lies outside a few address
// ranges that cover every item the list has held since it was last emptied (items allocated
// one after another, upwards or downwards, extend one range); an item inside them builds the
// map (one O(n) pass, paid for by the insertions of those n items), which is kept up to date
// from then on, until the list is emptied. prepare_lookups builds it ahead, when a pause is
// better had then than at the first lookup.
//
// Leaves hold 32-bit references to the items (item_refs.h): 4 bytes an item in the pool of
// small blocks, where the records of a sequence live.
#ifndef VYR_HOST_CONTAINERS_ORDERED_LIST_H
#define VYR_HOST_CONTAINERS_ORDERED_LIST_H

#include "containers/flat_map.h"
#include "containers/item_refs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vyr::containers {

// True when a comes before b.
using Before = long (*)(void* a, void* b);

class OrderedList {
  public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    OrderedList();
    ~OrderedList();
    OrderedList(const OrderedList&) = delete;
    OrderedList& operator=(const OrderedList&) = delete;

    size_t size() const { return size_; }
    bool contains(void* item) const;

    // Each insert refuses (returns npos) a null item or one already in the list. Without memory
    // it throws std::bad_alloc and leaves the list as it was (append_many: with the items
    // appended before, whole). A removal allocates nothing once it changes the list.
    size_t append(void* item) { return insert_at(item, size_); }
    // Appends an item the caller knows is not in the list, without looking for it (which may
    // build the index of addresses). Refuses only null.
    size_t append_new(void* item);
    // Appends the items in order, each refused as append would refuse it (null, or in the list
    // already, counting those appended earlier in the same call). Fills leaves directly, so a
    // batch costs far less than one call per item. Returns the number appended.
    size_t append_many(std::span<void* const> items);
    // index > size appends.
    size_t insert_at(void* item, size_t index);
    // After every item that item does not come before: equal items keep insertion order.
    // An item that does not come before the last one is appended in O(1).
    size_t insert_sorted(void* item, Before before);

    void* at(size_t index) const;
    size_t index_of(void* item) const;
    // The neighbour of item and its index; null and npos at the ends or when item is absent.
    void* next(void* item, size_t* index) const;
    void* prev(void* item, size_t* index) const;
    void* first() const;
    void* last() const;

    bool remove(void* item);
    void* remove_at(size_t index);
    // Removes every item; returns them in order.
    std::vector<void*> take_all();
    // Removes every item, then calls each(item, arg) for them in order (when each is not null).
    // Allocates nothing.
    void clear(void (*each)(void* item, void* arg), void* arg);

    // Builds the map from items to their leaves now, if the list holds items and has none yet,
    // instead of at the first lookup by pointer that needs it. False without memory (the list
    // is as it was, without the map).
    bool prepare_lookups() const;

    // Number of items that come before probe (binary search of a sorted list).
    size_t lower_bound(void* probe, Before before) const;
    // Number of items that probe does not come before.
    size_t upper_bound(void* probe, Before before) const;

    // Stable sort. Near O(n) when only a few items are out of place, O(n log n) otherwise.
    void sort(Before before);

    // Calls fn(item) in order. Stops early if fn changes the list; returns false then.
    template <typename Fn> bool for_each(Fn&& fn) const;

    // Memory held by the structure (not by the items), for measurements.
    size_t bytes_used() const;
    // Checks every internal invariant; for tests.
    bool check() const;

    struct Leaf;
    struct Inner;

  private:
    struct Pos {
        Leaf* leaf;
        size_t offset;
    };

    Pos find(void* item) const; // leaf and offset, or {null, 0}
    template <typename Pred> size_t partition_point(Pred pred, Pos* pos) const;
    Pos descend(size_t index) const; // index <= size_; size_ gives the end of the last leaf
    size_t rank(const Leaf* leaf, size_t offset) const;
    void remember(void* item, Pos pos, size_t index) const;
    void forget() const { cache_item_ = nullptr; }
    // True when item may be in the list; builds the map when that cannot be ruled out cheaply.
    bool may_hold(void* item) const;
    void build_index() const;

    void insert_into(Pos pos, void* item, size_t index);
    Leaf* start_tail_leaf(); // after a full tail
    void erase_from(Pos pos);
    void add_count(Leaf* leaf, long delta);
    void refresh_first(Leaf* leaf);
    void split_leaf(Leaf* leaf);
    void insert_child(Inner* parent, void* after, void* child, size_t count, bool leaves);
    void split_inner(Inner* node);
    void unlink_leaf(Leaf* leaf);
    void remove_child(Inner* parent, void* child);
    void merge_small(Leaf* leaf);
    void move_items(Leaf* from, size_t begin, size_t end, Leaf* to, size_t at);
    Leaf* make_leaf();
    void free_leaf(Leaf* leaf);
    Inner* make_inner(bool leaves);
    void free_inner(Inner* node);
    // Makes ahead every node (and the room to file it) that adding one leaf may need.
    void stock_up();
    void set_root_over(void* left, void* right, size_t right_count, bool leaves);
    void build(const std::vector<Ref>& items);
    void destroy();
    // Empties the tree, keeping the references; returns the leaves that left it, still chained
    // (to be freed by the caller). Allocates nothing.
    Leaf* empty_tree();
    // Every reference in order, the tree emptied (the references stay held).
    std::vector<Ref> take_refs();
    void* item_at(const Leaf* leaf, size_t offset) const;
    bool sort_by_reinsertion(Before before);

    static uint32_t place_of(uint32_t leaf, size_t offset) {
        return leaf << 8 | static_cast<uint32_t>(offset & 0xff);
    }
    static uint32_t leaf_id(uint32_t place) { return place >> 8; }
    static size_t offset_hint(uint32_t place) { return place & 0xff; }

    void* root_ = nullptr; // a Leaf when root_is_leaf_, else an Inner
    bool root_is_leaf_ = true;
    Leaf* head_ = nullptr;
    Leaf* tail_ = nullptr;
    size_t size_ = 0;
    size_t nodes_bytes_ = 0;
    uint64_t version_ = 0; // bumped by every change, so for_each can see one
    // item -> its leaf's id (high 24 bits) and, as a hint, its offset there when last placed
    // (low 8 bits). Searching the leaf is only needed once items have moved within it.
    // 2^24 leaves hold billions of items, far past what memory allows.
    // Empty and unused until indexed_.
    mutable FlatMap<uint32_t> where_;
    mutable bool indexed_ = false;
    // Until indexed_: disjoint address ranges, ascending, covering every item held since the
    // list was last emptied.
    struct Span {
        uintptr_t lo, hi;
    };
    static constexpr size_t kSpans = 16;
    Span spans_[kSpans];
    size_t span_count_ = 0;
    bool covered(uintptr_t a) const;
    void cover(uintptr_t a);
    std::vector<std::unique_ptr<Leaf>> leaves_; // by id; null for free ids
    std::vector<uint32_t> free_leaf_ids_;
    std::vector<std::unique_ptr<Inner>> inners_; // by id; null for free ids
    std::vector<uint32_t> free_inner_ids_;
    // Nodes made ahead by stock_up, taken by make_leaf and make_inner.
    std::unique_ptr<Leaf> spare_leaf_;
    std::vector<std::unique_ptr<Inner>> spare_inners_;

    // The leaf where insert_sorted last had to search from the root (an id, checked before use).
    uint32_t insert_hint_ = UINT32_MAX;
    // The last item looked up (found, returned by next/prev/at) and where it was.
    mutable void* cache_item_ = nullptr;
    mutable Pos cache_pos_{nullptr, 0};
    mutable size_t cache_index_ = 0;
    ItemRefs refs_;
};

struct OrderedList::Leaf {
    static constexpr size_t kMax = 256;
    Inner* parent = nullptr;
    Leaf* prev = nullptr;
    Leaf* next = nullptr;
    uint32_t id = 0;
    uint32_t n = 0;
    Ref items[kMax];
};

static_assert(OrderedList::Leaf::kMax <= 256, "offset hints are 8 bits");

struct OrderedList::Inner {
    static constexpr size_t kMax = 64;
    Inner* parent = nullptr;
    uint32_t id = 0;
    uint32_t n = 0;
    bool leaves = false; // children are leaves
    void* child[kMax];
    size_t count[kMax];
    void* first[kMax]; // first item under each child, so searches need not go down to it
};

inline void* OrderedList::item_at(const Leaf* leaf, size_t offset) const {
    return refs_.get(leaf->items[offset]);
}

template <typename Fn> bool OrderedList::for_each(Fn&& fn) const {
    uint64_t v = version_;
    for (const Leaf* leaf = head_; leaf; leaf = leaf->next) {
        for (size_t i = 0; i < leaf->n; ++i) {
            fn(refs_.get(leaf->items[i]));
            if (version_ != v) return false;
        }
    }
    return true;
}

} // namespace vyr::containers

#endif
