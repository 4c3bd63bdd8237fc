// The ordered list behind linklist, checked step by step against a plain vector.
#include "containers/ordered_list.h"
#include "memory/fault_injection.h"

#include <gtest/gtest.h>
#include <vyr/object.h>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <vector>

using vyr::containers::OrderedList;

namespace {

struct Item {
    int key;
};

long key_before(void* a, void* b) {
    return static_cast<Item*>(a)->key < static_cast<Item*>(b)->key;
}

// Where a model's items come from: the list keeps items of the host's block pool in fewer bits
// than others, and one list may hold both kinds.
enum class Items { heap, pool, mixed };

struct Model {
    explicit Model(Items from = Items::heap) : from(from) {}
    ~Model() {
        for (void* b : blocks)
            sysmem_freeptr(b);
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    Items from;
    OrderedList list;
    std::vector<void*> v;
    std::vector<std::unique_ptr<Item>> pool;
    std::vector<void*> blocks; // of the host's block pool
    std::mt19937 rng{12345};

    Item* make(int key) {
        const unsigned kind = from == Items::heap ? 0 : from == Items::pool ? 1 : rng() % 3;
        Item* it = nullptr;
        if (kind == 0) {
            pool.push_back(std::make_unique<Item>());
            it = pool.back().get();
        } else {
            blocks.push_back(sysmem_newptr(32));
            // Kind 2: inside a pool block but not at its start.
            it = reinterpret_cast<Item*>(static_cast<char*>(blocks.back()) + (kind == 2 ? 8 : 0));
        }
        it->key = key;
        return it;
    }
    size_t pick() { return std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng); }
    int key() { return std::uniform_int_distribution<int>(0, 40)(rng); }

    void insert_sorted(Item* it) {
        auto at = std::upper_bound(v.begin(), v.end(), it,
                                   [](void* a, void* b) { return key_before(a, b) != 0; });
        size_t want = static_cast<size_t>(at - v.begin());
        v.insert(at, it);
        ASSERT_EQ(list.insert_sorted(it, key_before), want);
    }

    void check_around(size_t i) {
        ASSERT_EQ(list.at(i), v[i]);
        ASSERT_EQ(list.index_of(v[i]), i);
        size_t ni = 0;
        void* n = list.next(v[i], &ni);
        if (i + 1 < v.size()) {
            ASSERT_EQ(n, v[i + 1]);
            ASSERT_EQ(ni, i + 1);
        } else {
            ASSERT_EQ(n, nullptr);
            ASSERT_EQ(ni, OrderedList::npos);
        }
        void* p = list.prev(v[i], &ni);
        ASSERT_EQ(p, i > 0 ? v[i - 1] : nullptr);
    }

    void check_all() {
        ASSERT_TRUE(list.check());
        ASSERT_EQ(list.size(), v.size());
        std::vector<void*> seen;
        list.for_each([&](void* it) { seen.push_back(it); });
        ASSERT_EQ(seen, v);
        if (!v.empty()) {
            ASSERT_EQ(list.first(), v.front());
            ASSERT_EQ(list.last(), v.back());
        }
    }

    void step() {
        int op = std::uniform_int_distribution<int>(0, 99)(rng);
        bool grow = phase_grow;
        if (v.empty() || op < (grow ? 45 : 20)) {
            insert_sorted(make(key()));
        } else if (op < (grow ? 60 : 30)) {
            // Somewhere that keeps the list in order, so that sorted insertion stays defined.
            size_t i = std::uniform_int_distribution<size_t>(0, v.size())(rng);
            Item* it = make(i < v.size() ? static_cast<Item*>(v[i])->key
                                         : static_cast<Item*>(v.back())->key);
            v.insert(v.begin() + static_cast<long>(i), it);
            ASSERT_EQ(list.insert_at(it, i), i);
        } else if (op < (grow ? 70 : 60)) {
            size_t i = pick();
            ASSERT_TRUE(list.remove(v[i]));
            ASSERT_FALSE(list.contains(v[i]));
            v.erase(v.begin() + static_cast<long>(i));
        } else if (op < (grow ? 75 : 80)) {
            size_t i = pick();
            ASSERT_EQ(list.remove_at(i), v[i]);
            v.erase(v.begin() + static_cast<long>(i));
        } else if (op < 99) {
            check_around(pick());
        } else {
            // One item changes key, then the list is sorted again (what an edit of a time does).
            static_cast<Item*>(v[pick()])->key = key();
            std::stable_sort(v.begin(), v.end(),
                             [](void* a, void* b) { return key_before(a, b) != 0; });
            list.sort(key_before);
            for (int k = 0; k < 20; ++k)
                check_around(pick());
        }
    }
    bool phase_grow = true;
};

} // namespace

