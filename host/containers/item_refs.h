// 32-bit references to the pointers a container holds. A sequence of millions of events keeps
// each event in several containers, and its records come from the pool of small blocks: a
// reference to a pool block is its offset from the pool's start in 16-byte units, which halves
// what an entry costs. Any other pointer (from elsewhere, or not 16-byte aligned) is kept whole
// in a table of its own, and its reference is its slot there with the top bit set.
#ifndef VYR_HOST_CONTAINERS_ITEM_REFS_H
#define VYR_HOST_CONTAINERS_ITEM_REFS_H

#include "memory/pool_range.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vyr::containers {

using Ref = uint32_t;

class ItemRefs {
  public:
    // The reference that stands for p until drop(). Throws std::bad_alloc, changing nothing,
    // when p needs a slot of the table and there is no memory for it.
    Ref hold(void* p) {
        const auto a = reinterpret_cast<uintptr_t>(p);
        if (pooled(a)) return static_cast<Ref>((a - base_) >> kShift);
        return hold_whole(p);
    }
    void* get(Ref r) const {
        if (r < kWhole) [[likely]]
            return reinterpret_cast<void*>(base_ + (uintptr_t{r} << kShift));
        return whole_[r - kWhole];
    }
    // The reference is no longer used; its slot, if it has one, is free again. Allocates
    // nothing.
    void drop(Ref r) noexcept {
        if (r < kWhole) return;
        whole_[r - kWhole] = reinterpret_cast<void*>(free_);
        free_ = r - kWhole;
    }
    // Every reference is dropped. Allocates nothing; a small table keeps its room, for a
    // container emptied and filled over and over.
    void reset() noexcept {
        if (whole_.capacity() > kKeptSlots)
            whole_ = {};
        else
            whole_.clear();
        free_ = kNoSlot;
    }
    // Moves every reference into a new holder, which decodes them as this one did; this one is
    // left empty. Allocates nothing.
    ItemRefs take() noexcept {
        ItemRefs out;
        out.base_ = base_;
        out.bytes_ = bytes_;
        out.whole_ = std::move(whole_);
        out.free_ = free_;
        whole_ = {};
        free_ = kNoSlot;
        return out;
    }
    size_t bytes_used() const { return whole_.capacity() * sizeof(void*); }

  private:
    static constexpr Ref kWhole = Ref{1} << 31;
    static constexpr int kShift = 4;
    static constexpr uintptr_t kAlign = uintptr_t{1} << kShift;
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    static constexpr size_t kKeptSlots = 4096;
    static_assert((memory::kPoolRangeMax >> kShift) <= kWhole);

    bool pooled(uintptr_t a) {
        if (bytes_ == 0) [[unlikely]] {
            // The pool reserves its range once, on its first block: until then nothing is in it.
            const memory::pool_range r = memory::pooled_range();
            base_ = r.base;
            bytes_ = r.bytes;
        }
        return a - base_ < bytes_ && (a & (kAlign - 1)) == 0;
    }
    // Out of line: the pooled case, which is nearly every one, stays a few instructions inlined
    // where references are taken.
    [[gnu::noinline]] Ref hold_whole(void* p) {
        if (free_ != kNoSlot) {
            const uint32_t slot = free_;
            free_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(whole_[slot]));
            whole_[slot] = p;
            return kWhole + slot;
        }
        whole_.push_back(p);
        return kWhole + static_cast<Ref>(whole_.size() - 1);
    }

    uintptr_t base_ = 0;
    uintptr_t bytes_ = 0;
    // Pointers outside the pool; a free slot holds the number of the next free one.
    std::vector<void*> whole_;
    uint32_t free_ = kNoSlot;
};

} // namespace vyr::containers

#endif
