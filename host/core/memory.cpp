// Memory for modules: zeroed blocks with their size kept in front, so that resizing works.
#include "core/fault_injection.h"
#include "core/state.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps 16-byte alignment of the block after the size header.
struct alignas(16) BlockHeader {
    long size;
};

BlockHeader* header_of(void* p) {
    return static_cast<BlockHeader*>(p) - 1;
}

} // namespace

extern "C" {

VYR_EXPORT void* sysmem_newptr(long size) {
    if (size < 0 || vyr::faults::should_fail(vyr::faults::call::sysmem_newptr)) return nullptr;
    void* raw = std::calloc(1, sizeof(BlockHeader) + static_cast<size_t>(size));
    if (!raw) return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = size;
    vyr::faults::note_alloc(size);
    return h + 1;
}

VYR_EXPORT void* sysmem_resizeptr(void* p, long size) {
    if (!p) return sysmem_newptr(size);
    if (size < 0) return nullptr;
    BlockHeader* h = header_of(p);
    long old = h->size;
    void* raw = std::realloc(h, sizeof(BlockHeader) + static_cast<size_t>(size));
    if (!raw) return nullptr;
    h = static_cast<BlockHeader*>(raw);
    vyr::faults::note_alloc(size - old);
    if (size > old) std::memset(reinterpret_cast<char*>(h + 1) + old, 0, size - old);
    h->size = size;
    return h + 1;
}

VYR_EXPORT void sysmem_freeptr(void* p) {
    if (!p) return;
    vyr::faults::note_free(header_of(p)->size);
    std::free(header_of(p));
}

VYR_EXPORT void sysmem_copyptr(const void* src, void* dst, long bytes) {
    if (src && dst && bytes > 0) std::memmove(dst, src, static_cast<size_t>(bytes));
}

} // extern "C"