TEST(OrderedList, RandomEditsMatchAVectorModelWhereverItsItemsLie) {
    for (Items from : {Items::heap, Items::pool, Items::mixed}) {
        SCOPED_TRACE(static_cast<int>(from));
        Model m(from);
        // Grow past several levels of inner nodes, then shrink to nothing, checking as we go.
        for (int i = 0; i < 45000; ++i) {
            m.step();
            if (HasFatalFailure()) return;
            if (i % 5000 == 0) m.check_all();
        }
        m.phase_grow = false;
        while (!m.v.empty()) {
            m.step();
            if (HasFatalFailure()) return;
            if (m.v.size() % 997 == 0) m.check_all();
        }
        m.check_all();
        // Filled again after being emptied, and cleared with the items handed back in order.
        std::vector<void*> added;
        for (int i = 0; i < 3000; ++i) {
            added.push_back(m.make(i));
            m.list.append(added.back());
        }
        std::vector<void*> visited;
        m.list.clear(
            [](void* it, void* to) { static_cast<std::vector<void*>*>(to)->push_back(it); },
            &visited);
        ASSERT_EQ(visited, added);
        ASSERT_TRUE(m.list.check());
        ASSERT_EQ(m.list.size(), 0u);
    }
}

TEST(OrderedList, EqualKeysKeepTheirOrderOfInsertion) {
    std::vector<Item> items(2000);
    OrderedList list;
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].key = static_cast<int>(i % 7);
        list.insert_sorted(&items[i], key_before);
    }
    // Within each key, items appear in the order they were inserted.
    for (size_t i = 1; i < list.size(); ++i) {
        auto* a = static_cast<Item*>(list.at(i - 1));
        auto* b = static_cast<Item*>(list.at(i));
        ASSERT_TRUE(a->key < b->key || (a->key == b->key && a < b)) << i;
    }
}

TEST(OrderedList, SortIsStableWhetherFewOrManyItemsAreOutOfPlace) {
    std::mt19937 rng(7);
    for (size_t moved : {size_t{1}, size_t{3}, size_t{200}, size_t{5000}}) {
        std::vector<Item> items(20000);
        OrderedList list;
        std::vector<void*> v;
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].key = static_cast<int>(i / 10);
            list.append(&items[i]);
            v.push_back(&items[i]);
        }
        for (size_t k = 0; k < moved; ++k)
            items[rng() % items.size()].key = static_cast<int>(rng() % 2000);
        std::stable_sort(v.begin(), v.end(),
                         [](void* a, void* b) { return key_before(a, b) != 0; });
        list.sort(key_before);
        ASSERT_TRUE(list.check());
        std::vector<void*> seen;
        list.for_each([&](void* it) { seen.push_back(it); });
        ASSERT_EQ(seen, v) << moved << " items moved";
    }
}

TEST(OrderedList, RefusesNullAndDuplicateItems) {
    Item a{1};
    OrderedList list;
    EXPECT_EQ(list.append(nullptr), OrderedList::npos);
    EXPECT_EQ(list.append(&a), 0u);
    EXPECT_EQ(list.append(&a), OrderedList::npos);
    EXPECT_EQ(list.insert_sorted(&a, key_before), OrderedList::npos);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.next(&a, nullptr), nullptr);
    Item absent{2};
    size_t index = 0;
    EXPECT_EQ(list.next(&absent, &index), nullptr);
    EXPECT_EQ(index, OrderedList::npos);
    EXPECT_FALSE(list.remove(&absent));
}

