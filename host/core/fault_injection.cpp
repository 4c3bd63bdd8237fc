// Fault injection and memory accounting for tests.
#include "core/fault_injection.h"

#include <array>
#include <atomic>

namespace vyr::faults {

namespace {

struct counters {
    std::array<std::atomic<long>, call_kinds> calls{};
    std::array<std::atomic<long>, call_kinds> fail_at{}; // 0: not armed
    std::atomic<long> failures{0};
    std::atomic<long> in_use{0};
    std::atomic<long> peak{0};
};

// Built on first use, so an allocation made while other static objects are being constructed
// already finds its counters.
counters& state() {
    static counters c;
    return c;
}

size_t index(call c) {
    return static_cast<size_t>(c);
}

} // namespace

// Clears the call counts and armed failures but leaves the byte counts, because blocks still
// allocated will be subtracted when they are freed.
void reset() {
    counters& s = state();
    for (int k = 0; k < call_kinds; ++k) {
        s.calls[size_t(k)] = 0;
        s.fail_at[size_t(k)] = 0;
    }
    s.failures = 0;
}

// Counting restarts here, so n is relative to this call: with n = 3 the next two calls succeed and
// the third fails. Zero or less disarms.
void fail_nth(call c, long n) {
    counters& s = state();
    s.calls[index(c)] = 0;
    s.fail_at[index(c)] = n > 0 ? n : 0;
}

long calls(call c) {
    return state().calls[index(c)].load(std::memory_order_relaxed);
}

long failures() {
    return state().failures.load(std::memory_order_relaxed);
}

bool should_fail(call c) {
    counters& s = state();
    long n = s.calls[index(c)].fetch_add(1, std::memory_order_relaxed) + 1;
    long at = s.fail_at[index(c)].load(std::memory_order_relaxed);
    if (at == 0 || n != at) return false;
    // Disarmed once it has fired, so one arming gives one failure.
    s.fail_at[index(c)] = 0;
    ++s.failures;
    return true;
}

long bytes_in_use() {
    return state().in_use.load(std::memory_order_relaxed);
}

long peak_bytes() {
    return state().peak.load(std::memory_order_relaxed);
}

void reset_peak() {
    state().peak = bytes_in_use();
}

void note_alloc(long bytes) {
    counters& s = state();
    // A shrinking resize passes a negative amount, which lowers the total and cannot raise the
    // peak.
    long now = s.in_use.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    long peak = s.peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has recorded a higher
    // value.
    while (now > peak && !s.peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void note_free(long bytes) {
    state().in_use.fetch_sub(bytes, std::memory_order_relaxed);
}

} // namespace vyr::faults
