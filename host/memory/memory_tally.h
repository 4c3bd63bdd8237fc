// What the memory calls count for fault injection: sysmem_newptr calls (each block of a
// sysmem_newptrs batch is one), the armed failure, and the bytes held. The counts live under the
// allocator's own lock, so that keeping them costs the hot path no atomic operation of its own;
// fault_injection.cpp reads and arms them. Host-internal. Any thread.
#pragma once

namespace vyr::memory {

struct tally {
    long calls = 0;    // sysmem_newptr calls since the counts were last reset, failed ones too
    long fail_at = 0;  // the call number that fails, 0 when none is armed
    long failures = 0; // calls failed by the armed fault
    long in_use = 0;   // bytes held through sysmem_newptr and sysmem_resizeptr
    long peak = 0;     // the most of in_use at once since reset_peak()
};

tally read_tally();
// Counting of calls restarts; the n-th call from now fails once (0: none does).
void arm_newptr(long n);
// Call and failure counts to 0, nothing armed. Bytes held stay counted.
void reset_newptr();
void reset_peak();
// Counts a sysmem_newptr call; false when the armed fault fails it.
bool count_newptr();

} // namespace vyr::memory
