// hashtab through its C interface: two key spaces, replacement, and freeing of values.
#include "runtime.h"

#include <vyr/vyr.h>

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

// Checks the table against known answers, against a std::map after many random edits, and for
// which values it frees. Values are mostly addresses of plain variables, compared by pointer
// alone. The ownership test instead stores objects whose class free method raises this counter,
// which it resets before each step it measures.
int freed = 0;
void count_free(void*) {
    ++freed;
}

void* new_value() {
    // The class is made once, on the first call; count_free is its free method, so freeing a value
    // is seen in the counter.
    static vyr_class* c = class_new("containers_test_value", nullptr, VYR_METHOD(count_free),
                                    sizeof(vyr_object), nullptr, VYR_A_NOTHING);
    return object_alloc(c);
}

} // namespace

// Containers are objects: making and freeing them are host calls, which need a host bound.
class Hashtab : public testing::Test {
  protected:
    vyr::Host host;
};

TEST_F(Hashtab, SymbolAndIntegerKeysAreSeparateSpaces) {
    vyr_hashtab* t = hashtab_new(VYR_HASHTAB_DEFAULT_SLOTS);
    int a = 0, b = 0, c = 0;
    vyr_symbol* s = gensym("pitch");
    // An integer key with the same bits as the symbol pointer is another key.
    EXPECT_EQ(hashtab_store(t, s, &a), 0);
    EXPECT_EQ(hashtab_storelong(t, static_cast<vyr_long>(reinterpret_cast<intptr_t>(s)), &b), 0);
    // Zero is an ordinary integer key, whereas a null symbol is refused further down.
    EXPECT_EQ(hashtab_storelong(t, 0, &c), 0);
    void* v = nullptr;
    EXPECT_EQ(hashtab_lookup(t, s, &v), 0);
    EXPECT_EQ(v, &a);
    EXPECT_EQ(hashtab_lookuplong(t, static_cast<vyr_long>(reinterpret_cast<intptr_t>(s)), &v), 0);
    EXPECT_EQ(v, &b);
    EXPECT_EQ(hashtab_lookuplong(t, 0, &v), 0);
    EXPECT_EQ(v, &c);
    EXPECT_EQ(hashtab_getsize(t), 3);
    EXPECT_NE(hashtab_lookup(t, gensym("velocity"), &v), 0);
    // v still held &c from the lookup before, so a miss must clear it.
    EXPECT_EQ(v, nullptr);
    EXPECT_NE(hashtab_lookuplong(t, -7, &v), 0);
    EXPECT_EQ(hashtab_chucklong(t, 0), 0);
    EXPECT_NE(hashtab_chucklong(t, 0), 0);
    EXPECT_EQ(hashtab_chuckkey(t, s), 0);
    // Of the three entries, only the integer key made from the symbol's bits is left: removing the
    // symbol did not touch it.
    EXPECT_EQ(hashtab_getsize(t), 1);
    EXPECT_NE(hashtab_store(t, nullptr, &a), 0);
    object_free(t);
}

TEST_F(Hashtab, ManyKeysStoredAndRemovedMatchAMap) {
    vyr_hashtab* t = hashtab_new(0);
    std::map<vyr_long, void*> model;
    std::mt19937 rng(5);
    static int values[64];
    for (int step = 0; step < 40000; ++step) {
        // Keys run from -1500 to 1499, so negative keys and zero are covered, and 40000 steps
        // revisit the same keys many times.
        vyr_long key = static_cast<vyr_long>(rng() % 3000) - 1500;
        if (rng() % 3 == 0) {
            // Removal must succeed exactly when the model held the key, so removing absent keys is
            // tested too.
            EXPECT_EQ(hashtab_chucklong(t, key) == 0, model.erase(key) == 1);
        } else {
            void* value = &values[rng() % 64];
            hashtab_storelong(t, key, value);
            model[key] = value;
        }
    }
    EXPECT_EQ(hashtab_getsize(t), static_cast<long>(model.size()));
    // Sweeps the whole key range, not just the model's keys, to catch entries that should have
    // gone.
    for (vyr_long key = -1500; key < 1500; ++key) {
        void* v = nullptr;
        auto it = model.find(key);
        ASSERT_EQ(hashtab_lookuplong(t, key, &v) == 0, it != model.end()) << key;
        if (it != model.end()) {
            ASSERT_EQ(v, it->second);
        }
    }
    object_free(t);
}

TEST_F(Hashtab, FreesValuesOnlyWhenAskedAndNotWhenChucked) {
    for (long flags : {0L, long{VYR_HASHTAB_FREEVALUES}}) {
        bool frees = flags != 0;
        vyr_hashtab* t = hashtab_new(0);
        hashtab_flags(t, flags);
        void* kept = new_value();
        void* replaced = new_value();
        void* chucked = new_value();
        freed = 0;
        hashtab_storelong(t, 1, replaced);
        hashtab_storelong(t, 1, kept); // replaced leaves the table
        EXPECT_EQ(freed, frees ? 1 : 0);
        hashtab_store(t, gensym("x"), chucked);
        hashtab_chuckkey(t, gensym("x"));
        long visits = 0;
        hashtab_apply(
            t, [](void*, void* n) { ++*static_cast<long*>(n); }, &visits);
        // Only kept is still in the table: replaced was pushed out and chucked was removed.
        EXPECT_EQ(visits, 1);
        freed = 0;
        object_free(t);
        EXPECT_EQ(freed, frees ? 1 : 0);
        // Chucking hands the value back to the caller under either flag, so the test frees it.
        object_free(chucked);
        // With the flag set, the table has already freed these two, and freeing them again would
        // be a double free.
        if (!frees) {
            object_free(kept);
            object_free(replaced);
        }
    }
}
