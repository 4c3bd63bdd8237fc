// Small blocks for sysmem: slabs of 64 KiB carved out of one reserved address range, each slab
// holding blocks of one size class. A block carries nothing of its own: its slab (the address
// rounded down to 64 KiB) knows the class, and whether an address belongs to the pool at all is
// one range check, so a 32-byte block costs 32 bytes and a bit (32.14 with its share of the
// slab head; 48 behind a size header in a pool, 64 from calloc). Each slab marks its free blocks in
// a bitmap at its head and hands out the lowest (a batch takes a whole word of them at once); a
// size class takes the lowest slab that has room once its current one is full, and a slab whose
// blocks are all free goes back to the empty slabs, of which a few are kept and the rest
// returned to the system. So after a large sequence is cleared, the next one is laid out again
// in ascending address order. The range becomes writable a mebibyte at a time, its pages then
// faulted in by one call.
//
// Not thread-safe: the caller holds one lock around every call but owns() and populate().
#pragma once

#include "memory/pool_range.h"
#include "memory/slab_set.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vyr::memory {

// Sizes up to this many bytes come from the pool.
inline constexpr long kPooledMax = 128;

// Classes 0 to 8 hold any size up to 16 * k bytes behind a 16-byte header that keeps the size;
// classes 9 to 16 hold exactly 16 * (k - 8) bytes, with no header.
inline constexpr unsigned kClasses = 17;
inline constexpr size_t kHeaderBytes = 16;

constexpr unsigned class_for(long size) {
    return size > 0 && size % 16 == 0 ? 8 + unsigned(size / 16) : unsigned((size + 15) / 16);
}
constexpr bool has_header(unsigned k) {
    return k <= 8;
}
// Bytes a block of class k takes in its slab, header included.
constexpr size_t stride_of(unsigned k) {
    return has_header(k) ? 16 * (k + 1) : 16 * (k - 8);
}

struct taken {
    char* block = nullptr; // null when out of memory
    bool zero = false;     // true when the block is known to hold only zeros
};

// Part of the pool's range.
struct region {
    char* at = nullptr; // null: none
    size_t bytes = 0;
};

// At the start of each slab in use; the bitmap of free blocks follows it, then the blocks.
struct alignas(16) SlabHead {
    uint32_t live;       // blocks handed out
    uint16_t cursor;     // no free block lies in a bitmap word below this one
    uint16_t clean_from; // blocks from here on were not handed out since the slab was zeroed
    uint64_t* bits() { return reinterpret_cast<uint64_t*>(this + 1); }
};

// Where the blocks of a class lie in their slab.
struct SlabLayout {
    uint32_t stride;
    uint32_t first;      // offset of block 0
    uint32_t capacity;   // blocks in a slab
    uint32_t words;      // bitmap words
    uint64_t reciprocal; // ceil(2^32 / stride): a block's number is offset * reciprocal >> 32
};

inline constexpr size_t kSlabShift = 16;
inline constexpr size_t kSlabBytes = size_t(1) << kSlabShift;

constexpr SlabLayout layout_of(unsigned k) {
    const size_t stride = stride_of(k);
    const auto first = [](size_t n) {
        return (sizeof(SlabHead) + 8 * ((n + 63) / 64) + 15) & ~size_t(15);
    };
    size_t n = (kSlabBytes - sizeof(SlabHead)) / stride;
    while (first(n) + n * stride > kSlabBytes)
        --n;
    return {uint32_t(stride), uint32_t(first(n)), uint32_t(n), uint32_t((n + 63) / 64),
            ((uint64_t(1) << 32) + stride - 1) / stride};
}

inline constexpr std::array<SlabLayout, kClasses> kLayouts = [] {
    std::array<SlabLayout, kClasses> all{};
    for (unsigned k = 0; k < kClasses; ++k)
        all[k] = layout_of(k);
    return all;
}();

// A block's number is exact for every block offset: offset * (reciprocal * stride - 2^32)
// stays below 2^32 while a slab holds at most 2^16 bytes.
static_assert(kSlabBytes <= (size_t(1) << 16));
static_assert(kLayouts[9].stride == 16 && kLayouts[9].capacity < UINT16_MAX);

class [[gnu::visibility("hidden")]] BlockPool {
  public:
    static constexpr size_t kMaxSlabs = size_t(1) << 18; // 16 GiB of address space
    static_assert((kMaxSlabs << kSlabShift) <= kPoolRangeMax);
    // Empty slabs kept ready; once there are twice as many, the highest go back to the system
    // until this many are left.
    static constexpr long kKeptEmpty = 64;

    // A block of class k, stride_of(k) bytes, 16-byte aligned; null when the pool has no room
    // left (the range is used up or the system refuses memory).
    taken take(unsigned k) {
        const SlabLayout& l = kLayouts[k];
        SlabHead* h = current_[k];
        if (!h || h->live == l.capacity) [[unlikely]] {
            h = next_current(k);
            if (!h) return {};
        }
        uint64_t* bits = h->bits();
        uint32_t w = h->cursor;
        while (!bits[w])
            ++w;
        h->cursor = uint16_t(w);
        const uint32_t n = w * 64 + uint32_t(std::countr_zero(bits[w]));
        bits[w] &= bits[w] - 1;
        ++h->live;
        const bool zero = n >= h->clean_from;
        if (zero) h->clean_from = uint16_t(n + 1);
        return {reinterpret_cast<char*>(h) + l.first + size_t(n) * l.stride, zero};
    }

