// Pairs of non-null pointers, found from either side in O(1) expected.
//
// The pairs sit in one dense array; two open-addressing tables (linear probing) hold only
// indices into it, 4 bytes a slot, so a pair costs about 16 bytes plus two small slots instead
// of two key-value entries. Removing a pair moves the last pair into its place.
//
// At a million pairs the tables are far bigger than the caches, so what an insertion costs is
// the number of cache lines it touches. A slot keeps, beside the pair's index, the hash bits
// of its key that the table size leaves over (the index needs only log2(capacity) bits): a
// probe passes over other keys' slots without reading their pairs, so adding a new pair reads
// and writes one line of each table (and appends to the array), and a lookup reads one line of
// a table and the pair. Filling the tables anew (growing, or adding many pairs at once) walks
// the pairs in order and asks for the slots of pairs a few places ahead, so that the cache
// misses overlap.
//
// Pairs may also wait at the end of the array, not yet in the tables: a batch (or a pair added
// while the tables are not built) is only appended, and the tables take the waiting pairs in
// one pass when something first needs them (a lookup, a removal, the size). A file read adds
// a million pairs that nothing may ever look up; the pass costs what adding them at once would
// have, and it is paid once. The waiting pairs may repeat each other's keys or those of pairs
// held: the pass applies them in order, as add would have.
//
// A pair holds its two pointers as 32-bit references (item_refs.h): 8 bytes for two records
// of the pool of small blocks.
#ifndef VYR_HOST_CONTAINERS_PAIR_MAP_H
#define VYR_HOST_CONTAINERS_PAIR_MAP_H

#include "containers/flat_map.h"
#include "containers/item_refs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vyr::containers {

class PairMap {
  public:
    // Not const, as the lookups below: waiting pairs may replace others, and are placed first.
    size_t size() {
        settle();
        return pairs_.size();
    }

    // Adds the pair, replacing any pair that holds a as its first or b as its second. A null
    // side makes the call do nothing.
    void add(void* a, void* b) {
        if (!a || !b) return;
        // Behind waiting pairs, or with no tables yet, the pair waits too.
        if (waiting_ || capacity_ == 0) return append(a, b);
        if ((pairs_.size() + 1) * 4 > capacity_ * 3) rehash(capacity_ ? capacity_ * 2 : 16);
        uint32_t ha = hash_of(a), hb = hash_of(b);
        bool fa = false, fb = false;
        size_t sa = probe(firsts_.get(), 0, a, ha, &fa);
        size_t sb = probe(seconds_.get(), 1, b, hb, &fb);
        if (fa || fb) {
            replace(a, b, fa ? index_in(firsts_[sa]) : npos32,
                    fb ? index_in(seconds_[sb]) : npos32);
            return;
        }
        uint32_t index = static_cast<uint32_t>(pairs_.size());
        push(a, b);
        firsts_[sa] = slot_for(ha, index);
        seconds_[sb] = slot_for(hb, index);
    }

    // The same pairs as add(firsts[i], seconds[i]) for every i in order: a pair of the batch
    // survives unless a later one shares its first or its second, and a pair already held
    // survives unless the batch holds its first as a first or its second as a second. Large
    // batches (or any, while pairs wait) only wait, to be placed in one sweep of each table.
    void add_many(std::span<void* const> firsts, std::span<void* const> seconds);

    // Makes room for n pairs in all, so that adding up to n grows nothing.
    void reserve(size_t n);
    // Room for `more` pairs beyond those held or waiting.
    void reserve_more(size_t more) { reserve(pairs_.size() + more); }

    void* second_of(void* a) {
        settle();
        size_t s = slot_of(firsts_.get(), 0, a);
        return s == npos ? nullptr : side_of(index_in(firsts_[s]), 1);
    }
    void* first_of(void* b) {
        settle();
        size_t s = slot_of(seconds_.get(), 1, b);
        return s == npos ? nullptr : side_of(index_in(seconds_[s]), 0);
    }

    bool erase_first(void* a) {
        settle();
        size_t s = slot_of(firsts_.get(), 0, a);
        if (s == npos) return false;
        erase_pair(index_in(firsts_[s]));
        return true;
    }
    bool erase_second(void* b) {
        settle();
        size_t s = slot_of(seconds_.get(), 1, b);
        if (s == npos) return false;
        erase_pair(index_in(seconds_[s]));
        return true;
    }

    void clear();

    // Places the waiting pairs, if any.
    void settle() {
        if (waiting_) place_waiting();
    }

    // What the array and the tables hold now (tables come with the first settle).
    size_t bytes_used() const {
        return pairs_.capacity() * sizeof(Pair) + 2 * capacity_ * sizeof(uint32_t) +
               refs_.bytes_used();
    }

