// The host's memory calls: zeroed blocks of every size, resizing, freeing from any thread,
// the counts fault injection keeps, and the address order a refill after a clear gets.
#include "memory/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vyr/vyr.h>

namespace {

// Under AddressSanitizer every block comes from the general allocator, so that misuse is
// reported; what the pool itself promises is tested only without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPool = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPool = false;
#else
constexpr bool kPool = true;
#endif
#else
constexpr bool kPool = true;
#endif

// ThreadSanitizer keeps its shadow memory under the process's data limit as well.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

bool all_zero(const void* p, long size) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + size, [](unsigned char c) { return c == 0; });
}

bool aligned16(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % 16 == 0;
}

// Byte i of a block filled for `seed`.
unsigned char pattern(uint32_t seed, long i) {
    return static_cast<unsigned char>(seed * 131u + uint32_t(i) * 7u + 1u);
}

void fill(void* p, long size, uint32_t seed) {
    auto* b = static_cast<unsigned char*>(p);
    for (long i = 0; i < size; ++i)
        b[i] = pattern(seed, i);
}

bool holds(const void* p, long size, uint32_t seed) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (long i = 0; i < size; ++i)
        if (b[i] != pattern(seed, i)) return false;
    return true;
}

long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A "Name:   123 kB" line of /proc/self/status, in KiB.
long status_kib(const char* name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(std::string(name) + ":", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return 0;
}

// Runs work(1) to work(count) at once, each on a thread of its own, and waits for them.
template <typename Work> void on_threads(uint32_t count, Work work) {
    std::vector<std::thread> threads;
    for (uint32_t t = 1; t <= count; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
}

// Sizes as a sequence holds them: a 32-byte event and a 64-byte list record per note.
long note_block(size_t i) {
    return i % 2 ? 64 : 32;
}

} // namespace

TEST(Memory, EveryBlockComesZeroedAlignedAndAtLeastItsSize) {
    const long held = vyr::faults::bytes_in_use();
    // Twice over the same sizes, so the second round gets the blocks the first dirtied.
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> blocks;
        for (long size = 0; size <= 300; ++size) {
            void* p = sysmem_newptr(size);
            ASSERT_NE(p, nullptr) << size;
            EXPECT_TRUE(aligned16(p)) << size;
            EXPECT_TRUE(all_zero(p, size)) << "round " << round << ", size " << size;
            std::memset(p, 0xa5, size_t(size));
            blocks.push_back(p);
        }
        for (void* p : blocks)
            sysmem_freeptr(p);
    }
    // Whole slabs of one size dirtied and freed, then taken by other sizes.
    std::vector<void*> blocks(20000);
    for (void*& p : blocks) {
        p = sysmem_newptr(48);
        std::memset(p, 0xff, 48);
    }
    for (void* p : blocks)
        sysmem_freeptr(p);
    for (long size : {80L, 33L, 48L}) {
        for (void*& p : blocks) {
            p = sysmem_newptr(size);
            ASSERT_TRUE(all_zero(p, size)) << size;
            std::memset(p, 0xff, size_t(size));
        }
        for (void* p : blocks)
            sysmem_freeptr(p);
    }
    EXPECT_EQ(vyr::faults::bytes_in_use(), held);
}