TEST(OrderedList, BoundsCountItemsBeforeAndNotAfterAProbe) {
    std::vector<Item> items(3000);
    OrderedList list;
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].key = static_cast<int>(i / 3) * 2; // each even key three times
        list.append(&items[i]);
    }
    for (int k : {-1, 0, 1, 2, 999, 1998, 1999, 5000}) {
        Item probe{k};
        size_t lo = k <= 0 ? 0 : std::min<size_t>(3000, static_cast<size_t>((k + 1) / 2) * 3);
        size_t hi = k < 0 ? 0 : std::min<size_t>(3000, static_cast<size_t>(k / 2 + 1) * 3);
        EXPECT_EQ(list.lower_bound(&probe, key_before), lo) << k;
        EXPECT_EQ(list.upper_bound(&probe, key_before), hi) << k;
    }
}

TEST(OrderedList, ForEachStopsWhenTheListChangesUnderIt) {
    std::vector<Item> items(600);
    OrderedList list;
    for (auto& it : items)
        list.append(&it);
    size_t calls = 0;
    bool whole = list.for_each([&](void* it) {
        ++calls;
        if (calls == 10) list.remove(it);
    });
    EXPECT_FALSE(whole);
    EXPECT_EQ(calls, 10u);
    EXPECT_TRUE(list.check());
}

// A list filled by sorted insertion and read by index and by walking never needs to find an
// item by its pointer; items from many scattered blocks, offered in any order, must still be
// told apart from repeats, before and after the list learns where each item is.
TEST(OrderedList, ScatteredItemsStayUniqueWithOrWithoutTheirPlacesKnown) {
    std::mt19937 rng{777};
    std::vector<std::unique_ptr<Item[]>> blocks;
    std::vector<Item*> offered;
    for (int b = 0; b < 40; ++b) {
        blocks.push_back(std::make_unique<Item[]>(500));
        for (int i = 0; i < 500; ++i) {
            blocks.back()[i].key = std::uniform_int_distribution<int>(0, 1000)(rng);
            offered.push_back(&blocks.back()[i]);
        }
    }
    // Runs of a few blocks each in address order, the runs themselves shuffled and some reversed.
    for (size_t at = 0; at < offered.size(); at += 1700) {
        auto end = offered.begin() + static_cast<long>(std::min(offered.size(), at + 1700));
        if (at % 3400 == 0) std::reverse(offered.begin() + static_cast<long>(at), end);
    }
    std::shuffle(offered.begin() + 10000, offered.end(), rng);

    OrderedList list;
    std::vector<void*> v;
    for (Item* it : offered) {
        auto place = std::upper_bound(v.begin(), v.end(), it,
                                      [](void* a, void* b) { return key_before(a, b) != 0; });
        size_t want = static_cast<size_t>(place - v.begin());
        v.insert(place, it);
        ASSERT_EQ(list.insert_sorted(it, key_before), want);
    }
    ASSERT_TRUE(list.check());
    std::vector<void*> walked;
    for (void* it = list.at(0); it; it = list.next(it, nullptr))
        walked.push_back(it);
    ASSERT_EQ(walked, v);

    for (size_t k = 0; k < v.size(); k += 97) {
        EXPECT_EQ(list.append(v[k]), OrderedList::npos);
        EXPECT_EQ(list.insert_sorted(v[k], key_before), OrderedList::npos);
        EXPECT_EQ(list.insert_at(v[k], 0), OrderedList::npos);
        EXPECT_EQ(list.index_of(v[k]), k);
    }
    EXPECT_EQ(list.size(), v.size());
    ASSERT_TRUE(list.check());
    Item fresh{5};
    EXPECT_FALSE(list.contains(&fresh));
    EXPECT_NE(list.append(&fresh), OrderedList::npos);
    ASSERT_TRUE(list.check());
}

