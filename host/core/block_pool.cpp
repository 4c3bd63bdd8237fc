// The slab pool behind sysmem's small blocks. See block_pool.h for the layout and the order in
// which blocks and slabs are handed out.
#include "core/block_pool.h"

#include <array>
#include <sys/mman.h>

namespace vyr::memory {

namespace {

// At the start of each slab in use; the bitmap of free blocks follows it, then the blocks.
struct alignas(16) SlabHead {
    uint32_t live;       // blocks handed out
    uint16_t cursor;     // no free block lies in a bitmap word below this one
    uint16_t clean_from; // blocks from here on were not handed out since the slab was zeroed
    uint64_t* bits() { return reinterpret_cast<uint64_t*>(this + 1); }
};

struct Layout {
    uint32_t stride;
    uint32_t first;      // offset of block 0 in its slab
    uint32_t capacity;   // blocks in a slab
    uint32_t words;      // bitmap words
    uint64_t reciprocal; // ceil(2^32 / stride): a block's number is offset * reciprocal >> 32
};

constexpr size_t round16(size_t n) {
    return (n + 15) & ~size_t(15);
}

constexpr Layout layout_of(unsigned k) {
    const size_t stride = stride_of(k);
    const auto first = [](size_t n) { return round16(sizeof(SlabHead) + 8 * ((n + 63) / 64)); };
    size_t n = (BlockPool::kSlabBytes - sizeof(SlabHead)) / stride;
    while (first(n) + n * stride > BlockPool::kSlabBytes)
        --n;
    return {uint32_t(stride), uint32_t(first(n)), uint32_t(n), uint32_t((n + 63) / 64),
            ((uint64_t(1) << 32) + stride - 1) / stride};
}

constexpr std::array<Layout, kClasses> kLayouts = [] {
    std::array<Layout, kClasses> all{};
    for (unsigned k = 0; k < kClasses; ++k)
        all[k] = layout_of(k);
    return all;
}();

// The number is exact for every block offset: offset * (reciprocal * stride - 2^32) stays
// below 2^32 while a slab holds at most 2^16 bytes.
static_assert(BlockPool::kSlabBytes <= (size_t(1) << 16));
static_assert(kLayouts[9].capacity < UINT16_MAX && kLayouts[9].stride == 16);

// The address range is made writable this many slabs at a time.
constexpr uint32_t kCommitStep = 16;

SlabHead* head_at(char* slab) {
    return reinterpret_cast<SlabHead*>(slab);
}

} // namespace

bool BlockPool::reserve() {
    tried_ = true;
    // The largest range the system grants; a smaller one only makes more blocks come from the
    // general allocator once it is full.
    for (size_t span = kMaxSlabs << kSlabShift; span >= (size_t(64) << 20); span /= 2) {
        void* m = mmap(nullptr, span + kSlabBytes, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) continue;
        const auto at = reinterpret_cast<uintptr_t>(m);
        const uintptr_t base = (at + kSlabBytes - 1) & ~uintptr_t(kSlabBytes - 1);
        if (base > at) munmap(m, base - at);
        const uintptr_t end = at + span + kSlabBytes;
        if (end > base + span) munmap(reinterpret_cast<void*>(base + span), end - (base + span));
        slabs_ = uint32_t(span >> kSlabShift);
        base_.store(base, std::memory_order_relaxed);
        span_.store(span, std::memory_order_release);
        return true;
    }
    return false;
}

uint32_t BlockPool::lowest_free() {
    uint32_t best = high_ < slabs_ ? high_ : none;
    const uint32_t kept = kept_.lowest();
    const uint32_t returned = returned_.lowest();
    if (kept < best) best = kept;
    if (returned < best) best = returned;
    return best;
}

bool BlockPool::open_slab(uint32_t i, unsigned k) {
    bool clean;
    if (i == high_) {
        if (high_ == committed_) {
            const uint32_t step =
                slabs_ - committed_ < kCommitStep ? slabs_ - committed_ : kCommitStep;
            if (mprotect(slab(committed_), size_t(step) << kSlabShift, PROT_READ | PROT_WRITE))
                return false;
            committed_ += step;
        }
        ++high_;
        clean = true;
    } else if (kept_.contains(i)) {
        kept_.erase(i);
        --kept_count_;
        clean = false;
    } else {
        returned_.erase(i);
        clean = true;
    }
    const Layout& l = kLayouts[k];
    SlabHead* h = head_at(slab(i));
    h->live = 0;
    h->cursor = 0;
    h->clean_from = uint16_t(clean ? 0 : l.capacity);
    uint64_t* bits = h->bits();
    for (uint32_t w = 0; w < l.words; ++w)
        bits[w] = ~uint64_t(0);
    if (l.capacity % 64) bits[l.words - 1] = (uint64_t(1) << (l.capacity % 64)) - 1;
    kind_[i] = uint8_t(k);
    ++in_use_;
    return true;
}

void BlockPool::release(uint32_t i) {
    kind_[i] = kEmpty;
    --in_use_;
    kept_.insert(i);
    ++kept_count_;
    if (kept_count_ <= kKeptEmpty) return;
    // The highest go back first: allocation starts from the lowest, so those kept are the next
    // to be used.
    const uint32_t j = kept_.highest();
    if (madvise(slab(j), kSlabBytes, MADV_DONTNEED) != 0) return; // stays kept, with its data
    kept_.erase(j);
    --kept_count_;
    returned_.insert(j);
}

uint32_t BlockPool::next_slab(unsigned k) {
    const uint32_t partial = partial_[k].lowest();
    const uint32_t empty = lowest_free();
    if (empty < partial && open_slab(empty, k)) return empty;
    if (partial != none) partial_[k].erase(partial);
    return partial;
}

taken BlockPool::take(unsigned k) {
    const Layout& l = kLayouts[k];
    uint32_t i = current_[k];
    if (i == none || head_at(slab(i))->live == l.capacity) [[unlikely]] {
        if (!tried_) reserve();
        if (!span_.load(std::memory_order_relaxed)) return {};
        i = next_slab(k);
        current_[k] = i;
        if (i == none) return {};
    }
    SlabHead* h = head_at(slab(i));
    uint64_t* bits = h->bits();
    uint32_t w = h->cursor;
    while (!bits[w])
        ++w;
    h->cursor = uint16_t(w);
    const uint32_t n = w * 64 + uint32_t(std::countr_zero(bits[w]));
    bits[w] &= bits[w] - 1;
    ++h->live;
    taken t{slab(i) + l.first + size_t(n) * l.stride, n >= h->clean_from};
    if (t.zero) h->clean_from = uint16_t(n + 1);
    return t;
}

bool BlockPool::give(char* block) {
    const uint32_t i = slab_number(block);
    if (i >= high_ || kind_[i] == kEmpty) return false;
    const unsigned k = kind_[i];
    const Layout& l = kLayouts[k];
    const size_t offset = size_t(block - slab(i)) - l.first; // wraps for a block before the first
    if (offset >= size_t(l.capacity) * l.stride) return false;
    const uint32_t n = uint32_t((offset * l.reciprocal) >> 32);
    if (size_t(n) * l.stride != offset) return false;
    SlabHead* h = head_at(slab(i));
    uint64_t& word = h->bits()[n / 64];
    const uint64_t bit = uint64_t(1) << (n % 64);
    if (word & bit) return false;
    word |= bit;
    if (n / 64 < h->cursor) h->cursor = uint16_t(n / 64);
    const bool was_full = h->live == l.capacity;
    --h->live;
    if (i == current_[k]) {
        // An emptied current slab stays while it is the lowest place to allocate from, so
        // that making and freeing one block at a time does not move between slabs.
        if (h->live == 0 && (partial_[k].lowest() < i || lowest_free() < i)) {
            current_[k] = none;
            release(i);
        }
    } else if (h->live == 0) {
        if (!was_full) partial_[k].erase(i);
        release(i);
    } else if (was_full) {
        partial_[k].insert(i);
    }
    return true;
}

} // namespace vyr::memory