TEST(Memory, ResizeKeepsTheContentsAndZeroesWhatGrows) {
    // Each row resizes one block through the sizes given; rows cross between sizes kept with a
    // header and without, between pool and heap, and stay in place within a size class.
    const std::vector<std::vector<long>> rows = {
        {32, 32, 48, 32},       {32, 33, 40, 47, 16}, {40, 33, 47},
        {17, 128, 129, 128},    {100, 200, 64, 0},    {0, 16, 8, 0},
        {500, 1000, 500, 4000}, {64, 4096, 24, 112},  {1, 2, 3, 15, 16, 17},
    };
    const long held = vyr::faults::bytes_in_use();
    uint32_t seed = 1;
    for (const auto& row : rows) {
        void* p = sysmem_newptr(row[0]);
        ASSERT_NE(p, nullptr);
        fill(p, row[0], seed);
        long kept = row[0]; // bytes still holding the pattern
        for (size_t step = 1; step < row.size(); ++step) {
            const long size = row[step];
            p = sysmem_resizeptr(p, size);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(aligned16(p));
            kept = std::min(kept, size);
            EXPECT_TRUE(holds(p, kept, seed)) << "row from " << row[0] << ", step " << step;
            EXPECT_TRUE(all_zero(static_cast<char*>(p) + kept, size - kept))
                << "row from " << row[0] << ", step " << step;
            EXPECT_EQ(vyr::faults::bytes_in_use(), held + size);
        }
        sysmem_freeptr(p);
        EXPECT_EQ(vyr::faults::bytes_in_use(), held);
        ++seed;
    }
    // No block: a new one. A negative size: null, and the block stays as it was.
    vyr::faults::reset();
    void* p = sysmem_resizeptr(nullptr, 24);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 24));
    EXPECT_EQ(vyr::faults::calls(vyr::faults::call::sysmem_newptr), 1);
    fill(p, 24, 9);
    EXPECT_EQ(sysmem_resizeptr(p, -1), nullptr);
    EXPECT_TRUE(holds(p, 24, 9));
    EXPECT_EQ(sysmem_newptr(-1), nullptr);
    sysmem_freeptr(p);
    sysmem_freeptr(nullptr);
    EXPECT_EQ(vyr::faults::bytes_in_use(), held);
}

TEST(Memory, ABlockFreedTwiceIsNotHandedOutTwice) {
    if (!kPool) GTEST_SKIP() << "AddressSanitizer reports the second free itself";
    const long held = vyr::faults::bytes_in_use();
    for (long size : {32L, 40L}) {
        void* p = sysmem_newptr(size);
        sysmem_freeptr(p);
        sysmem_freeptr(p);
        EXPECT_EQ(vyr::faults::bytes_in_use(), held);
        void* a = sysmem_newptr(size);
        void* b = sysmem_newptr(size);
        EXPECT_NE(a, b);
        sysmem_freeptr(a);
        sysmem_freeptr(b);
    }
    EXPECT_EQ(vyr::faults::bytes_in_use(), held);
}

TEST(Memory, ManyThreadsMakeResizeAndFreeBlocksAtOnce) {
    const long held = vyr::faults::bytes_in_use();
    struct block {
        void* p;
        long size;
        uint32_t seed;
    };
    // Blocks pass between threads here, so that some are freed by a thread that did not make
    // them.
    std::mutex passing_lock;
    std::vector<block> passing;
    std::atomic<int> damaged{0};
    auto work = [&](uint32_t thread) {
        std::mt19937 random(thread);
        std::vector<block> mine;
        uint32_t seed = thread << 20;
        auto check_and_free = [&](const block& b) {
            if (!holds(b.p, b.size, b.seed)) ++damaged;
            sysmem_freeptr(b.p);
        };
        for (int step = 0; step < 20000; ++step) {
            const unsigned op = random() % 8;
            if (op < 4 || mine.empty()) {
                const long size = random() % 4 ? long(random() % 129) : long(random() % 2000);
                block b{sysmem_newptr(size), size, ++seed};
                if (!b.p || !all_zero(b.p, size)) ++damaged;
                if (!b.p) continue;
                fill(b.p, size, b.seed);
                mine.push_back(b);
            } else if (op < 6) {
                const size_t i = random() % mine.size();
                check_and_free(mine[i]);
                mine[i] = mine.back();
                mine.pop_back();
            } else if (op < 7) {
                block& b = mine[random() % mine.size()];
                const long size = long(random() % 200);
                if (!holds(b.p, b.size, b.seed)) ++damaged;
                void* q = sysmem_resizeptr(b.p, size);
                if (!q) {
                    ++damaged;
                    continue;
                }
                b = {q, size, ++seed};
                fill(q, size, b.seed);
            } else {
                std::lock_guard lock(passing_lock);
                if (passing.size() > 64) {
                    check_and_free(passing.back());
                    passing.pop_back();
                } else {
                    passing.push_back(mine.back());
                    mine.pop_back();
                }
            }
        }
        for (const block& b : mine)
            check_and_free(b);
    };
    on_threads(8, work);
    for (const block& b : passing) {
        if (!holds(b.p, b.size, b.seed)) ++damaged;
        sysmem_freeptr(b.p);
    }
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(vyr::faults::bytes_in_use(), held);
}

