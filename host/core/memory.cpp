// Memory for modules: zeroed blocks with their size kept in front, so that resizing works.
//
// Small blocks (up to 128 bytes) come from a pool: one free list per 16-byte size class,
// carved from large slabs. A sequence of a million events holds two or three small blocks per
// event, and the pool spares each the allocator's own header and rounding (a 32-byte event
// takes 48 bytes instead of 64) and most of the allocator's time. Freed blocks are kept for
// reuse. Under AddressSanitizer every block comes from calloc, so that misuse is still caught.
#include "core/fault_injection.h"
#include "core/state.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VYR_MEMORY_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VYR_MEMORY_POOL 0
#endif
#endif
#ifndef VYR_MEMORY_POOL
#define VYR_MEMORY_POOL 1
#endif

namespace {

// Keeps 16-byte alignment of the block after the size header.
struct alignas(16) BlockHeader {
    long size;
};

constexpr size_t kGranule = sizeof(BlockHeader);
constexpr long kPooledMax = 128;
constexpr size_t kClasses = kPooledMax / kGranule + 1;
constexpr size_t kSlabBytes = size_t(1) << 20;

BlockHeader* header_of(void* p) {
    return static_cast<BlockHeader*>(p) - 1;
}

bool pooled(long size) {
    return VYR_MEMORY_POOL && size <= kPooledMax;
}

// Class c holds payloads of up to c * 16 bytes, in blocks of (c + 1) * 16 bytes.
size_t class_of(long size) {
    return (static_cast<size_t>(size) + kGranule - 1) / kGranule;
}

class Pool {
  public:
    // A block of class c, not zeroed; null when memory is exhausted.
    void* take(size_t c) {
        const size_t bytes = (c + 1) * kGranule;
        std::lock_guard lock(mutex_);
        if (void* b = free_[c]) {
            free_[c] = *static_cast<void**>(b);
            return b;
        }
        if (left_ < bytes) {
            void* slab = std::malloc(kSlabBytes);
            if (!slab) return nullptr;
            slabs_.push_back(slab);
            next_ = static_cast<char*>(slab);
            left_ = kSlabBytes;
        }
        void* b = next_;
        next_ += bytes;
        left_ -= bytes;
        return b;
    }
    void give(void* b, size_t c) {
        std::lock_guard lock(mutex_);
        *static_cast<void**>(b) = free_[c];
        free_[c] = b;
    }

  private:
    std::mutex mutex_;
    void* free_[kClasses] = {};
    char* next_ = nullptr;
    size_t left_ = 0;
    std::vector<void*> slabs_; // kept for the life of the process
};

Pool& pool() {
    static Pool* p = new Pool; // never destroyed: blocks may be freed during static teardown
    return *p;
}

// A zeroed block with its header set, without the accounting; null when out of memory.
BlockHeader* raw_new(long size) {
    BlockHeader* h;
    if (pooled(size)) {
        const size_t c = class_of(size);
        h = static_cast<BlockHeader*>(pool().take(c));
        if (h) std::memset(h, 0, (c + 1) * kGranule);
    } else {
        h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size_t(size)));
    }
    if (h) h->size = size;
    return h;
}

void raw_free(BlockHeader* h) {
    if (pooled(h->size))
        pool().give(h, class_of(h->size));
    else
        std::free(h);
}

} // namespace

extern "C" {

VYR_EXPORT void* sysmem_newptr(long size) {
    if (size < 0 || vyr::faults::should_fail(vyr::faults::call::sysmem_newptr)) return nullptr;
    BlockHeader* h = raw_new(size);
    if (!h) return nullptr;
    vyr::faults::note_alloc(size);
    return h + 1;
}

VYR_EXPORT void* sysmem_resizeptr(void* p, long size) {
    if (!p) return sysmem_newptr(size);
    if (size < 0) return nullptr;
    BlockHeader* h = header_of(p);
    const long old = h->size;
    if (pooled(old) && pooled(size) && class_of(old) == class_of(size)) {
        // The block already has room: the bytes past the old end are zero or stale.
        if (size > old) std::memset(static_cast<char*>(p) + old, 0, size_t(size - old));
    } else if (!pooled(old) && !pooled(size)) {
        void* raw = std::realloc(h, sizeof(BlockHeader) + static_cast<size_t>(size));
        if (!raw) return nullptr;
        h = static_cast<BlockHeader*>(raw);
        if (size > old) std::memset(reinterpret_cast<char*>(h + 1) + old, 0, size_t(size - old));
    } else {
        BlockHeader* moved = raw_new(size);
        if (!moved) return nullptr;
        std::memcpy(moved + 1, h + 1, size_t(old < size ? old : size));
        raw_free(h);
        h = moved;
    }
    h->size = size;
    vyr::faults::note_alloc(size - old);
    return h + 1;
}

VYR_EXPORT void sysmem_freeptr(void* p) {
    if (!p) return;
    vyr::faults::note_free(header_of(p)->size);
    raw_free(header_of(p));
}

VYR_EXPORT void sysmem_copyptr(const void* src, void* dst, long bytes) {
    if (src && dst && bytes > 0) std::memmove(dst, src, static_cast<size_t>(bytes));
}

} // extern "C"