    // Batches smaller than this are added one pair at a time; for tests.
    size_t bulk_threshold = 1024;

  private:
    static constexpr size_t npos = static_cast<size_t>(-1);
    struct Pair {
        Ref side[2];
    };
    void* side_of(uint32_t index, int side) const { return refs_.get(pairs_[index].side[side]); }
    // A key's hash: its top `bits_` bits are its home slot, the next 32 - bits_ its tag.
    static uint32_t hash_of(const void* key) {
        return static_cast<uint32_t>((key_of(key) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    size_t mask() const { return capacity_ - 1; }
    size_t home_of(uint32_t h) const { return static_cast<size_t>(uint64_t{h} >> (32 - bits_)); }
    uint32_t tag_of(uint32_t h) const {
        return static_cast<uint32_t>(h & ((uint64_t{1} << (32 - bits_)) - 1));
    }

    // A slot: 0 when empty, else the tag above the pair's index + 1 (which needs bits_ bits,
    // since pairs never fill the table).
    uint32_t slot_for(uint32_t h, uint32_t index) const {
        return static_cast<uint32_t>(uint64_t{tag_of(h)} << bits_) | (index + 1);
    }
    uint32_t index_in(uint32_t slot) const {
        return static_cast<uint32_t>(slot & ((uint64_t{1} << bits_) - 1)) - 1;
    }
    uint32_t tag_in(uint32_t slot) const { return static_cast<uint32_t>(uint64_t{slot} >> bits_); }

    static constexpr uint32_t npos32 = UINT32_MAX;

    // The slot holding key (*found true), or the empty slot that ends its probe run.
    size_t probe(const uint32_t* table, int side, const void* key, uint32_t h, bool* found) const {
        const uint32_t tag = tag_of(h);
        for (size_t i = home_of(h);; i = (i + 1) & mask()) {
            uint32_t s = table[i];
            if (s == 0) {
                *found = false;
                return i;
            }
            if (tag_in(s) == tag && side_of(index_in(s), side) == key) {
                *found = true;
                return i;
            }
        }
    }
    // The slot holding key, or npos.
    size_t slot_of(const uint32_t* table, int side, const void* key) const {
        if (!key || capacity_ == 0) return npos;
        bool found = false;
        size_t i = probe(table, side, key, hash_of(key), &found);
        return found ? i : npos;
    }
    // Growing by half rather than doubling keeps the unused tail of the array smaller.
    void push(void* a, void* b) {
        if (pairs_.size() == pairs_.capacity())
            pairs_.reserve(pairs_.size() + pairs_.size() / 2 + 16);
        pairs_.push_back(hold(a, b));
    }
    // The pair's references; throws std::bad_alloc, holding neither, without memory for them.
    Pair hold(void* a, void* b) {
        const Ref ra = refs_.hold(a);
        try {
            return {{ra, refs_.hold(b)}};
        } catch (...) {
            refs_.drop(ra);
            throw;
        }
    }
    void append(void* a, void* b) {
        push(a, b);
        ++waiting_;
    }
    void place_waiting();
    void reserve_pairs(size_t n);
    // Tables for n pairs, filled anew with the pairs placed so far if they grow.
    void reserve_tables(size_t n);
    // add for a pair whose first is held by pair `held_a` or whose second by `held_b`.
    void replace(void* a, void* b, uint32_t held_a, uint32_t held_b);
    void unplace(uint32_t* table, int side, size_t hole);
    void retarget(uint32_t* table, int side, uint32_t from, uint32_t to);
    void erase_pair(uint32_t index);
    // The references of pair `index` are no longer used.
    void drop(uint32_t index) noexcept {
        refs_.drop(pairs_[index].side[0]);
        refs_.drop(pairs_[index].side[1]);
    }
    void rehash(size_t cap);

    // Tables of up to 2^kCachedBits slots (1 MiB) stay in the caches while they are filled.
    static constexpr int kCachedBits = 18;
    // Places the pairs [first, end) into both tables. With kUnique, no key is in a table yet.
    // Otherwise a key already there gives its slot to the later pair, and the pair that held it
    // is reported in `displaced` (index << 1 | the side whose slot it lost).
    template <bool kUnique>
    void place_from(uint32_t first, uint32_t end, std::vector<uint64_t>* displaced);

    // The pairs in the tables, then `waiting_` pairs that are not, in the order they came.
    std::vector<Pair> pairs_;
    size_t waiting_ = 0;
    ItemRefs refs_;
    std::unique_ptr<uint32_t[]> firsts_;
    std::unique_ptr<uint32_t[]> seconds_;
    size_t capacity_ = 0;
    int bits_ = 0; // log2(capacity_)
};

} // namespace vyr::containers

#endif