TEST(OrderedList, AListEmptiedAndFilledAgainRefusesRepeatsOfItsNewItems) {
    std::vector<Item> items(2000);
    OrderedList list;
    for (auto& it : items)
        ASSERT_NE(list.append(&it), OrderedList::npos);
    ASSERT_TRUE(list.check());
    size_t lean = list.bytes_used();
    EXPECT_EQ(list.index_of(&items[1500]), 1500u);
    EXPECT_GT(list.bytes_used(), lean + items.size() * sizeof(void*))
        << "items appended in address order are told new without a map of their places";
    list.take_all();
    for (size_t i = items.size(); i-- > 0;)
        ASSERT_EQ(list.insert_at(&items[i], 0), 0u);
    EXPECT_EQ(list.append(&items[7]), OrderedList::npos);
    EXPECT_EQ(list.insert_sorted(&items[1999], key_before), OrderedList::npos);
    EXPECT_EQ(list.index_of(&items[7]), 7u);
    EXPECT_TRUE(list.check());
}

// The map made ahead serves the lookups that would have made it; without memory the list stays
// as it was, and an emptied list refilled does without the map again.
TEST(OrderedList, AMapMadeAheadServesLookupsAndAFailedOneLeavesNothing) {
    std::vector<Item> items(2000);
    OrderedList list;
    for (auto& it : items)
        ASSERT_NE(list.append(&it), OrderedList::npos);
    const size_t lean = list.bytes_used();
    vyr::faults::reset();
    vyr::faults::fail_nth(vyr::faults::call::operator_new, 1);
    EXPECT_FALSE(list.prepare_lookups());
    vyr::faults::reset();
    EXPECT_EQ(list.bytes_used(), lean);
    ASSERT_TRUE(list.check());
    EXPECT_TRUE(list.prepare_lookups());
    const size_t mapped = list.bytes_used();
    EXPECT_GT(mapped, lean + items.size() * sizeof(void*));
    EXPECT_EQ(list.index_of(&items[1500]), 1500u);
    EXPECT_EQ(list.append(&items[7]), OrderedList::npos);
    EXPECT_TRUE(list.remove(&items[3]));
    EXPECT_EQ(list.index_of(&items[1500]), 1499u);
    EXPECT_EQ(list.bytes_used(), mapped) << "the lookups used the map made ahead";
    ASSERT_TRUE(list.check());
    list.take_all();
    for (auto& it : items)
        ASSERT_NE(list.append(&it), OrderedList::npos);
    EXPECT_LT(list.bytes_used(), mapped);
    EXPECT_TRUE(list.check());
}

// Blocks handed out in order, reused newest first, or from several pools at once: none of these
// needs the map to tell a new item from a repeat, and repeats are still refused.
TEST(OrderedList, ItemsInAddressRunsUpOrDownNeedNoMapAndRepeatsAreStillRefused) {
    struct Block {
        Item item;
        char rest[60]; // about the size of an event
    };
    std::vector<Block> blocks(24000);
    std::vector<Item*> up, down, pools;
    for (Block& b : blocks)
        up.push_back(&b.item);
    down.assign(up.rbegin(), up.rend());
    // Twelve pools of 2,000 blocks, taken from in turn; every other pool hands them out downwards.
    for (size_t k = 0; k < 2000; ++k)
        for (size_t p = 0; p < 12; ++p)
            pools.push_back(&blocks[p * 2000 + (p % 2 ? 1999 - k : k)].item);
    for (const auto* order : {&up, &down, &pools}) {
        OrderedList list;
        for (Item* it : *order)
            ASSERT_NE(list.append(it), OrderedList::npos);
        EXPECT_LT(list.bytes_used(), blocks.size() * 2 * sizeof(void*)) << "no map was built";
        ASSERT_TRUE(list.check());
        for (size_t k = 0; k < order->size(); k += 101)
            ASSERT_EQ(list.append((*order)[k]), OrderedList::npos);
        EXPECT_EQ(list.index_of((*order)[4321]), 4321u);
        EXPECT_EQ(list.size(), blocks.size());
        EXPECT_TRUE(list.check());
    }
}