TEST(MemoryFaults, TheNthCallFailsWhateverItsSizeAndBytesAreCountedAsAsked) {
    using vyr::faults::call;
    vyr::faults::reset();
    const long held = vyr::faults::bytes_in_use();
    vyr::faults::fail_nth(call::sysmem_newptr, 3);
    std::vector<void*> got;
    for (long size : {40L, 2000L, 8L, 24L, 16L, 0L})
        got.push_back(sysmem_newptr(size));
    EXPECT_NE(got[1], nullptr);
    EXPECT_EQ(got[2], nullptr) << "the third call fails";
    EXPECT_NE(got[3], nullptr) << "only once";
    EXPECT_EQ(vyr::faults::calls(call::sysmem_newptr), 6);
    EXPECT_EQ(vyr::faults::failures(), 1);
    // The sizes asked for, not what the blocks take.
    EXPECT_EQ(vyr::faults::bytes_in_use(), held + 40 + 2000 + 24 + 16);
    // Resizing is not a call of its own; the bytes follow.
    got[0] = sysmem_resizeptr(got[0], 100);
    EXPECT_EQ(vyr::faults::calls(call::sysmem_newptr), 6);
    EXPECT_EQ(vyr::faults::bytes_in_use(), held + 100 + 2000 + 24 + 16);

    vyr::faults::reset_peak();
    const long before = vyr::faults::bytes_in_use();
    void* big = sysmem_newptr(5000);
    void* small = sysmem_newptr(48);
    sysmem_freeptr(big);
    sysmem_freeptr(small);
    EXPECT_EQ(vyr::faults::peak_bytes(), before + 5048);
    EXPECT_EQ(vyr::faults::bytes_in_use(), before);

    // Disarmed by 0 and by reset(): nothing fails.
    vyr::faults::fail_nth(call::sysmem_newptr, 1);
    vyr::faults::fail_nth(call::sysmem_newptr, 0);
    void* a = sysmem_newptr(32);
    vyr::faults::fail_nth(call::sysmem_newptr, 1);
    vyr::faults::reset();
    void* b = sysmem_newptr(32);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(vyr::faults::failures(), 0);
    for (void* p : {a, b})
        sysmem_freeptr(p);
    for (void* p : got)
        sysmem_freeptr(p);
    EXPECT_EQ(vyr::faults::bytes_in_use(), held);
}

TEST(MemoryFaults, ExactlyOneCallFailsAmongManyThreads) {
    using vyr::faults::call;
    vyr::faults::reset();
    vyr::faults::fail_nth(call::sysmem_newptr, 5000);
    std::atomic<int> nulls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&nulls, t] {
            for (int i = 0; i < 2000; ++i) {
                void* p = sysmem_newptr(t % 2 ? 32 : 300);
                if (!p) ++nulls;
                sysmem_freeptr(p);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nulls.load(), 1);
    EXPECT_EQ(vyr::faults::calls(call::sysmem_newptr), 8000);
    EXPECT_EQ(vyr::faults::failures(), 1);
    vyr::faults::reset();
}

TEST(MemoryOrder, ARefillAfterAClearComesBackInAscendingAddressOrder) {
    if (!kPool) GTEST_SKIP() << "every block comes from the general allocator";
    enum class clear { in_order, shuffled, leaving_a_few };
    for (clear how : {clear::in_order, clear::shuffled, clear::leaving_a_few}) {
        const size_t n = 400000;
        std::vector<void*> blocks(n);
        for (size_t i = 0; i < n; ++i)
            blocks[i] = sysmem_newptr(note_block(i));
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        if (how == clear::shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(3));
        std::vector<void*> survivors;
        for (size_t i : order) {
            if (how == clear::leaving_a_few && i % 5000 == 7)
                survivors.push_back(blocks[i]);
            else
                sysmem_freeptr(blocks[i]);
        }
        size_t descents[2] = {0, 0};
        uintptr_t last[2] = {0, 0};
        for (size_t i = 0; i < n; ++i) {
            blocks[i] = sysmem_newptr(note_block(i));
            const auto at = reinterpret_cast<uintptr_t>(blocks[i]);
            descents[i % 2] += at < last[i % 2];
            last[i % 2] = at;
        }
        // A block of each size may start where that size last allocated before the clear,
        // above the rest.
        EXPECT_LE(descents[0], 1u) << int(how);
        EXPECT_LE(descents[1], 1u) << int(how);
        for (void* p : blocks)
            sysmem_freeptr(p);
        for (void* p : survivors)
            sysmem_freeptr(p);
    }
}

