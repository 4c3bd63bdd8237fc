// Memory for modules: zeroed blocks that can be resized and freed from any thread.
//
// Blocks up to 128 bytes come from the slab pool (block_pool.h): a sequence of a million
// events holds two small blocks per event, and the pool spares each the allocator's header,
// rounding and time. A block of a multiple of 16 bytes costs just its size there; other small
// sizes keep their size in a 16-byte header, as larger blocks from calloc do. One spin lock
// covers the pool and the counts fault injection reads (memory_tally.h), so a small block
// costs one atomic exchange, and a batch from sysmem_newptrs one per slab it draws on. Under
// AddressSanitizer every block comes from calloc, so that misuse is still caught.
#include "memory/block_pool.h"
#include "memory/memory_tally.h"
#include "memory/spin_lock.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vyr/object.h>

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

using namespace vyr::memory;

// Keeps 16-byte alignment of the block after the size header.
struct alignas(16) BlockHeader {
    long size;
};
static_assert(sizeof(BlockHeader) == kHeaderBytes);

// Every slab head lies at the start of a 4 KiB page. The lock, the counts and the pool's own
// fields sit half a page away from that offset: a store to one and a load of the other at the
// same page offset make the processor wait for the store (4K aliasing), which took every call
// from about 25 to 40 ns.
struct alignas(4096) Memory {
    char away_from_slab_heads[2048] = {};
    vyr::SpinLock lock;
    tally counts;
    BlockPool pool;
};

// All zeros (no space in the library file), never destroyed (blocks may be freed during
// static teardown) and ready before any static constructor runs.
constinit Memory g;

using guard = std::lock_guard<vyr::SpinLock>;

} // namespace

vyr::memory::pool_range vyr::memory::pooled_range() {
    // Read in this order: the span is stored after the base.
    const uintptr_t bytes = g.pool.span();
    return {bytes ? g.pool.base() : 0, bytes};
}

namespace {

BlockHeader* header_of(void* p) {
    return static_cast<BlockHeader*>(p) - 1;
}

bool pooled_size(long size) {
    return VYR_MEMORY_POOL && size <= kPooledMax;
}

// Lock held.
bool count_call() {
    tally& t = g.counts;
    ++t.calls;
    if (t.fail_at == 0) [[likely]]
        return true;
    if (t.calls != t.fail_at) return true;
    t.fail_at = 0;
    ++t.failures;
    return false;
}

// Lock held.
void add_bytes(long bytes) {
    tally& t = g.counts;
    t.in_use += bytes;
    if (t.in_use > t.peak) t.peak = t.in_use;
}

// Zeroes a multiple of 16 bytes, at most 128, with stores of known length.
void zero_granules(char* p, size_t bytes) {
    switch (bytes / 16) {
    case 8:
        std::memset(p + 112, 0, 16);
        [[fallthrough]];
    case 7:
        std::memset(p + 96, 0, 16);
        [[fallthrough]];
    case 6:
        std::memset(p + 80, 0, 16);
        [[fallthrough]];
    case 5:
        std::memset(p + 64, 0, 16);
        [[fallthrough]];
    case 4:
        std::memset(p + 48, 0, 16);
        [[fallthrough]];
    case 3:
        std::memset(p + 32, 0, 16);
        [[fallthrough]];
    case 2:
        std::memset(p + 16, 0, 16);
        [[fallthrough]];
    case 1:
        std::memset(p, 0, 16);
        [[fallthrough]];
    default:
        break;
    }
}

// The pointer to hand out for a block just taken from class k, its `size` bytes zeroed.
void* ready(taken t, unsigned k, long size) {
    if (!has_header(k)) {
        if (!t.zero) zero_granules(t.block, stride_of(k));
        return t.block;
    }
    char* p = t.block + kHeaderBytes;
    if (!t.zero) zero_granules(p, (size_t(size) + 15) & ~size_t(15));
    header_of(p)->size = size;
    return p;
}

// Makes `count` blocks of class k that take_run() just put in out ready to hand out, in
// place: those below dirty_below are zeroed, a run of neighbours at a time, and a block with
// a header gets it.
void ready_run(void** out, size_t count, unsigned k, long size, const char* dirty_below) {
    const size_t stride = stride_of(k);
    // The blocks ascend, so the ones that may hold old data come first.
    for (size_t i = 0; i < count && static_cast<char*>(out[i]) < dirty_below;) {
        char* from = static_cast<char*>(out[i]);
        size_t j = i + 1;
        while (j < count && static_cast<char*>(out[j]) == from + (j - i) * stride &&
               static_cast<char*>(out[j]) < dirty_below)
            ++j;
        std::memset(from, 0, (j - i) * stride);
        i = j;
    }
    if (!has_header(k)) return;
    for (size_t i = 0; i < count; ++i) {
        char* p = static_cast<char*>(out[i]) + kHeaderBytes;
        header_of(p)->size = size;
        out[i] = p;
    }
}

// Lock held; p lies in a live pooled block of class k.
char* block_of(void* p, unsigned k) {
    return static_cast<char*>(p) - (has_header(k) ? kHeaderBytes : 0);
}
long size_of(void* p, unsigned k) {
    return has_header(k) ? header_of(p)->size : long(stride_of(k));
}

void* heap_new(long size) {
    auto* h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size_t(size)));
    if (!h) return nullptr;
    h->size = size;
    return h + 1;
}

