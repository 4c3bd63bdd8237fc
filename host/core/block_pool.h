// Small blocks for sysmem: slabs of 64 KiB carved out of one reserved address range, each slab
// holding blocks of one size class. A block carries nothing of its own: its slab (the address
// rounded down to 64 KiB) knows the class, and whether an address belongs to the pool at all is
// one range check, so a 32-byte block costs 32 bytes. Each slab marks its free blocks in a
// bitmap at its head and hands out the lowest; a size class takes the lowest slab that has room
// once its current one is full, and a slab whose blocks are all free goes back to the empty
// slabs, of which a few are kept and the rest returned to the system. So after a large
// sequence is cleared, the next one is laid out again in ascending address order.
//
// Not thread-safe: the caller holds one lock around every call but owns().
#pragma once

#include "core/slab_set.h"

#include <atomic>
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

class BlockPool {
  public:
    static constexpr size_t kSlabShift = 16;
    static constexpr size_t kSlabBytes = size_t(1) << kSlabShift;
    static constexpr size_t kMaxSlabs = size_t(1) << 18; // 16 GiB of address space
    // Empty slabs kept ready beyond which they go back to the system.
    static constexpr long kKeptEmpty = 64;

    // A block of class k, stride_of(k) bytes, 16-byte aligned; null when the pool has no room
    // left (the range is used up or the system refuses memory).
    taken take(unsigned k);
    // Frees a block from take(); false, changing nothing, for an address that is not the start
    // of a live block (a block freed twice, say).
    bool give(char* block);

    // True when p lies in the pool's range.
    bool owns(const void* p) const {
        const uintptr_t span = span_.load(std::memory_order_acquire); // 0 until base_ is set
        return reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_relaxed) < span;
    }
    // The class of the slab holding p, a pointer that owns(); kClasses when no class uses that
    // slab.
    unsigned class_of(const void* p) const {
        const uint32_t i = slab_number(p);
        return i < high_ && kind_[i] != kEmpty ? kind_[i] : kClasses;
    }

    // Slabs given to a size class now, and empty slabs still held.
    long slabs_in_use() const { return in_use_; }
    long empty_slabs_kept() const { return kept_count_; }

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
    // The lowest slab class k may allocate from next (one of its partly used ones or a free one,
    // opened), or `none`.
    uint32_t next_slab(unsigned k);
    // Slab i no longer holds blocks: it joins the empty ones.
    void release(uint32_t i);

    std::atomic<uintptr_t> base_{0};
    std::atomic<uintptr_t> span_{0}; // bytes reserved; 0 while nothing is
    bool tried_ = false;
    uint32_t slabs_ = 0;     // slabs in the range
    uint32_t high_ = 0;      // slabs from here on were never used
    uint32_t committed_ = 0; // slabs below this one are writable
    long in_use_ = 0;
    long kept_count_ = 0;
    uint32_t current_[kClasses] = {none, none, none, none, none, none, none, none, none,
                                   none, none, none, none, none, none, none, none};
    uint8_t kind_[kMaxSlabs] = {};         // the class of a slab in use, else kEmpty
    SlabSet<kMaxSlabs> kept_;              // empty, may hold old data
    SlabSet<kMaxSlabs> returned_;          // empty, given back to the system: reads as zeros
    SlabSet<kMaxSlabs> partial_[kClasses]; // in use by the class, not current, with free blocks
};

} // namespace vyr::memory
