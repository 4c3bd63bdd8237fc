// Fault injection and memory accounting for tests. The memory call's counts are the
// allocator's own (memory_tally.h); the file calls' are here.
#include "memory/fault_injection.h"

#include "memory/memory_tally.h"

#include <array>
#include <atomic>

namespace vyr::faults {

namespace {

// Makes a chosen call fail by number. Each kind of call has its own slot of count, target and
// mode: fail_nth and fail_from set the target, and should_fail, run by the hook, counts the call
// and compares. Calls of sysmem_newptr don't use these slots, since the functions below pass that
// kind to the allocator's tally.
struct counters {
    std::array<std::atomic<long>, call_kinds> calls{};
    std::array<std::atomic<long>, call_kinds> fail_at{}; // 0: not armed
    std::array<std::atomic<bool>, call_kinds> stays{};   // every call from fail_at on fails
    std::atomic<long> failures{0};
    std::atomic<bool> counting_new{false};
};

counters& state() {
    // Built on first use and without heap memory, so a counted operator new can come here during
    // static initialization and does not call itself.
    static counters c;
    return c;
}

size_t index(call c) {
    return static_cast<size_t>(c);
}

} // namespace

void reset() {
    counters& s = state();
    for (int k = 0; k < call_kinds; ++k) {
        s.calls[size_t(k)] = 0;
        s.fail_at[size_t(k)] = 0;
        s.stays[size_t(k)] = false;
    }
    s.failures = 0;
    // Counting starts with nothing armed, so a test can first measure how many allocations an
    // operation makes. Nothing here turns it off again.
    s.counting_new.store(true, std::memory_order_relaxed);
    memory::reset_newptr();
}

const char* call_name(call c) {
    switch (c) {
    case call::sysmem_newptr:
        return "sysmem_newptr";
    case call::sysfile_write:
        return "sysfile_write";
    case call::sysfile_read:
        return "sysfile_read";
    case call::path_createsysfile:
        return "path_createsysfile";
    case call::path_opensysfile:
        return "path_opensysfile";
    case call::operator_new:
        return "operator new";
    }
    return "?";
}

bool counting_new() {
    return state().counting_new.load(std::memory_order_relaxed);
}

void fail_nth(call c, long n) {
    if (c == call::sysmem_newptr) return memory::arm_newptr(n);
    counters& s = state();
    s.calls[index(c)] = 0;
    s.fail_at[index(c)] = n > 0 ? n : 0;
    s.stays[index(c)] = false;
    s.counting_new.store(true, std::memory_order_relaxed);
}

void fail_from(call c, long n) {
    if (c == call::sysmem_newptr) return;
    fail_nth(c, n);
    // Set after fail_nth, which clears it. With n = 3, calls 3, 4, 5 and so on fail.
    state().stays[index(c)] = n > 0;
}

long calls(call c) {
    if (c == call::sysmem_newptr) return memory::read_tally().calls;
    return state().calls[index(c)].load(std::memory_order_relaxed);
}

long failures() {
    return state().failures.load(std::memory_order_relaxed) + memory::read_tally().failures;
}

bool should_fail(call c) {
    if (c == call::sysmem_newptr) return !memory::count_newptr();
    counters& s = state();
    // fetch_add returns the old count, so adding 1 gives this call its own number, even among
    // threads.
    long n = s.calls[index(c)].fetch_add(1, std::memory_order_relaxed) + 1;
    long at = s.fail_at[index(c)].load(std::memory_order_relaxed);
    if (at == 0 || n < at) return false;
    if (s.stays[index(c)].load(std::memory_order_relaxed)) {
        ++s.failures;
        return true;
    }
    // A later call can still see the target before the thread that hit it clears it below; it must
    // pass.
    if (n != at) return false;
    // One failure only: after fail_nth(c, 2), call 1 passes, call 2 fails and call 3 finds 0 here.
    s.fail_at[index(c)] = 0;
    ++s.failures;
    return true;
}

long bytes_in_use() {
    return memory::read_tally().in_use;
}

long peak_bytes() {
    return memory::read_tally().peak;
}

void reset_peak() {
    memory::reset_peak();
}

} // namespace vyr::faults