    // Up to `want` blocks of class k into out, all from one slab and in ascending address
    // order; returns how many, 0 only when want is 0 or the pool has no room left. Whole
    // bitmap words of free blocks go out without a search for each. Blocks below
    // *dirty_below may hold old data; those from there on hold only zeros.
    size_t take_run(unsigned k, size_t want, void** out, char** dirty_below);

    // Frees a block of class k (class_of() its address); false, changing nothing, for an
    // address that is not the start of a live block (a block freed twice, say).
    bool give(char* block, unsigned k) {
        const SlabLayout& l = kLayouts[k];
        const uint32_t i = slab_number(block);
        auto* h = reinterpret_cast<SlabHead*>(slab(i));
        // Wraps to a huge offset for an address before the first block.
        const size_t offset = size_t(block - reinterpret_cast<char*>(h)) - l.first;
        if (offset >= size_t(l.capacity) * l.stride) return false;
        const uint32_t n = uint32_t((offset * l.reciprocal) >> 32);
        if (size_t(n) * l.stride != offset) return false;
        uint64_t& word = h->bits()[n / 64];
        const uint64_t bit = uint64_t(1) << (n % 64);
        if (word & bit) return false;
        word |= bit;
        if (n / 64 < h->cursor) h->cursor = uint16_t(n / 64);
        const bool was_full = h->live == l.capacity;
        if (--h->live == 0 || was_full) [[unlikely]]
            settle(i, k, was_full);
        return true;
    }

    // The range the pool has made writable since this was last asked, if any, and forgets it:
    // the caller passes it to populate() once the lock is free, so that the kernel's work on a
    // fresh mebibyte keeps no other thread waiting.
    region take_unpopulated() {
        const region r = unpopulated_;
        if (r.at) [[unlikely]]
            unpopulated_ = {};
        return r;
    }
    // Faults in the pages of r (from take_unpopulated()) in one call, which costs less than a
    // trap on each page's first touch. No lock needed: pages already there are left as they are.
    static void populate(region r);

    // True when p lies in the pool's range.
    bool owns(const void* p) const {
        const uintptr_t span = span_.load(std::memory_order_acquire); // 0 until base_ is set
        return reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_relaxed) < span;
    }
    // The reserved range; empty while nothing is.
    uintptr_t base() const {
        return base_.load(std::memory_order_relaxed);
    }
    uintptr_t span() const {
        return span_.load(std::memory_order_acquire);
    }
    // The class of the slab holding p, a pointer that owns(); kClasses when no class uses that
    // slab.
    unsigned class_of(const void* p) const {
        const uint32_t i = slab_number(p);
        return i < high_ && kind_[i] != kEmpty ? kind_[i] : kClasses;
    }

  private:
    static constexpr uint32_t none = UINT32_MAX;
    static constexpr uint8_t kEmpty = 0xff;

    uint32_t slab_number(const void* p) const {
        return uint32_t((reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_relaxed)) >>
                        kSlabShift);
    }
    char* slab(uint32_t i) const {
        return reinterpret_cast<char*>(base_.load(std::memory_order_relaxed)) +
               (size_t(i) << kSlabShift);
    }
    bool reserve();
    // The lowest slab that no class uses, or `none`.
    uint32_t lowest_free();
    // Gives slab i, free, to class k; false when the system refuses the memory.
    bool open_slab(uint32_t i, unsigned k);
    // Class k's current slab is full or gone: the lowest one it may allocate from next (one of
    // its partly used ones or a free one, opened) becomes current. Null when there is none.
    SlabHead* next_current(unsigned k);
    // Slab i of class k just became empty, or just stopped being full.
    void settle(uint32_t i, unsigned k, bool was_full);
    // Slab i no longer holds blocks: it joins the empty ones.
    void release(uint32_t i);
    // Gives the highest empty slabs back to the system until kKeptEmpty are left.
    void trim();

    std::atomic<uintptr_t> base_{0};
    std::atomic<uintptr_t> span_{0}; // bytes reserved; 0 while nothing is
    bool tried_ = false;
    uint32_t slabs_ = 0;     // slabs in the range
    uint32_t high_ = 0;      // slabs from here on were never used
    uint32_t committed_ = 0; // slabs below this one are writable
    long kept_count_ = 0;
    region unpopulated_;
    SlabHead* current_[kClasses] = {};
    uint8_t kind_[kMaxSlabs] = {};         // the class of a slab in use, else kEmpty
    SlabSet<kMaxSlabs> kept_;              // empty, may hold old data
    SlabSet<kMaxSlabs> returned_;          // empty, given back to the system: reads as zeros
    SlabSet<kMaxSlabs> partial_[kClasses]; // in use by the class, not current, with free blocks
};

} // namespace vyr::memory
