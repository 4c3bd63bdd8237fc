// quickmap through its C interface: both directions, replacement, dropping.
#include <vyr/vyr.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

TEST(Quickmap, FindsEachPairFromBothSidesAndReplacesEitherSide) {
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

TEST(Quickmap, ManyPairsAddedAndDroppedMatchTwoMaps) {
    vyr_quickmap* m = quickmap_new();
    static char keys[4000];
    std::map<void*, void*> forward, backward;
    std::mt19937 rng(3);
    for (int step = 0; step < 60000; ++step) {
        void* k1 = &keys[rng() % 2000];
        void* k2 = &keys[2000 + rng() % 2000];
        // Either way, the pairs holding k1 first or k2 second go.
        auto forget = [&] {
            if (auto f = forward.find(k1); f != forward.end()) {
                backward.erase(f->second);
                forward.erase(f);
            }
            if (auto b = backward.find(k2); b != backward.end()) {
                forward.erase(b->second);
                backward.erase(b);
            }
        };
        forget();
        if (rng() % 3 == 0) {
            quickmap_drop(m, k1, k2);
        } else {
            quickmap_add(m, k1, k2);
            forward[k1] = k2;
            backward[k2] = k1;
        }
    }
    ASSERT_EQ(quickmap_getsize(m), static_cast<long>(forward.size()));
    for (int i = 0; i < 2000; ++i) {
        void* v = nullptr;
        auto f = forward.find(&keys[i]);
        ASSERT_EQ(quickmap_lookup_key1(m, &keys[i], &v) == 0, f != forward.end());
        if (f != forward.end()) {
            ASSERT_EQ(v, f->second);
        }
        auto b = backward.find(&keys[2000 + i]);
        ASSERT_EQ(quickmap_lookup_key2(m, &keys[2000 + i], &v) == 0, b != backward.end());
        if (b != backward.end()) {
            ASSERT_EQ(v, b->second);
        }
    }
    object_free(m);
}