// A list emptied by removals, never having needed the map, starts afresh like a cleared one.
TEST(OrderedList, AListEmptiedByRemovalsRefusesRepeatsOfItsNewItems) {
    std::vector<Item> items(3000);
    OrderedList list;
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(list.append(&items[i]), i);
    while (list.size() > 0)
        ASSERT_NE(list.remove_at(list.size() / 2), nullptr);
    ASSERT_TRUE(list.check());
    // Addresses inside the old range and past it, then repeats of each.
    ASSERT_EQ(list.append(&items[500]), 0u);
    ASSERT_TRUE(list.check());
    for (size_t i = 501; i < 3000; ++i)
        ASSERT_EQ(list.append(&items[i]), i - 500);
    ASSERT_TRUE(list.check());
    for (size_t i : {500u, 999u, 1000u, 2999u})
        EXPECT_EQ(list.append(&items[i]), OrderedList::npos) << i;
    EXPECT_EQ(list.append(&items[0]), 2500u);
    EXPECT_EQ(list.remove(&items[0]), true);
    // Emptied again after the map was built: the map empties with it.
    while (list.size() > 0)
        ASSERT_TRUE(list.remove(list.last()));
    ASSERT_TRUE(list.check());
    for (size_t i = 3000; i-- > 0;)
        ASSERT_EQ(list.insert_at(&items[i], 0), 0u);
    EXPECT_EQ(list.insert_sorted(&items[42], key_before), OrderedList::npos);
    EXPECT_EQ(list.index_of(&items[42]), 42u);
    EXPECT_TRUE(list.check());
}

// Appending a batch gives the list that one append per item gives, with the same refusals,
// whether the list was empty or not, knew its items' places or not, and wherever the
// batch's items lie in memory; and the list stays sound for the edits that follow.
TEST(OrderedList, AppendingManyAtOnceEndsAsAppendingOneByOne) {
    std::vector<Item> pool(80000);
    std::vector<void*> up;
    for (Item& it : pool)
        up.push_back(&it);
    auto run = [&](size_t from, size_t n) {
        return std::vector<void*>(up.begin() + static_cast<long>(from),
                                  up.begin() + static_cast<long>(from + n));
    };
    std::vector<void*> shuffled = run(0, 5000);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    std::vector<void*> down(up.rend() - 3000, up.rend());
    std::vector<void*> repeats = {up[0], nullptr, up[1], up[0], up[2], up[1], nullptr};
    std::vector<void*> held_again = run(100, 400); // half of them in the list before
    held_again.insert(held_again.end(), held_again.begin(), held_again.begin() + 50);
    struct Case {
        const char* what;
        size_t held; // items up[0..held) appended one by one first
        bool placed; // the list looks one up by pointer first, so it knows every place
        std::vector<void*> batch;
    };
    const std::vector<Case> cases = {
        {"nothing into nothing", 0, false, {}},
        {"nothing into a list", 300, true, {}},
        {"repeats and nulls", 0, false, repeats},
        {"repeats of items held", 3, true, repeats},
        {"items held, some of them twice", 300, false, held_again},
        {"the same, places known", 300, true, held_again},
        {"leaves and then inner nodes filled", 300, false, run(300, 70000)},
        {"after a full leaf", 256, false, run(256, 1000)},
        {"addresses going down", 0, false, down},
        {"scattered addresses", 200, false, shuffled},
        {"scattered, places known", 200, true, shuffled},
    };
    for (const Case& c : cases) {
        OrderedList bulk, one;
        for (size_t i = 0; i < c.held; ++i) {
            bulk.append(up[i]);
            one.append(up[i]);
        }
        if (c.placed && c.held) {
            ASSERT_EQ(bulk.index_of(up[c.held - 1]), c.held - 1);
        }
        size_t appended = 0;
        for (void* it : c.batch)
            appended += one.append(it) != OrderedList::npos;
        ASSERT_EQ(bulk.append_many(c.batch), appended) << c.what;
        ASSERT_TRUE(bulk.check()) << c.what;
        std::vector<void*> got, want;
        bulk.for_each([&](void* it) { got.push_back(it); });
        one.for_each([&](void* it) { want.push_back(it); });
        ASSERT_EQ(got, want) << c.what;
        if (!want.empty()) {
            size_t mid = want.size() / 2;
            EXPECT_EQ(bulk.at(mid), want[mid]) << c.what;
            EXPECT_EQ(bulk.index_of(want[mid]), mid) << c.what;
            EXPECT_EQ(bulk.last(), want.back()) << c.what;
            EXPECT_EQ(bulk.append(want[mid]), OrderedList::npos) << c.what;
            EXPECT_TRUE(bulk.remove(want[mid])) << c.what;
            EXPECT_EQ(bulk.remove_at(0), want[0]) << c.what;
        }
        EXPECT_EQ(bulk.insert_at(&pool.back(), 1), std::min<size_t>(1, bulk.size())) << c.what;
        EXPECT_TRUE(bulk.check()) << c.what;
    }
}

