// quickmap through its C interface: both directions, replacement, dropping, adding in bulk.
#include "containers/pair_map.h"
#include "memory/fault_injection.h"

#include "runtime.h"

#include <vyr/vyr.h>

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Containers are objects: making and freeing them are host calls, which need a host bound.
namespace {
void free_key_blocks();
}

class Quickmap : public testing::Test {
  protected:
    ~Quickmap() override { free_key_blocks(); }
    vyr::Host host;
    // Random adds and drops over the keys (the first half as firsts, the second as seconds),
    // checked against two maps.
    void many_pairs_match_two_maps(const std::vector<void*>& keys);
};

TEST_F(Quickmap, FindsEachPairFromBothSidesAndReplacesEitherSide) {
    vyr_quickmap* m = quickmap_new();
    int a, b, c, d;
    quickmap_add(m, &a, &b);
    void* v = nullptr;
    EXPECT_EQ(quickmap_lookup_key1(m, &a, &v), 0);
    EXPECT_EQ(v, &b);
    EXPECT_EQ(quickmap_lookup_key2(m, &b, &v), 0);
    EXPECT_EQ(v, &a);
    // A new pair with the same first key replaces the old pair whole.
    quickmap_add(m, &a, &c);
    EXPECT_NE(quickmap_lookup_key2(m, &b, &v), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(quickmap_lookup_key1(m, &a, &v), 0);
    EXPECT_EQ(v, &c);
    // And one with the same second key.
    quickmap_add(m, &d, &c);
    EXPECT_NE(quickmap_lookup_key1(m, &a, &v), 0);
    EXPECT_EQ(quickmap_lookup_key2(m, &c, &v), 0);
    EXPECT_EQ(v, &d);
    EXPECT_EQ(quickmap_getsize(m), 1);
    quickmap_drop(m, &d, &c);
    EXPECT_EQ(quickmap_getsize(m), 0);
    EXPECT_NE(quickmap_lookup_key1(m, &d, &v), 0);
    quickmap_add(m, &a, &b);
    quickmap_clear(m);
    EXPECT_EQ(quickmap_getsize(m), 0);
    object_free(m);
}

namespace {

// What a quickmap should hold, in two plain maps.
struct TwoMaps {
    std::map<void*, void*> forward, backward;
    // The pairs holding a as their first or b as their second go.
    void forget(void* a, void* b) {
        if (auto f = forward.find(a); f != forward.end()) {
            backward.erase(f->second);
            forward.erase(f);
        }
        if (auto r = backward.find(b); r != backward.end()) {
            forward.erase(r->second);
            backward.erase(r);
        }
    }
    void add(void* a, void* b) {
        if (!a || !b) return;
        forget(a, b);
        forward[a] = b;
        backward[b] = a;
    }
};

} // namespace

TEST_F(Quickmap, ManyPairsAddedAndDroppedMatchTwoMapsWhereverTheirKeysLie) {
    // Keys in a static array, blocks of the host's block pool (kept in fewer bits), and a mix
    // of those with pointers inside pool blocks.
    for (int from : {0, 1, 2}) {
        SCOPED_TRACE(from);
        static char chars[4000];
        std::vector<void*> keys(4000), blocks;
        for (size_t i = 0; i < keys.size(); ++i) {
            const int kind = from == 2 ? int(i % 3) : from;
            if (kind == 0) {
                keys[i] = &chars[i];
                continue;
            }
            blocks.push_back(sysmem_newptr(16));
            keys[i] = static_cast<char*>(blocks.back()) + (kind == 2 ? 4 : 0);
        }
        many_pairs_match_two_maps(keys);
        for (void* b : blocks)
            sysmem_freeptr(b);
    }
}

void Quickmap::many_pairs_match_two_maps(const std::vector<void*>& keys) {
    vyr_quickmap* m = quickmap_new();
    TwoMaps model;
    auto& [forward, backward] = model;
    std::mt19937 rng(3);
    for (int step = 0; step < 60000; ++step) {
        void* k1 = keys[rng() % 2000];
        void* k2 = keys[2000 + rng() % 2000];
        if (rng() % 3 == 0) {
            quickmap_drop(m, k1, k2);
            model.forget(k1, k2);
        } else {
            quickmap_add(m, k1, k2);
            model.add(k1, k2);
        }
    }
    ASSERT_EQ(quickmap_getsize(m), static_cast<long>(forward.size()));
    for (int i = 0; i < 2000; ++i) {
        void* v = nullptr;
        auto f = forward.find(keys[i]);
        ASSERT_EQ(quickmap_lookup_key1(m, keys[i], &v) == 0, f != forward.end());
        if (f != forward.end()) {
            ASSERT_EQ(v, f->second);
        }
        auto b = backward.find(keys[2000 + i]);
        ASSERT_EQ(quickmap_lookup_key2(m, keys[2000 + i], &v) == 0, b != backward.end());
        if (b != backward.end()) {
            ASSERT_EQ(v, b->second);
        }
    }
    object_free(m);
}

namespace {

// Keys for the batch tables: k(i) is a distinct address for each i, 0 is null; odd ones lie in
// a static array, even ones are blocks of the host's block pool (kept in fewer bits), made on
// first use and freed after each test.
char g_keys[100000];
std::vector<void*> g_key_blocks(std::size(g_keys));
void* k(int i) {
    if (i == 0) return nullptr;
    if (i % 2) return &g_keys[i];
    void*& b = g_key_blocks[size_t(i)];
    if (!b) b = sysmem_newptr(16);
    return b;
}

void free_key_blocks() {
    for (void*& b : g_key_blocks) {
        sysmem_freeptr(b);
        b = nullptr;
    }
}

struct Batch {
    const char* what;
    std::vector<std::pair<int, int>> held; // added one by one before the batch
    std::vector<std::pair<int, int>> batch;
};

// Both maps answer alike for every key of the pool, from either side.
void expect_same(vyr_quickmap* got, vyr_quickmap* want, int pool, const char* what) {
    ASSERT_EQ(quickmap_getsize(got), quickmap_getsize(want)) << what;
    for (int i = 1; i < pool; ++i) {
        void* g = nullptr;
        void* w = nullptr;
        ASSERT_EQ(quickmap_lookup_key1(got, k(i), &g), quickmap_lookup_key1(want, k(i), &w))
            << what << ", key1 " << i;
        ASSERT_EQ(g, w) << what << ", key1 " << i;
        ASSERT_EQ(quickmap_lookup_key2(got, k(i), &g), quickmap_lookup_key2(want, k(i), &w))
            << what << ", key2 " << i;
        ASSERT_EQ(g, w) << what << ", key2 " << i;
    }
}

// A batch of n pairs over keys below `pool`, drawn so that repeats of either side are common.
std::vector<std::pair<int, int>> random_pairs(size_t n, int pool, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<int, int>> v(n);
    for (auto& [a, b] : v) {
        a = 1 + static_cast<int>(rng() % static_cast<unsigned>(pool - 1));
        b = 1 + static_cast<int>(rng() % static_cast<unsigned>(pool - 1));
        if (rng() % 50 == 0) (rng() % 2 ? a : b) = 0;
    }
    return v;
}

} // namespace

TEST_F(Quickmap, AddingManyPairsAtOnceEndsAsAddingThemOneByOne) {
    const std::vector<Batch> cases = {
        {"nothing into nothing", {}, {}},
        {"nothing into a map holding pairs", {{1, 2}, {3, 4}}, {}},
        {"distinct pairs", {}, {{1, 2}, {3, 4}, {5, 6}}},
        {"the same first key twice: the later pair wins", {}, {{1, 2}, {1, 3}}},
        {"the same second key twice", {}, {{1, 2}, {3, 2}}},
        {"the same pair twice", {}, {{1, 2}, {1, 2}}},
        {"a chain of replacements", {}, {{1, 2}, {3, 2}, {3, 4}, {5, 4}, {1, 6}}},
        {"a key seen first as a first, then as a second", {}, {{1, 2}, {3, 1}, {2, 3}}},
        {"null keys are skipped", {{7, 8}}, {{0, 2}, {7, 0}, {0, 0}, {1, 2}}},
        {"a pair already held, again", {{1, 2}, {3, 4}}, {{1, 2}}},
        {"pairs held lose to the batch on either side", {{1, 2}, {3, 4}, {5, 6}}, {{1, 9}, {8, 4}}},
        {"a held pair's key on the other side replaces nothing", {{1, 2}}, {{2, 1}, {10, 11}}},
        {"a batch pair replaced by a later one that a held pair shares",
         {{5, 6}},
         {{1, 6}, {1, 2}, {5, 7}}},
    };
    // The held pairs and the batch either wait together for the first lookup, or the held pairs
    // are placed (by a lookup) before the batch comes; the first call after is the size, or a
    // lookup.
    for (bool looked_up_before : {false, true}) {
        for (size_t threshold : {size_t{0}, size_t{1024}}) {
            for (const Batch& c : cases) {
                const std::string what = std::string(c.what) +
                                         (looked_up_before ? ", placed before" : ", waiting") +
                                         (threshold ? ", one by one" : ", at once");
                vyr::containers::PairMap bulk;
                vyr_quickmap* want = quickmap_new();
                bulk.bulk_threshold = threshold;
                for (auto [a, b] : c.held) {
                    bulk.add(k(a), k(b));
                    quickmap_add(want, k(a), k(b));
                }
                if (looked_up_before) bulk.second_of(k(1));
                std::vector<void*> firsts, seconds;
                for (auto [a, b] : c.batch) {
                    firsts.push_back(k(a));
                    seconds.push_back(k(b));
                    quickmap_add(want, k(a), k(b));
                }
                bulk.add_many(firsts, seconds);
                if (looked_up_before) {
                    ASSERT_EQ(bulk.size(), static_cast<size_t>(quickmap_getsize(want))) << what;
                }
                for (int i = 1; i < 12; ++i) {
                    void* w = nullptr;
                    quickmap_lookup_key1(want, k(i), &w);
                    ASSERT_EQ(bulk.second_of(k(i)), w) << what << ", key1 " << i;
                    quickmap_lookup_key2(want, k(i), &w);
                    ASSERT_EQ(bulk.first_of(k(i)), w) << what << ", key2 " << i;
                }
                ASSERT_EQ(bulk.size(), static_cast<size_t>(quickmap_getsize(want))) << what;
                object_free(want);
            }
        }
    }
}

// Batches that wait, lookups that place them, batches repeating keys already placed, drops and
// sizes before and after the placing, and clears, in a random order: every answer is that of
// two plain maps kept by the rules of adding one pair at a time.
TEST_F(Quickmap, WaitingBatchesMixedWithLookupsDropsAndClearsMatchTwoMaps) {
    const int pool = 3000;
    vyr_quickmap* m = quickmap_new();
    TwoMaps model;
    auto& [forward, backward] = model;
    std::mt19937 rng(11);
    auto any_key = [&] { return k(1 + static_cast<int>(rng() % (pool - 1))); };
    for (int step = 0; step < 3000; ++step) {
        switch (rng() % 8) {
        case 0:
        case 1: { // a batch, small (one by one when placed) or past the one-by-one size
            size_t n = rng() % 4 ? rng() % 40 : 1024 + rng() % 2000;
            auto pairs = random_pairs(n, pool, static_cast<unsigned>(step));
            std::vector<void*> firsts, seconds;
            for (auto [a, b] : pairs) {
                firsts.push_back(k(a));
                seconds.push_back(k(b));
                model.add(k(a), k(b));
            }
            quickmap_add_many(m, firsts.data(), seconds.data(), static_cast<long>(n));
            break;
        }
        case 2: {
            void* a = any_key();
            void* b = any_key();
            quickmap_add(m, a, b);
            model.add(a, b);
            break;
        }
        case 3: {
            void* a = any_key();
            void* b = any_key();
            quickmap_drop(m, a, b);
            model.forget(a, b);
            break;
        }
        case 4:
            ASSERT_EQ(quickmap_getsize(m), static_cast<long>(forward.size())) << step;
            break;
        case 5:
            if (rng() % 20 == 0) {
                quickmap_clear(m);
                forward.clear();
                backward.clear();
            }
            break;
        default: {
            void* key = any_key();
            void* v = nullptr;
            auto f = forward.find(key);
            ASSERT_EQ(quickmap_lookup_key1(m, key, &v) == 0, f != forward.end()) << step;
            ASSERT_EQ(v, f != forward.end() ? f->second : nullptr) << step;
            auto r = backward.find(key);
            ASSERT_EQ(quickmap_lookup_key2(m, key, &v) == 0, r != backward.end()) << step;
            ASSERT_EQ(v, r != backward.end() ? r->second : nullptr) << step;
            break;
        }
        }
    }
    ASSERT_EQ(quickmap_getsize(m), static_cast<long>(forward.size()));
    for (int i = 1; i < pool; ++i) {
        void* v = nullptr;
        auto f = forward.find(k(i));
        ASSERT_EQ(quickmap_lookup_key1(m, k(i), &v) == 0, f != forward.end()) << i;
        ASSERT_EQ(v, f != forward.end() ? f->second : nullptr) << i;
    }
    object_free(m);
}

// Large batches, into an empty map and into one already holding pairs, with many repeats or
// few, into tables small and large (filled region by region); then the map is edited further,
// which finds out any slot the batch left wrong.
TEST_F(Quickmap, ALargeBatchWithRepeatsEndsAsOneByOneAndStaysSound) {
    struct Case {
        size_t held, n;
        int pool;
    };
    for (auto [held, n, pool] : {Case{0, 1500, 20000}, Case{3000, 1500, 20000},
                                 Case{0, 70000, 20000}, Case{3000, 70000, 100000}}) {
        vyr_quickmap* got = quickmap_new();
        vyr_quickmap* want = quickmap_new();
        for (auto [a, b] : random_pairs(held, pool, 1)) {
            quickmap_add(got, k(a), k(b));
            quickmap_add(want, k(a), k(b));
        }
        std::vector<void*> firsts, seconds;
        for (auto [a, b] : random_pairs(n, pool, 2)) {
            firsts.push_back(k(a));
            seconds.push_back(k(b));
            quickmap_add(want, k(a), k(b));
        }
        quickmap_add_many(got, firsts.data(), seconds.data(), static_cast<long>(n));
        expect_same(got, want, pool, "after the batch");
        std::mt19937 rng(3);
        for (int step = 0; step < 20000; ++step) {
            void* a = k(1 + static_cast<int>(rng() % (pool - 1)));
            void* b = k(1 + static_cast<int>(rng() % (pool - 1)));
            if (rng() % 2) {
                quickmap_drop(got, a, b);
                quickmap_drop(want, a, b);
            } else {
                quickmap_add(got, a, b);
                quickmap_add(want, a, b);
            }
        }
        expect_same(got, want, pool, "after more edits");
        quickmap_add_many(got, firsts.data(), seconds.data(), 0);
        quickmap_add_many(got, nullptr, seconds.data(), 5);
        EXPECT_EQ(quickmap_getsize(got), quickmap_getsize(want));
        object_free(got);
        object_free(want);
    }
}

// Tables far past the caches are filled another way, both when growing pair by pair and when a
// batch comes: every pair is found there as well.
TEST_F(Quickmap, PairsPastTheCachesAreFoundAfterGrowingAndAfterABatch) {
    const size_t held = 200000, replaced = 1000, fresh = 250000;
    std::vector<char> keys(held * 2 + replaced + fresh * 2);
    auto key = [&](size_t i) { return static_cast<void*>(&keys[i]); };
    auto x = [&](size_t i) { return key(i); };
    auto y = [&](size_t i) { return key(held + i); };
    auto z = [&](size_t i) { return key(2 * held + i); };
    auto u = [&](size_t j) { return key(2 * held + replaced + j); };
    auto v = [&](size_t j) { return key(2 * held + replaced + fresh + j); };
    vyr_quickmap* m = quickmap_new();
    for (size_t i = 0; i < held; ++i)
        quickmap_add(m, x(i), y(i));
    std::vector<void*> firsts, seconds;
    for (size_t i = 0; i < replaced; ++i) {
        firsts.push_back(x(i));
        seconds.push_back(z(i));
    }
    for (size_t j = 0; j < fresh; ++j) {
        firsts.push_back(u(j));
        seconds.push_back(v(j));
    }
    quickmap_add_many(m, firsts.data(), seconds.data(), static_cast<long>(firsts.size()));
    ASSERT_EQ(quickmap_getsize(m), static_cast<long>(held + fresh));
    void* found = nullptr;
    for (size_t i = 0; i < held; ++i) {
        ASSERT_EQ(quickmap_lookup_key1(m, x(i), &found), 0) << i;
        ASSERT_EQ(found, i < replaced ? z(i) : y(i)) << i;
        ASSERT_EQ(quickmap_lookup_key2(m, y(i), &found) == 0, i >= replaced) << i;
    }
    for (size_t j = 0; j < fresh; ++j) {
        ASSERT_EQ(quickmap_lookup_key2(m, v(j), &found), 0) << j;
        ASSERT_EQ(found, u(j)) << j;
    }
    object_free(m);
}

// Every allocation of a run of adds and lookups fails in turn (the pairs growing, the tables
// growing or being built): the call that meets it throws, and the map keeps every pair it held.
TEST_F(Quickmap, AnAddWithoutMemoryKeepsEveryPairHeld) {
    constexpr size_t count = 3000;
    std::vector<int> firsts(count), seconds(count);
    auto run = [&](vyr_quickmap* m, std::vector<size_t>& held) {
        for (size_t i = 0; i < count; ++i) {
            try {
                quickmap_add(m, &firsts[i], &seconds[i]);
                held.push_back(i);
                // A lookup places the pairs that wait, or reads the tables.
                quickmap_lookup_key1(m, &firsts[i], nullptr);
            } catch (const std::bad_alloc&) {
                // The pairs held are still found.
                if (!held.empty()) quickmap_lookup_key1(m, &firsts[held[0]], nullptr);
            }
        }
    };
    vyr_quickmap* m = quickmap_new();
    std::vector<size_t> held;
    held.reserve(count);
    vyr::faults::reset();
    run(m, held);
    const long allocations = vyr::faults::calls(vyr::faults::call::operator_new);
    vyr::faults::reset();
    object_free(m);
    ASSERT_GT(allocations, 5);
    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        m = quickmap_new();
        held.clear();
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::operator_new, n);
        run(m, held);
        vyr::faults::reset();
        ASSERT_EQ(quickmap_getsize(m), long(held.size()));
        for (size_t i : held) {
            void* v = nullptr;
            ASSERT_EQ(quickmap_lookup_key1(m, &firsts[i], &v), 0) << i;
            ASSERT_EQ(v, &seconds[i]);
            ASSERT_EQ(quickmap_lookup_key2(m, &seconds[i], &v), 0) << i;
            ASSERT_EQ(v, &firsts[i]);
        }
        object_free(m);
    }
}
