// Pairs of non-null pointers, found from either side in O(1) expected.
//
// The pairs sit in one dense array; two open-addressing tables hold only indices into it
// (4 bytes a slot), so a pair costs about 16 bytes plus two small slots instead of two
// key-value entries. Removing a pair moves the last pair into its place.
#ifndef VYR_HOST_CONTAINERS_PAIR_MAP_H
#define VYR_HOST_CONTAINERS_PAIR_MAP_H

#include "containers/flat_map.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vyr::containers {

class PairMap {
  public:
    size_t size() const { return pairs_.size(); }

    // Adds the pair, replacing any pair that holds a as its first or b as its second.
    void add(void* a, void* b) {
        if (!a || !b) return;
        erase_first(a);
        erase_second(b);
        if ((pairs_.size() + 1) * 4 > capacity_ * 3) rehash(capacity_ ? capacity_ * 2 : 16);
        uint32_t index = static_cast<uint32_t>(pairs_.size());
        // Growing by half rather than doubling keeps the unused tail of the array smaller.
        if (pairs_.size() == pairs_.capacity())
            pairs_.reserve(pairs_.size() + pairs_.size() / 2 + 16);
        pairs_.push_back({a, b});
        place(firsts_.get(), 0, index);
        place(seconds_.get(), 1, index);
    }

    void* second_of(void* a) const {
        size_t s = slot_of(firsts_.get(), 0, a);
        return s == npos ? nullptr : pairs_[firsts_[s] - 1].side[1];
    }
    void* first_of(void* b) const {
        size_t s = slot_of(seconds_.get(), 1, b);
        return s == npos ? nullptr : pairs_[seconds_[s] - 1].side[0];
    }

    bool erase_first(void* a) {
        size_t s = slot_of(firsts_.get(), 0, a);
        if (s == npos) return false;
        erase_pair(firsts_[s] - 1);
        return true;
    }
    bool erase_second(void* b) {
        size_t s = slot_of(seconds_.get(), 1, b);
        if (s == npos) return false;
        erase_pair(seconds_[s] - 1);
        return true;
    }

    void clear() {
        pairs_.clear();
        pairs_.shrink_to_fit();
        firsts_.reset();
        seconds_.reset();
        capacity_ = 0;
        shift_ = 64;
    }

    size_t bytes_used() const {
        return pairs_.capacity() * sizeof(Pair) + 2 * capacity_ * sizeof(uint32_t);
    }

  private:
    static constexpr size_t npos = static_cast<size_t>(-1);
    struct Pair {
        void* side[2];
    };
    size_t mask() const { return capacity_ - 1; }
    size_t home(const void* key) const { return hash_key(key_of(key), shift_); }

    // Table slots hold pair index + 1; 0 is an empty slot.
    size_t slot_of(const uint32_t* table, int side, const void* key) const {
        if (!key || capacity_ == 0) return npos;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            if (table[i] == 0) return npos;
            if (pairs_[table[i] - 1].side[side] == key) return i;
        }
    }

    void place(uint32_t* table, int side, uint32_t index) {
        size_t i = home(pairs_[index].side[side]);
        while (table[i] != 0)
            i = (i + 1) & mask();
        table[i] = index + 1;
    }

    void unplace(uint32_t* table, int side, size_t hole) {
        // Backward shift, as in FlatMap.
        for (size_t j = (hole + 1) & mask(); table[j] != 0; j = (j + 1) & mask()) {
            size_t h = home(pairs_[table[j] - 1].side[side]);
            bool in_range = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
            if (!in_range) {
                table[hole] = table[j];
                hole = j;
            }
        }
        table[hole] = 0;
    }

    void retarget(uint32_t* table, int side, uint32_t from, uint32_t to) {
        size_t s = slot_of(table, side, pairs_[from].side[side]);
        table[s] = to + 1;
    }

    void erase_pair(uint32_t index) {
        unplace(firsts_.get(), 0, slot_of(firsts_.get(), 0, pairs_[index].side[0]));
        unplace(seconds_.get(), 1, slot_of(seconds_.get(), 1, pairs_[index].side[1]));
        uint32_t last = static_cast<uint32_t>(pairs_.size() - 1);
        if (index != last) {
            retarget(firsts_.get(), 0, last, index);
            retarget(seconds_.get(), 1, last, index);
            pairs_[index] = pairs_[last];
        }
        pairs_.pop_back();
    }

    void rehash(size_t cap) {
        firsts_ = std::make_unique<uint32_t[]>(cap);
        seconds_ = std::make_unique<uint32_t[]>(cap);
        capacity_ = cap;
        shift_ = 64;
        for (size_t c = cap; c > 1; c >>= 1)
            --shift_;
        for (uint32_t i = 0; i < pairs_.size(); ++i) {
            place(firsts_.get(), 0, i);
            place(seconds_.get(), 1, i);
        }
    }

    std::vector<Pair> pairs_;
    std::unique_ptr<uint32_t[]> firsts_;
    std::unique_ptr<uint32_t[]> seconds_;
    size_t capacity_ = 0;
    int shift_ = 64;
};

} // namespace vyr::containers

#endif
