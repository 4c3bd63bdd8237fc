// The ordered list's bulk build and its stable sort, by reinsertion when few items moved.
#include "containers/ordered_list_nodes.h"

#include <algorithm>
#include <cstring>

namespace vyr::containers {

using namespace nodes;

// ---------------------------------------------------------------------------------------------
// Building and sorting

void OrderedList::build(const std::vector<Ref>& items) {
    if (items.empty()) return;
    // Leaves, full, chained in order.
    std::vector<void*> level;
    std::vector<size_t> counts;
    free_leaf(head_);
    head_ = tail_ = nullptr;
    for (size_t i = 0; i < items.size(); i += Leaf::kMax) {
        Leaf* leaf = make_leaf();
        size_t n = std::min(Leaf::kMax, items.size() - i);
        std::memcpy(leaf->items, items.data() + i, n * sizeof(Ref));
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
            uintptr_t a = reinterpret_cast<uintptr_t>(item_at(leaf, j));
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
                node->first[j] = first_item(refs_, level[i + j], leaves);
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
    std::vector<Ref> items = take_refs();
    std::stable_sort(items.begin(), items.end(),
                     [&](Ref a, Ref b) { return before(refs_.get(a), refs_.get(b)) != 0; });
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
    void* last = item_at(head_, 0); // last item of the kept run
    size_t last_orig = 0;
    void* before_last = nullptr; // the kept item before `last`, null when `last` is the first
    step();
    for (size_t i = 1; i < size_; ++i, step()) {
        void* cur = item_at(leaf, off);
        if (!before(cur, last)) {
            before_last = last;
            last = cur;
            last_orig = i;
            continue;
        }
        // cur is out of order with the run. Drop `last` instead when it is the odd one out:
        // cur fits after the item before it, and the next item is before `last` as well.
        void* ahead = off + 1 < leaf->n ? item_at(leaf, off + 1)
                      : leaf->next      ? item_at(leaf->next, 0)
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

} // namespace vyr::containers
