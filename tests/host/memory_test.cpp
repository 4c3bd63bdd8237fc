// The host's memory calls: zeroed blocks of every size, resizing, freeing from any thread,
// the counts fault injection keeps, and the address order a refill after a clear gets.
#include "core/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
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
    std::vector<std::thread> threads;
    for (uint32_t t = 1; t <= 8; ++t)
        threads.emplace_back(work, t);
    for (std::thread& t : threads)
        t.join();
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