TEST(MemoryOrder, AClearedSequenceGivesItsMemoryBack) {
    if (!kPool) GTEST_SKIP() << "every block comes from the general allocator";
    const size_t n = 1000000; // 48 MB in blocks of 32 and 64 bytes
    std::vector<void*> blocks(n);
    const long before = resident_bytes();
    for (size_t i = 0; i < n; ++i) {
        blocks[i] = sysmem_newptr(note_block(i));
        std::memset(blocks[i], 0x5a, size_t(note_block(i)));
    }
    const long full = resident_bytes();
    // 48 MB asked for; empty slabs kept from before may already be resident.
    EXPECT_GE(full - before, 36'000'000);
    EXPECT_LE(full - before, 52'000'000) << "a block takes what it asked for";
    for (void* p : blocks)
        sysmem_freeptr(p);
    EXPECT_LE(resident_bytes() - before, 12'000'000) << "only a few empty slabs stay";
    // Memory given back and taken again reads as zeros.
    for (size_t i = 0; i < n; ++i) {
        blocks[i] = sysmem_newptr(note_block(i));
        ASSERT_TRUE(all_zero(blocks[i], note_block(i))) << i;
    }
    for (void* p : blocks)
        sysmem_freeptr(p);
}

namespace {

void* const kUntouched = reinterpret_cast<void*>(uintptr_t(0xdead0));

// How many times an address is lower than the one before it.
size_t descents(const std::vector<void*>& blocks, size_t count) {
    size_t d = 0;
    for (size_t i = 1; i < count; ++i)
        d += blocks[i] < blocks[i - 1];
    return d;
}

} // namespace

TEST(MemoryBatch, BlocksComeZeroedAscendingAmongSingleOnesAndFreeOneByOne) {
    // Sizes with a header and without, the largest pooled and the first from the heap; counts
    // around a bitmap word and past a slab.
    for (long size : {0L, 8L, 32L, 40L, 64L, 128L, 129L, 2000L}) {
        for (long n : {1L, 63L, 64L, 65L, 5000L}) {
            const long held = vyr::faults::bytes_in_use();
            // Single blocks, dirtied; every other one freed, so the batch starts among live
            // blocks and in holes that hold old data.
            std::vector<void*> singles(3000);
            for (void*& p : singles) {
                p = sysmem_newptr(size);
                std::memset(p, 0xff, size_t(size));
            }
            std::vector<void*> live;
            for (size_t i = 0; i < singles.size(); ++i) {
                if (i % 2) {
                    sysmem_freeptr(singles[i]);
                } else {
                    fill(singles[i], size, uint32_t(i));
                    live.push_back(singles[i]);
                }
            }
            std::vector<void*> out(size_t(n) + 1, kUntouched);
            ASSERT_EQ(sysmem_newptrs(size, n, out.data()), n) << size << " x " << n;
            EXPECT_EQ(out[size_t(n)], kUntouched);
            EXPECT_EQ(vyr::faults::bytes_in_use(), held + size * long(live.size() + size_t(n)));
            for (long i = 0; i < n; ++i) {
                ASSERT_TRUE(aligned16(out[size_t(i)]));
                ASSERT_TRUE(all_zero(out[size_t(i)], size)) << size << " x " << n << ": " << i;
            }
            // The holes first, then fresh blocks: one step down at most, where the batch
            // leaves the single blocks' slab for a lower one.
            if (kPool && size <= 128) {
                EXPECT_LE(descents(out, size_t(n)), 1u) << size;
            }
            // No block is handed out twice or overlaps a live one.
            std::vector<void*> all(out.begin(), out.begin() + n);
            all.insert(all.end(), live.begin(), live.end());
            std::sort(all.begin(), all.end());
            for (size_t i = 1; i < all.size(); ++i)
                ASSERT_GE(static_cast<char*>(all[i]) - static_cast<char*>(all[i - 1]),
                          std::max(size, 1L));
            for (long i = 0; i < n; ++i)
                fill(out[size_t(i)], size, uint32_t(100000 + i));
            // The batch's last block, dirtied, freed and made again as a single one.
            sysmem_freeptr(out[size_t(n - 1)]);
            out[size_t(n - 1)] = sysmem_newptr(size);
            EXPECT_TRUE(all_zero(out[size_t(n - 1)], size)) << size << " x " << n;
            fill(out[size_t(n - 1)], size, uint32_t(100000 + n - 1));
            for (size_t i = 0; i < live.size(); ++i)
                EXPECT_TRUE(holds(live[i], size, uint32_t(2 * i))) << size;
            // Freed one by one, mixed with the single blocks, in no particular order.
            all.assign(out.begin(), out.begin() + n);
            all.insert(all.end(), live.begin(), live.end());
            std::shuffle(all.begin(), all.end(), std::mt19937(uint32_t(size + n)));
            for (void* p : all)
                sysmem_freeptr(p);
            EXPECT_EQ(vyr::faults::bytes_in_use(), held) << size << " x " << n;
        }
    }
}

