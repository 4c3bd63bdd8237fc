// The slab pool behind sysmem's small blocks: the slow paths, where a class changes slab and
// slabs come from or go back to the system. See block_pool.h for the layout and the order in
// which blocks and slabs are handed out.
#include "memory/block_pool.h"

#include <sys/mman.h>

// Linux 5.14 and later; an older kernel refuses it, which changes nothing.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace vyr::memory {

namespace {

// The address range is made writable this many slabs at a time.
constexpr uint32_t kCommitStep = 16;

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

void BlockPool::populate(region r) {
    // Its pages fault in when first touched all the same.
    if (r.at) madvise(r.at, r.bytes, MADV_POPULATE_WRITE);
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
            const size_t bytes = size_t(step) << kSlabShift;
            if (mprotect(slab(committed_), bytes, PROT_READ | PROT_WRITE)) return false;
            // Joins what is still to be populated, which ends where this begins.
            if (!unpopulated_.at) unpopulated_.at = slab(committed_);
            unpopulated_.bytes += bytes;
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
    const SlabLayout& l = kLayouts[k];
    auto* h = reinterpret_cast<SlabHead*>(slab(i));
    h->live = 0;
    h->cursor = 0;
    h->clean_from = uint16_t(clean ? 0 : l.capacity);
    uint64_t* bits = h->bits();
    for (uint32_t w = 0; w < l.words; ++w)
        bits[w] = ~uint64_t(0);
    if (l.capacity % 64) bits[l.words - 1] = (uint64_t(1) << (l.capacity % 64)) - 1;
    kind_[i] = uint8_t(k);
    return true;
}

size_t BlockPool::take_run(unsigned k, size_t want, void** out, char** dirty_below) {
    if (want == 0) return 0;
    const SlabLayout& l = kLayouts[k];
    SlabHead* h = current_[k];
    if (!h || h->live == l.capacity) {
        h = next_current(k);
        if (!h) return 0;
    }
    const size_t count = want < l.capacity - h->live ? want : l.capacity - h->live;
    char* const base = reinterpret_cast<char*>(h) + l.first;
    const size_t stride = l.stride;
    uint64_t* bits = h->bits();
    uint32_t w = h->cursor;
    size_t got = 0;
    while (got < count) {
        while (!bits[w])
            ++w;
        char* at = base + size_t(w) * 64 * stride;
        uint64_t word = bits[w];
        if (word == ~uint64_t(0) && count - got >= 64) {
            for (size_t b = 0; b < 64; ++b)
                out[got + b] = at + b * stride;
            got += 64;
            word = 0;
        } else {
            do {
                out[got++] = at + size_t(std::countr_zero(word)) * stride;
                word &= word - 1;
            } while (word && got < count);
        }
        bits[w] = word;
    }
    h->cursor = uint16_t(w);
    h->live += uint32_t(count);
    *dirty_below = base + size_t(h->clean_from) * stride;
    const auto last = uint32_t(size_t(static_cast<char*>(out[count - 1]) - base) / stride);
    if (last >= h->clean_from) h->clean_from = uint16_t(last + 1);
    return count;
}

SlabHead* BlockPool::next_current(unsigned k) {
    current_[k] = nullptr;
    if (!tried_) reserve();
    if (!span_.load(std::memory_order_relaxed)) return nullptr;
    const uint32_t partial = partial_[k].lowest();
    const uint32_t empty = lowest_free();
    uint32_t i = partial;
    if (empty < partial && open_slab(empty, k))
        i = empty;
    else if (partial != none)
        partial_[k].erase(partial);
    if (i == none) return nullptr;
    current_[k] = reinterpret_cast<SlabHead*>(slab(i));
    return current_[k];
}

void BlockPool::settle(uint32_t i, unsigned k, bool was_full) {
    auto* h = reinterpret_cast<SlabHead*>(slab(i));
    if (h == current_[k]) {
        // An emptied current slab stays while it is the lowest place to allocate from, so
        // that making and freeing one block at a time does not move between slabs.
        if (h->live == 0 && (partial_[k].lowest() < i || lowest_free() < i)) {
            current_[k] = nullptr;
            release(i);
        }
    } else if (h->live == 0) {
        if (!was_full) partial_[k].erase(i);
        release(i);
    } else {
        partial_[k].insert(i);
    }
}

void BlockPool::release(uint32_t i) {
    kind_[i] = kEmpty;
    kept_.insert(i);
    if (++kept_count_ >= 2 * kKeptEmpty) trim();
}

void BlockPool::trim() {
    // The highest go first: allocation starts from the lowest, so those kept are the next to
    // be used. Neighbours go back in one call.
    while (kept_count_ > kKeptEmpty) {
        const uint32_t top = kept_.highest();
        uint32_t low = top;
        while (low > 0 && top - low + 1 < kept_count_ - kKeptEmpty && kept_.contains(low - 1))
            --low;
        const size_t run = top - low + 1;
        if (madvise(slab(low), run << kSlabShift, MADV_DONTNEED) != 0)
            return; // they stay kept, with their data
        for (uint32_t j = low; j <= top; ++j) {
            kept_.erase(j);
            returned_.insert(j);
        }
        kept_count_ -= long(run);
    }
}

} // namespace vyr::memory
