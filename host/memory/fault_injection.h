// Fault injection for tests: make the Nth call of one of the host's memory or file calls, or
// the Nth C++ allocation of the module or the host runtime, fail, and count the bytes that
// modules hold through sysmem_newptr. Off unless a test arms it. The
// memory calls keep their counts under the allocator's own lock (a plain increment and one
// branch while nothing is armed); a file call's hook costs one relaxed atomic increment.
//
//     vyr::faults::reset();
//     vyr::faults::fail_nth(vyr::faults::call::sysfile_write, 2); // the second write fails
//     ... run the operation ...
//     long writes = vyr::faults::calls(vyr::faults::call::sysfile_write);
//
// Host-internal: the tests and fuzz targets use it; modules never see it. Any thread.
#pragma once

#include <cstddef>

namespace vyr::faults {

enum class call {
    sysmem_newptr,      // returns null; each block of a sysmem_newptrs batch is a call
    sysfile_write,      // returns an I/O error, nothing written
    sysfile_read,       // returns an I/O error, nothing read
    path_createsysfile, // returns an I/O error, no file made
    path_opensysfile,   // returns an I/O error, nothing opened
    // A global operator new throws std::bad_alloc (a nothrow one returns null). Counted only in
    // the programs that link the counted operator new (vyr and the unit tests; see
    // counted_new.cpp), and only from the first reset() or fail_nth() on.
    operator_new,
};
inline constexpr int call_kinds = 6;
inline constexpr call every_call[call_kinds] = {call::sysmem_newptr,    call::sysfile_write,
                                                call::sysfile_read,     call::path_createsysfile,
                                                call::path_opensysfile, call::operator_new};
// The call's name, for test traces ("sysfile_write").
const char* call_name(call c);

// Disarms every fault and sets every call count to 0.
void reset();
// The n-th call of `c` counted from now (1 = the next one) fails once; 0 disarms `c`.
// Counting restarts for `c`.
void fail_nth(call c, long n);
// Every call of `c` from the n-th counted from now on fails, until reset() or fail_nth(c, ...):
// memory that has run out and stays out. Not for sysmem_newptr.
void fail_from(call c, long n);
// Calls of `c` since the last reset() or fail_nth(c, ...), failed ones included.
long calls(call c);
// How many calls the armed faults have failed since the last reset().
long failures();

// True once operator new is to be counted: the counted operator new asks before it counts, so
// that a program that never arms a fault pays one relaxed load per allocation.
bool counting_new();

// The hook each host call runs first: counts the call, true when it must fail. (sysmem_newptr
// counts itself under its lock; for it this hook counts a call the same way.)
bool should_fail(call c);

// Bytes held through sysmem_newptr/resizeptr and not yet freed, and the most held at once
// since the last reset_peak().
long bytes_in_use();
long peak_bytes();
void reset_peak();

} // namespace vyr::faults
