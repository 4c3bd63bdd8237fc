// The slab pool's sets of slab numbers: the lowest and highest member must stay right across
// the whole range, also where members lie in different summary words and the set empties.
#include "memory/slab_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

namespace {

constexpr size_t kBits = size_t(1) << 18;
using Set = vyr::memory::SlabSet<kBits>;

} // namespace

TEST(SlabSet, LowestAndHighestMatchAnOrderedSetThroughRandomEdits) {
    auto set = std::make_unique<Set>();
    std::set<uint32_t> model;
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step) {
        // Mostly near a few places, sometimes anywhere, so words and summary words fill and
        // empty again.
        const uint32_t base = uint32_t(random() % 4) * 70000;
        const uint32_t i = random() % 4 ? base + random() % 300 : uint32_t(random() % kBits);
        if (random() % 2) {
            set->insert(i);
            model.insert(i);
        } else {
            set->erase(i);
            model.erase(i);
        }
        ASSERT_EQ(set->contains(i), model.count(i) == 1);
        ASSERT_EQ(set->lowest(), model.empty() ? Set::none : *model.begin()) << step;
        ASSERT_EQ(set->highest(), model.empty() ? Set::none : *model.rbegin()) << step;
    }
    for (uint32_t i : model)
        set->erase(i);
    EXPECT_EQ(set->lowest(), Set::none);
    EXPECT_EQ(set->highest(), Set::none);
    set->insert(kBits - 1);
    set->insert(0);
    EXPECT_EQ(set->lowest(), 0u);
    EXPECT_EQ(set->highest(), kBits - 1);
}