// Every allocation of a run of insertions fails in turn (leaf splits, new leaves at the end,
// inner nodes splitting up to a new root, the item map growing): the insertion that meets it
// throws and leaves the list as it was, and the list goes on taking items.
TEST(OrderedList, AnInsertionWithoutMemoryLeavesTheListAsItWas) {
    constexpr size_t count = 24000;
    std::vector<Item> pool(count);
    std::mt19937 rng(7);
    for (Item& it : pool)
        it.key = int(rng() % 5000);
    // Random places split leaves and inner nodes; items after the last key go at the end.
    auto fill = [&](OrderedList& list, std::vector<void*>& taken) {
        for (size_t i = 0; i < count; ++i) {
            Item* it = &pool[i];
            if (i % 3 == 0) it->key = 5000 + int(i);
            try {
                list.insert_sorted(it, key_before);
                taken.push_back(it);
            } catch (const std::bad_alloc&) {
            }
        }
    };
    long allocations = 0;
    {
        OrderedList list;
        std::vector<void*> taken;
        taken.reserve(count);
        vyr::faults::reset();
        fill(list, taken);
        allocations = vyr::faults::calls(vyr::faults::call::operator_new);
        vyr::faults::reset();
    }
    ASSERT_GT(allocations, 100);
    for (long n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        OrderedList list;
        std::vector<void*> taken;
        taken.reserve(count);
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::operator_new, n);
        fill(list, taken);
        vyr::faults::reset();
        ASSERT_TRUE(list.check());
        // What was taken, in key order, equal keys in the order they came.
        std::stable_sort(taken.begin(), taken.end(),
                         [](void* a, void* b) { return key_before(a, b) != 0; });
        std::vector<void*> got;
        list.for_each([&](void* it) { got.push_back(it); });
        ASSERT_EQ(got, taken);
        ASSERT_GE(taken.size(), count - 1);
    }
}

TEST(OrderedList, AnAppendOfManyThatRunsOutOfMemoryKeepsWhatItAppendedInOrder) {
    // Items outside the block pool need room in the list's own table as well as in leaves;
    // the n-th allocation of the call fails, for every n it makes.
    std::vector<Item> items(3000);
    std::vector<void*> held, batch;
    for (size_t i = 0; i < items.size(); ++i)
        (i < 300 ? held : batch).push_back(&items[i]);
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        OrderedList list;
        list.append_many(held);
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::operator_new, n);
        bool failed = false;
        try {
            list.append_many(batch);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        vyr::faults::reset();
        ASSERT_TRUE(list.check());
        std::vector<void*> want = held;
        want.insert(want.end(), batch.begin(), batch.begin() + long(list.size() - held.size()));
        std::vector<void*> seen;
        list.for_each([&](void* it) { seen.push_back(it); });
        ASSERT_EQ(seen, want);
        // It goes on working: the rest comes in behind.
        list.append_many(batch);
        ASSERT_TRUE(list.check());
        ASSERT_EQ(list.size(), items.size());
        ASSERT_EQ(list.at(items.size() - 1), batch.back());
        if (!failed) break;
    }
}
