// Where the pool of small blocks lies, for containers that keep their references to pool
// blocks in 32 bits.
#pragma once

#include <cstdint>

namespace vyr::memory {

// Every block the pool hands out lies in [base, base + bytes), 16-byte aligned. Empty (bytes 0)
// until the pool first reserves its range, and fixed from then on. Any thread.
struct pool_range {
    uintptr_t base = 0;
    uintptr_t bytes = 0;
};
pool_range pooled_range();

// The pool's range covers at most this many bytes, so that a block's offset in 16-byte units
// fits in 31 bits.
inline constexpr uintptr_t kPoolRangeMax = uintptr_t(1) << 35;

} // namespace vyr::memory
