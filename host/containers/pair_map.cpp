// Pairs of pointers found from either side: the dense array and its two probing tables.
#include "containers/pair_map.h"

#include <algorithm>
#include <bit>
#include <new>

namespace vyr::containers {

namespace {

// Writes slots into one table, with the table's shape kept in locals (a store to the table
// could otherwise be taken to change the map's own fields, and make the loop read them again).
struct Placer {
    uint32_t* table;
    size_t mask;
    int bits;

    size_t home(uint32_t h) const { return static_cast<size_t>(uint64_t{h} >> (32 - bits)); }
    uint32_t tag(uint32_t h) const {
        return static_cast<uint32_t>(h & ((uint64_t{1} << (32 - bits)) - 1));
    }
    uint32_t tag_in(uint32_t slot) const { return static_cast<uint32_t>(uint64_t{slot} >> bits); }
    uint32_t index_in(uint32_t slot) const {
        return static_cast<uint32_t>(slot & ((uint64_t{1} << bits) - 1)) - 1;
    }
    void write(size_t i, uint32_t h, uint32_t index) const {
        table[i] = static_cast<uint32_t>(uint64_t{tag(h)} << bits) | (index + 1);
    }
    // For a key known to be absent.
    void put_new(uint32_t h, uint32_t index) const {
        size_t i = home(h);
        while (table[i] != 0)
            i = (i + 1) & mask;
        write(i, h, index);
    }
};

} // namespace

template <bool kUnique>
void PairMap::place_from(uint32_t first, uint32_t end, std::vector<uint64_t>* displaced) {
    const Placer to[2] = {{firsts_.get(), mask(), bits_}, {seconds_.get(), mask(), bits_}};
    const Pair* pairs = pairs_.data();
    const ItemRefs& refs = refs_;
    // A table far bigger than the caches costs a miss a slot. Asking for the slots of the pair
    // a few places ahead lets those misses overlap instead of coming one after another; for a
    // table the caches hold that would only add work.
    // (Sorting the pairs by table region first, so that the writes sweep each table, measured
    // slower: the passes of the sort cost more than the misses they save.)
    constexpr uint32_t kAhead = 16;
    const bool ahead = bits_ > kCachedBits;
    for (uint32_t p = first; p < end; ++p) {
        if (ahead && p + kAhead < end) {
            for (int side = 0; side < 2; ++side)
                __builtin_prefetch(
                    &to[side].table[to[side].home(hash_of(refs.get(pairs[p + kAhead].side[side])))],
                    1);
        }
        for (int side = 0; side < 2; ++side) {
            const Placer& t = to[side];
            const uint32_t h = hash_of(refs.get(pairs[p].side[side]));
            if constexpr (kUnique) {
                t.put_new(h, p);
                continue;
            }
            // A key held already gives its slot to the later pair.
            const uint32_t tag = t.tag(h);
            size_t i = t.home(h);
            for (; t.table[i] != 0; i = (i + 1) & t.mask) {
                if (t.tag_in(t.table[i]) != tag) continue;
                uint32_t held = t.index_in(t.table[i]);
                if (refs.get(pairs[held].side[side]) == refs.get(pairs[p].side[side])) {
                    displaced->push_back(uint64_t{held} << 1 | static_cast<uint64_t>(side));
                    break;
                }
            }
            t.write(i, h, p);
        }
    }
}

void PairMap::replace(void* a, void* b, uint32_t held_a, uint32_t held_b) {
    if (held_a == held_b) return; // the pair itself
    // Removing one pair moves the slots of others: the second is looked up afresh.
    if (held_a != npos32) erase_pair(held_a);
    if (held_b != npos32) erase_second(b);
    add(a, b);
}

void PairMap::add_many(std::span<void* const> firsts, std::span<void* const> seconds) {
    size_t n = std::min(firsts.size(), seconds.size());
    if (n < bulk_threshold && !waiting_ && capacity_ != 0) {
        for (size_t i = 0; i < n; ++i)
            add(firsts[i], seconds[i]);
        return;
    }
    size_t fresh = 0;
    for (size_t i = 0; i < n; ++i)
        fresh += firsts[i] && seconds[i];
    reserve_pairs(pairs_.size() + fresh);
    // Counted as they go in: a pair that finds no memory for its references leaves those
    // before it waiting.
    for (size_t i = 0; i < n; ++i) {
        if (!firsts[i] || !seconds[i]) continue;
        pairs_.push_back(hold(firsts[i], seconds[i]));
        ++waiting_;
    }
}

void PairMap::place_waiting() {
    // Every waiting pair goes in; those that a later pair (or a waiting pair, against the pairs
    // placed before) shares a key with are taken out after.
    const uint32_t base = static_cast<uint32_t>(pairs_.size() - waiting_);
    reserve_tables(pairs_.size());
    std::vector<uint64_t> displaced; // pair index << 1 | the side whose slot it lost
    place_from<false>(base, static_cast<uint32_t>(pairs_.size()), &displaced);
    waiting_ = 0;
    if (displaced.empty()) return;

    std::sort(displaced.begin(), displaced.end());
    struct Gone {
        uint32_t index;
        unsigned lost; // bit s: no slot left on side s
    };
    std::vector<Gone> gone;
    for (uint64_t d : displaced) {
        uint32_t index = static_cast<uint32_t>(d >> 1);
        if (gone.empty() || gone.back().index != index) gone.push_back({index, 0});
        gone.back().lost |= 1u << (d & 1);
    }
    // Their remaining slots go while every pair is still where the slots say...
    for (const Gone& g : gone) {
        for (int side = 0; side < 2; ++side) {
            if (g.lost & (1u << side)) continue;
            uint32_t* table = side ? seconds_.get() : firsts_.get();
            unplace(table, side, slot_of(table, side, side_of(g.index, side)));
        }
    }
    // ...then the pairs, from the highest index down, so that the last pair, which moves into
    // a freed place, is always one that stays.
    for (auto g = gone.rbegin(); g != gone.rend(); ++g) {
        uint32_t last = static_cast<uint32_t>(pairs_.size() - 1);
        drop(g->index);
        if (g->index != last) {
            retarget(firsts_.get(), 0, last, g->index);
            retarget(seconds_.get(), 1, last, g->index);
            pairs_[g->index] = pairs_[last];
        }
        pairs_.pop_back();
    }
}

void PairMap::reserve(size_t n) {
    reserve_pairs(n);
    // Tables not built yet are built at their size when they are first needed.
    if (capacity_ != 0) reserve_tables(n);
}

void PairMap::reserve_pairs(size_t n) {
    // At least by half, as add grows it: batches one after another must not copy the array
    // each time.
    if (n > pairs_.capacity())
        pairs_.reserve(std::max(n, pairs_.capacity() + pairs_.capacity() / 2));
}

void PairMap::reserve_tables(size_t n) {
    if (n * 4 <= capacity_ * 3) return;
    size_t cap = 16;
    while (n * 4 > cap * 3)
        cap *= 2;
    rehash(cap);
}

void PairMap::clear() {
    refs_.reset();
    pairs_.clear();
    pairs_.shrink_to_fit();
    waiting_ = 0;
    firsts_.reset();
    seconds_.reset();
    capacity_ = 0;
    bits_ = 0;
}

void PairMap::unplace(uint32_t* table, int side, size_t hole) {
    // Backward shift, as in FlatMap: pull later members of the probe run into the hole.
    for (size_t j = (hole + 1) & mask(); table[j] != 0; j = (j + 1) & mask()) {
        size_t h = home_of(hash_of(side_of(index_in(table[j]), side)));
        bool in_range = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
        if (!in_range) {
            table[hole] = table[j];
            hole = j;
        }
    }
    table[hole] = 0;
}

void PairMap::retarget(uint32_t* table, int side, uint32_t from, uint32_t to) {
    size_t s = slot_of(table, side, side_of(from, side));
    table[s] = static_cast<uint32_t>(uint64_t{tag_in(table[s])} << bits_) | (to + 1);
}

void PairMap::erase_pair(uint32_t index) {
    unplace(firsts_.get(), 0, slot_of(firsts_.get(), 0, side_of(index, 0)));
    unplace(seconds_.get(), 1, slot_of(seconds_.get(), 1, side_of(index, 1)));
    drop(index);
    uint32_t last = static_cast<uint32_t>(pairs_.size() - 1);
    if (index != last) {
        retarget(firsts_.get(), 0, last, index);
        retarget(seconds_.get(), 1, last, index);
        pairs_[index] = pairs_[last];
    }
    pairs_.pop_back();
}

void PairMap::rehash(size_t cap) {
    // The old tables go first: the new ones are filled from the pairs alone.
    firsts_.reset();
    seconds_.reset();
    try {
        firsts_ = std::make_unique<uint32_t[]>(cap); // zeroed: every slot empty
        seconds_ = std::make_unique<uint32_t[]>(cap);
    } catch (const std::bad_alloc&) {
        // No tables: every pair waits, as before the first ones, to be placed once there is room.
        firsts_.reset();
        capacity_ = 0;
        bits_ = 0;
        waiting_ = pairs_.size();
        throw;
    }
    capacity_ = cap;
    bits_ = std::countr_zero(cap);
    // Waiting pairs are placed after, by place_waiting.
    const uint32_t placed = static_cast<uint32_t>(pairs_.size() - waiting_);
    if (bits_ > kCachedBits) return place_from<true>(0, placed, nullptr);
    // Held by the caches: the plainest loop is the fastest.
    const Placer one{firsts_.get(), mask(), bits_}, two{seconds_.get(), mask(), bits_};
    const Pair* pairs = pairs_.data();
    for (uint32_t p = 0; p < placed; ++p) {
        one.put_new(hash_of(refs_.get(pairs[p].side[0])), p);
        two.put_new(hash_of(refs_.get(pairs[p].side[1])), p);
    }
}

} // namespace vyr::containers