TEST(MemoryBatch, ARefillAfterAClearComesBackInAscendingAddressOrder) {
    if (!kPool) GTEST_SKIP() << "every block comes from the general allocator";
    // Two batches as a file read makes them: every event, then every record.
    const size_t n = 300000;
    std::vector<void*> events(n), records(n);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(sysmem_newptrs(32, long(n), events.data()), long(n));
        ASSERT_EQ(sysmem_newptrs(64, long(n), records.data()), long(n));
        EXPECT_LE(descents(events, n), 1u) << round;
        EXPECT_LE(descents(records, n), 1u) << round;
        for (size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(all_zero(events[i], 32)) << round << ": " << i;
            ASSERT_TRUE(all_zero(records[i], 64)) << round << ": " << i;
            std::memset(events[i], 0x77, 32);
            std::memset(records[i], 0x77, 64);
        }
        for (size_t i = 0; i < n; ++i) {
            sysmem_freeptr(events[i]);
            sysmem_freeptr(records[i]);
        }
    }
}

TEST(MemoryBatch, TheNthFailureInsideABatchLeavesExactlyTheBlocksBeforeIt) {
    using vyr::faults::call;
    struct row {
        long size;
        long singles_first; // sysmem_newptr calls before the batch
        long fail_at;       // the call that fails, counted from the first single one
    };
    // The first block, one inside and one just past a bitmap word, one in a later slab, one
    // past a heap-sized batch's start.
    const std::vector<row> rows = {
        {32, 0, 1},    {32, 0, 2},    {32, 2, 3},  {40, 0, 65}, {64, 1, 66},
        {16, 0, 9000}, {128, 3, 700}, {300, 0, 4}, {300, 2, 3},
    };
    for (const row& r : rows) {
        vyr::faults::reset();
        const long held = vyr::faults::bytes_in_use();
        vyr::faults::fail_nth(call::sysmem_newptr, r.fail_at);
        std::vector<void*> singles;
        for (long i = 0; i < r.singles_first; ++i)
            singles.push_back(sysmem_newptr(r.size));
        const long n = r.fail_at + 100;
        std::vector<void*> out(size_t(n), kUntouched);
        const long made = sysmem_newptrs(r.size, n, out.data());
        const long expected = r.fail_at - 1 - r.singles_first;
        EXPECT_EQ(made, expected) << r.size << " failing at " << r.fail_at;
        EXPECT_TRUE(std::all_of(out.begin() + std::min(made, n), out.end(),
                                [](void* p) { return p == kUntouched; }));
        EXPECT_EQ(vyr::faults::calls(call::sysmem_newptr), r.fail_at);
        EXPECT_EQ(vyr::faults::failures(), 1);
        EXPECT_EQ(vyr::faults::bytes_in_use(), held + r.size * (r.singles_first + made));
        // Only once: the next batch is whole.
        std::vector<void*> more(10);
        EXPECT_EQ(sysmem_newptrs(r.size, 10, more.data()), 10);
        EXPECT_EQ(vyr::faults::calls(call::sysmem_newptr), r.fail_at + 10);
        for (void* p : singles)
            sysmem_freeptr(p);
        for (long i = 0; i < made; ++i)
            sysmem_freeptr(out[size_t(i)]);
        for (void* p : more)
            sysmem_freeptr(p);
        EXPECT_EQ(vyr::faults::bytes_in_use(), held);
    }
    // Nothing asked, nothing made, nothing counted.
    vyr::faults::reset();
    void* out[2] = {kUntouched, kUntouched};
    EXPECT_EQ(sysmem_newptrs(32, 0, out), 0);
    EXPECT_EQ(sysmem_newptrs(32, -5, out), 0);
    EXPECT_EQ(sysmem_newptrs(-1, 2, out), 0);
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(vyr::faults::calls(call::sysmem_newptr), 0);
}