// A zeroed block, neither counted as a call nor in the bytes held.
void* raw_new(long size) {
    if (pooled_size(size)) {
        const unsigned k = class_for(size);
        taken t;
        region fresh;
        {
            guard lock(g.lock);
            t = g.pool.take(k);
            fresh = g.pool.take_unpopulated();
        }
        BlockPool::populate(fresh);
        if (t.block) return ready(t, k, size);
    }
    return heap_new(size);
}

} // namespace

namespace vyr::memory {

tally read_tally() {
    guard lock(g.lock);
    return g.counts;
}

void arm_newptr(long n) {
    guard lock(g.lock);
    g.counts.calls = 0;
    g.counts.fail_at = n > 0 ? n : 0;
}

void reset_newptr() {
    guard lock(g.lock);
    g.counts.calls = 0;
    g.counts.fail_at = 0;
    g.counts.failures = 0;
}

void reset_peak() {
    guard lock(g.lock);
    g.counts.peak = g.counts.in_use;
}

bool count_newptr() {
    guard lock(g.lock);
    return count_call();
}

} // namespace vyr::memory

extern "C" {

VYR_EXPORT void* sysmem_newptr(long size) {
    if (size < 0) return nullptr;
    if (pooled_size(size)) {
        const unsigned k = class_for(size);
        taken t;
        region fresh;
        {
            guard lock(g.lock);
            if (!count_call()) return nullptr;
            t = g.pool.take(k);
            if (t.block) add_bytes(size);
            fresh = g.pool.take_unpopulated();
        }
        if (fresh.at) [[unlikely]]
            BlockPool::populate(fresh);
        if (t.block) [[likely]]
            return ready(t, k, size);
    } else {
        guard lock(g.lock);
        if (!count_call()) return nullptr;
    }
    // Large, or the pool has no room left.
    void* p = heap_new(size);
    if (p) {
        guard lock(g.lock);
        add_bytes(size);
    }
    return p;
}

VYR_EXPORT long sysmem_newptrs(long size, long n, void** out) {
    if (size < 0 || n <= 0 || !out) return 0;
    long made = 0;
    if (pooled_size(size)) {
        // A slab's worth at a time under the lock; the zeroing is done outside it.
        const unsigned k = class_for(size);
        while (made < n) {
            size_t got;
            char* dirty_below;
            region fresh;
            bool failed = false;
            {
                guard lock(g.lock);
                tally& t = g.counts;
                size_t want = size_t(n - made);
                // Each block is a call of its own: an armed failure ends the batch there.
                bool fails_in_batch = false;
                if (t.fail_at != 0 && size_t(t.fail_at - t.calls - 1) < want) {
                    want = size_t(t.fail_at - t.calls - 1);
                    fails_in_batch = true;
                }
                got = g.pool.take_run(k, want, out + made, &dirty_below);
                t.calls += long(got);
                add_bytes(size * long(got));
                if (fails_in_batch && got == want) failed = !count_call();
                fresh = g.pool.take_unpopulated();
            }
            BlockPool::populate(fresh);
            if (got == 0 && !failed) break; // the pool has no room left
            ready_run(out + made, got, k, size, dirty_below);
            made += long(got);
            if (failed) return made;
        }
    }
    // Large, or the pool has no room left.
    for (; made < n; ++made) {
        void* p = sysmem_newptr(size);
        if (!p) break;
        out[made] = p;
    }
    return made;
}

VYR_EXPORT void sysmem_freeptr(void* p) {
    if (!p) return;
    if (g.pool.owns(p)) {
        guard lock(g.lock);
        const unsigned k = g.pool.class_of(p);
        if (k == kClasses) return; // not a block of the pool: nothing to free
        const long size = size_of(p, k);
        if (g.pool.give(block_of(p, k), k)) g.counts.in_use -= size;
        return;
    }
    BlockHeader* h = header_of(p);
    const long size = h->size;
    std::free(h);
    guard lock(g.lock);
    g.counts.in_use -= size;
}

VYR_EXPORT void* sysmem_resizeptr(void* p, long size) {
    if (!p) return sysmem_newptr(size);
    if (size < 0) return nullptr;
    long old;
    if (g.pool.owns(p)) {
        unsigned k;
        {
            guard lock(g.lock);
            k = g.pool.class_of(p);
            if (k == kClasses) return nullptr;
            old = size_of(p, k);
        }
        // A block with a header keeps any size of its class in place; one without holds only
        // its own.
        const bool fits =
            has_header(k) ? size <= kPooledMax && unsigned((size + 15) / 16) == k : size == old;
        if (fits) {
            if (size > old) std::memset(static_cast<char*>(p) + old, 0, size_t(size - old));
            if (has_header(k)) header_of(p)->size = size;
            guard lock(g.lock);
            add_bytes(size - old);
            return p;
        }
    } else {
        BlockHeader* h = header_of(p);
        old = h->size;
        if (!pooled_size(size)) {
            void* raw = std::realloc(h, sizeof(BlockHeader) + size_t(size));
            if (!raw) return nullptr;
            h = static_cast<BlockHeader*>(raw);
            if (size > old)
                std::memset(reinterpret_cast<char*>(h + 1) + old, 0, size_t(size - old));
            h->size = size;
            guard lock(g.lock);
            add_bytes(size - old);
            return h + 1;
        }
    }
    void* moved = raw_new(size);
    if (!moved) return nullptr;
    std::memcpy(moved, p, size_t(old < size ? old : size));
    sysmem_freeptr(p);
    guard lock(g.lock);
    add_bytes(size);
    return moved;
}

VYR_EXPORT void sysmem_copyptr(const void* src, void* dst, long bytes) {
    if (src && dst && bytes > 0) std::memmove(dst, src, static_cast<size_t>(bytes));
}

} // extern "C"
