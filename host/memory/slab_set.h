// A set of slab numbers below `Bits` as a bitmap with one summary bit per word, so that the
// lowest and the highest member are found by scanning Bits / 4096 words at most, and mostly
// at once: the set remembers bounds of where its members lie. The block
// pool keeps its empty slabs and each size class's partly used slabs in these, and always
// allocates from the lowest, which keeps a refill in address order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vyr::memory {

template <size_t Bits> class SlabSet {
    static_assert(Bits % 4096 == 0, "whole summary words");

  public:
    static constexpr uint32_t none = UINT32_MAX;

    void insert(uint32_t i) {
        words_[i / 64] |= bit(i);
        summary_[i / 4096] |= bit(i / 64);
        const size_t s = i / 4096;
        if (low_ >= high_) {
            low_ = s;
            high_ = s + 1;
        } else if (s < low_) {
            low_ = s;
        } else if (s >= high_) {
            high_ = s + 1;
        }
    }
    void erase(uint32_t i) {
        uint64_t& w = words_[i / 64];
        w &= ~bit(i);
        if (!w) summary_[i / 4096] &= ~bit(i / 64);
    }
    bool contains(uint32_t i) const { return words_[i / 64] & bit(i); }

    // The smallest member, or `none`.
    uint32_t lowest() {
        for (; low_ < high_; ++low_)
            if (uint64_t m = summary_[low_]) {
                const size_t w = low_ * 64 + size_t(std::countr_zero(m));
                return uint32_t(w * 64 + size_t(std::countr_zero(words_[w])));
            }
        low_ = high_ = 0;
        return none;
    }
    // The largest member, or `none`.
    uint32_t highest() {
        for (; high_ > low_; --high_)
            if (uint64_t m = summary_[high_ - 1]) {
                const size_t w = (high_ - 1) * 64 + 63 - size_t(std::countl_zero(m));
                return uint32_t(w * 64 + 63 - size_t(std::countl_zero(words_[w])));
            }
        low_ = high_ = 0;
        return none;
    }

  private:
    static constexpr size_t kWords = Bits / 64;
    static constexpr size_t kSummary = kWords / 64;
    static constexpr uint64_t bit(size_t i) { return uint64_t(1) << (i % 64); }

    uint64_t words_[kWords] = {};
    uint64_t summary_[kSummary] = {};
    // Every member's summary word lies in [low_, high_); none when low_ >= high_. All zero
    // at first, so that a pool of these starts in zeroed memory.
    size_t low_ = 0;
    size_t high_ = 0;
};

} // namespace vyr::memory