TEST(MemoryBatch, BatchesOnManyThreadsAtOnceNeverShareABlock) {
    const long held = vyr::faults::bytes_in_use();
    std::atomic<int> damaged{0};
    auto work = [&damaged](uint32_t thread) {
        std::mt19937 random(thread);
        for (int round = 0; round < 40; ++round) {
            const long size = long(random() % 140);
            const long n = 1 + long(random() % 3000);
            std::vector<void*> out(static_cast<size_t>(n));
            if (sysmem_newptrs(size, n, out.data()) != n) ++damaged;
            void* single = sysmem_newptr(size);
            for (long i = 0; i < n; ++i) {
                if (!all_zero(out[size_t(i)], size)) ++damaged;
                fill(out[size_t(i)], size, thread * 100000 + uint32_t(i));
            }
            for (long i = 0; i < n; ++i)
                if (!holds(out[size_t(i)], size, thread * 100000 + uint32_t(i))) ++damaged;
            for (void* p : out)
                sysmem_freeptr(p);
            sysmem_freeptr(single);
        }
    };
    on_threads(6, work);
    EXPECT_EQ(damaged.load(), 0);
    EXPECT_EQ(vyr::faults::bytes_in_use(), held);
}

// Forks: the memory limit it sets is the child's alone.
TEST(MemoryBatchDeathTest, AHugeBatchThatMemoryCannotHoldStopsCleanly) {
    if (!kPool) GTEST_SKIP() << "AddressSanitizer's allocator ends the process when it runs out";
    if (kThreadSanitizer) GTEST_SKIP() << "ThreadSanitizer ends the process at the data limit";
    const auto run = [] {
        const long n = 4'000'000; // 256 MB of blocks, allowed 64 MB more than the process has
        std::vector<void*> out(size_t(n), kUntouched);
        const long held = vyr::faults::bytes_in_use();
        rlimit old{};
        getrlimit(RLIMIT_DATA, &old);
        rlimit tight = old;
        tight.rlim_cur = rlim_t(status_kib("VmData") * 1024 + (64 << 20));
        setrlimit(RLIMIT_DATA, &tight);
        const long made = sysmem_newptrs(64, n, out.data());
        setrlimit(RLIMIT_DATA, &old);
        bool ok = made > 0 && made < n;
        ok = ok &&
             std::all_of(out.begin() + made, out.end(), [](void* p) { return p == kUntouched; });
        ok = ok && vyr::faults::bytes_in_use() == held + 64 * made;
        for (long i = 0; i < made; i += 997)
            ok = ok && all_zero(out[size_t(i)], 64);
        for (long i = 0; i < made; ++i)
            sysmem_freeptr(out[size_t(i)]);
        ok = ok && vyr::faults::bytes_in_use() == held;
        std::fprintf(stderr, "made %ld of %ld\n", made, n);
        std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "made [0-9]+ of 4000000");
}
