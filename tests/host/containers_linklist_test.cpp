// linklist through its C interface: order, stability, neighbours, and who frees the items.
#include "runtime.h"

#include <vyr/vyr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

// Checks the list by making the same edits to a std::vector and comparing results, and by small
// fixed cases for ties, refusals and ownership. Events are ordered by time through earlier, and
// the list stores pointers to them, so tests compare addresses rather than contents. Lists of
// events on the stack or in C++ containers are set not to free their items; only the ownership
// test uses events from object_alloc, whose class counts each free.
struct Event {
    vyr_object ob;
    long time;
};

// Strictly less, so equal times give 0 both ways round. Sorted insertion and sorting then treat
// them as ties and keep their order.
long earlier(void* a, void* b) {
    return static_cast<Event*>(a)->time < static_cast<Event*>(b)->time;
}

int freed = 0;
void count_free(void*) {
    ++freed;
}

vyr_class* event_class() {
    static vyr_class* c = class_new("containers_test_event", nullptr, VYR_METHOD(count_free),
                                    sizeof(Event), nullptr, VYR_A_NOTHING);
    return c;
}

Event* new_event(long time) {
    auto* e = static_cast<Event*>(object_alloc(event_class()));
    e->time = time;
    return e;
}

// Frees the list on leaving the test, including when a failed ASSERT returns early.
struct ListHolder {
    vyr_linklist* list = linklist_new();
    ~ListHolder() { object_free(list); }
};

} // namespace

// Containers are objects: making and freeing them are host calls, which need a host bound.
class Linklist : public testing::Test {
  protected:
    vyr::Host host;
};

TEST_F(Linklist, RandomEditsMatchAVectorModel) {
    ListHolder h;
    vyr_linklist* l = h.list;
    linklist_flags(l, VYR_LINKLIST_DONTFREE);
    // Each event has its own allocation, so its address holds while the pool grows. Removed events
    // stay in the pool, so no later event can reuse an address.
    std::vector<std::unique_ptr<Event>> pool;
    std::vector<void*> v;
    std::mt19937 rng(99);
    auto make = [&](long t) {
        pool.push_back(std::make_unique<Event>(Event{{}, t}));
        return pool.back().get();
    };
    auto pick = [&] { return static_cast<long>(rng() % v.size()); };
    auto by_time = [](void* a, void* b) { return earlier(a, b) != 0; };
    for (int step = 0; step < 30000; ++step) {
        unsigned op = rng() % 100;
        if (v.empty() || op < 40) {
            Event* e = make(static_cast<long>(rng() % 50));
            // upper_bound places the new event after those with the same time, the place the list
            // must choose as well. For times 10, 20, 20, 30, a new 20 goes to index 3.
            auto at = std::upper_bound(v.begin(), v.end(), e, by_time);
            // Taken before the insert, which may invalidate the iterator.
            long want = at - v.begin();
            v.insert(at, e);
            ASSERT_EQ(linklist_insert_sorted(l, e, earlier), want);
        } else if (op < 50) {
            long i = static_cast<long>(rng() % (v.size() + 1));
            // The event copies the time of the one it is put in front of, or of the last one at
            // the end. This keeps the list sorted, which sorted insertion and the lower bound rely
            // on.
            Event* e = make(i < static_cast<long>(v.size()) ? static_cast<Event*>(v[i])->time
                                                            : static_cast<Event*>(v.back())->time);
            v.insert(v.begin() + i, e);
            ASSERT_EQ(linklist_insertindex(l, e, i), i);
        } else if (op < 62) {
            long i = pick();
            ASSERT_EQ(linklist_chuckobject(l, v[i]), 0);
            // The second removal finds nothing and must say so; the model still holds the pointer
            // until the next line.
            ASSERT_EQ(linklist_chuckobject(l, v[i]), -1);
            v.erase(v.begin() + i);
        } else if (op < 70) {
            long i = pick();
            ASSERT_EQ(linklist_chuckindex(l, i), v[i]);
            v.erase(v.begin() + i);
        } else if (op < 98) {
            long i = pick();
            ASSERT_EQ(linklist_getindex(l, i), v[i]);
            ASSERT_EQ(linklist_objptr2index(l, v[i]), i);
            void* n = nullptr;
            // At the last item there is no next one, so the index is -1 and the item null.
            ASSERT_EQ(linklist_next(l, v[i], &n), i + 1 < static_cast<long>(v.size()) ? i + 1 : -1);
            ASSERT_EQ(n, i + 1 < static_cast<long>(v.size()) ? v[i + 1] : nullptr);
            void* p = nullptr;
            // For the first item i - 1 is -1, which is also the answer for no previous item, so no
            // special case is needed.
            ASSERT_EQ(linklist_prev(l, v[i], &p), i - 1);
            ASSERT_EQ(p, i > 0 ? v[i - 1] : nullptr);
            // Probe times run from -1 to 50 while events hold 0 to 49, so bounds at the very start
            // and the very end both occur.
            Event probe{{}, static_cast<long>(rng() % 52) - 1};
            ASSERT_EQ(linklist_lowerbound(l, &probe, earlier),
                      std::lower_bound(v.begin(), v.end(), &probe, by_time) - v.begin());
        } else {
            // A time changes, then the list is sorted again.
            static_cast<Event*>(v[pick()])->time = static_cast<long>(rng() % 50);
            // The sort must be stable here, or events with equal times could differ in order from
            // the list's.
            std::stable_sort(v.begin(), v.end(), by_time);
            linklist_sort(l, earlier);
        }
        ASSERT_EQ(linklist_getsize(l), static_cast<long>(v.size()));
    }
    std::vector<void*> seen;
    linklist_apply(
        l, [](void* item, void* arg) { static_cast<std::vector<void*>*>(arg)->push_back(item); },
        &seen);
    EXPECT_EQ(seen, v);
    void* last = nullptr;
    EXPECT_EQ(linklist_last(l, &last), static_cast<long>(v.size()) - 1);
    EXPECT_EQ(last, v.back());
}

TEST_F(Linklist, EqualTimesKeepTheirOrderThroughInsertionAndSort) {
    ListHolder h;
    linklist_flags(h.list, VYR_LINKLIST_DONTFREE);
    Event a{{}, 100}, b{{}, 100}, c{{}, 50}, d{{}, 100};
    // Inserted as 100, 100, 50, 100: c goes to the front, and the others follow in the order they
    // came.
    for (Event* e : {&a, &b, &c, &d})
        linklist_insert_sorted(h.list, e, earlier);
    auto order = [&] {
        std::vector<void*> v;
        for (long i = 0; i < linklist_getsize(h.list); ++i)
            v.push_back(linklist_getindex(h.list, i));
        return v;
    };
    EXPECT_EQ(order(), (std::vector<void*>{&c, &a, &b, &d}));
    // c moves to the same time as the others: it stood first, so it stays first among them.
    c.time = 100;
    linklist_sort(h.list, earlier);
    EXPECT_EQ(order(), (std::vector<void*>{&c, &a, &b, &d}));
    // Only a moves, to the end; b and d keep their order.
    a.time = 200;
    linklist_sort(h.list, earlier);
    EXPECT_EQ(order(), (std::vector<void*>{&c, &b, &d, &a}));
}

TEST_F(Linklist, FreesItemsUnlessItsOwnerDoes) {
    struct Case {
        long flags;
        int freed_by_delete, freed_by_clear, freed_by_free;
    };
    // With flags 0, the delete frees one event. The clear then frees two, the untouched third
    // event and the first one appended again, and freeing the list frees the one event added after
    // that.
    for (Case k : {Case{0, 1, 2, 1}, Case{VYR_LINKLIST_DONTFREE, 0, 0, 0}}) {
        std::vector<Event*> events;
        for (int i = 0; i < 6; ++i)
            events.push_back(new_event(i));
        vyr_linklist* l = linklist_new();
        linklist_flags(l, k.flags);
        for (int i = 0; i < 3; ++i)
            linklist_append(l, events[i]);
        freed = 0;
        EXPECT_EQ(linklist_chuckobject(l, events[0]), 0); // removal alone never frees
        EXPECT_EQ(linklist_deleteobject(l, events[1]), 0);
        EXPECT_EQ(freed, k.freed_by_delete) << k.flags;
        // The removed event is still alive and can go back in, since removal left it with the
        // caller.
        linklist_append(l, events[0]);
        freed = 0;
        linklist_clear(l);
        EXPECT_EQ(freed, k.freed_by_clear) << k.flags;
        EXPECT_EQ(linklist_getsize(l), 0);
        linklist_append(l, events[3]);
        freed = 0;
        object_free(l);
        EXPECT_EQ(freed, k.freed_by_free) << k.flags;
        // A list that does not free leaves all six events to the test. Otherwise the list has
        // freed the first four, and only the two that never entered it remain.
        if (k.flags == VYR_LINKLIST_DONTFREE)
            for (Event* e : events)
                object_free(e);
        else
            for (int i : {4, 5})
                object_free(events[i]);
    }
}

TEST_F(Linklist, RefusesWhatItCannotHold) {
    ListHolder h;
    linklist_flags(h.list, VYR_LINKLIST_DONTFREE);
    Event a{{}, 1};
    EXPECT_EQ(linklist_append(h.list, nullptr), -1);
    EXPECT_EQ(linklist_append(h.list, &a), 0);
    EXPECT_EQ(linklist_append(h.list, &a), -1);
    EXPECT_EQ(linklist_insert_sorted(h.list, &a, earlier), -1);
    EXPECT_EQ(linklist_insertindex(h.list, &a, -1), -1);
    EXPECT_EQ(linklist_getindex(h.list, 1), nullptr);
    EXPECT_EQ(linklist_getindex(h.list, -1), nullptr);
    EXPECT_EQ(linklist_chuckindex(h.list, 5), nullptr);
    // Starts out non-null, so the check below shows that the call cleared it.
    void* n = &a;
    EXPECT_EQ(linklist_next(h.list, &a, &n), -1);
    EXPECT_EQ(n, nullptr);
    Event b{{}, 2};
    EXPECT_EQ(linklist_insertindex(h.list, &b, 99), 1); // past the end appends
    EXPECT_EQ(linklist_deleteobject(h.list, nullptr), -1);
    EXPECT_EQ(linklist_getsize(nullptr), 0);
}

TEST_F(Linklist, AppendingManyCountsWhatItAppendedAndRefusesTheRest) {
    ListHolder h;
    linklist_flags(h.list, VYR_LINKLIST_DONTFREE);
    Event a{{}, 1}, b{{}, 2}, c{{}, 3};
    void* batch[] = {&a, nullptr, &b, &a, &c};
    // The null and the second &a are skipped, leaving a, b and c. The same batch then adds
    // nothing, because all its items are held.
    EXPECT_EQ(linklist_append_many(h.list, batch, 5), 3);
    EXPECT_EQ(linklist_append_many(h.list, batch, 5), 0);
    EXPECT_EQ(linklist_append_many(h.list, batch, 0), 0);
    // A negative count is treated like an empty batch, and a null batch or a null list also
    // appends nothing.
    EXPECT_EQ(linklist_append_many(h.list, batch, -4), 0);
    EXPECT_EQ(linklist_append_many(h.list, nullptr, 5), 0);
    EXPECT_EQ(linklist_append_many(nullptr, batch, 5), 0);
    ASSERT_EQ(linklist_getsize(h.list), 3);
    EXPECT_EQ(linklist_getindex(h.list, 0), &a);
    EXPECT_EQ(linklist_getindex(h.list, 1), &b);
    EXPECT_EQ(linklist_getindex(h.list, 2), &c);
    void* last = nullptr;
    EXPECT_EQ(linklist_last(h.list, &last), 2);
    EXPECT_EQ(last, &c);
}

TEST_F(Linklist, ItemsAppendedAsNewInNoOrderOfAddressesAreStillKnownToBeThere) {
    // Taken in turns from 16 stretches of one array, as the hanging notes of one pitch come
    // from the tracks of a file: the addresses go back and forth. No lookup is made while they
    // go in, yet the list must know them afterwards, or it would take one of them twice.
    ListHolder h;
    linklist_flags(h.list, VYR_LINKLIST_DONTFREE);
    // Sized once, so the addresses stored in order stay valid.
    std::vector<Event> events(4096);
    std::vector<Event*> order;
    for (size_t turn = 0; turn < 256; ++turn)
        for (size_t stretch = 0; stretch < 16; ++stretch)
            order.push_back(&events[stretch * 256 + turn]);
    for (size_t k = 0; k < order.size(); ++k)
        ASSERT_EQ(linklist_append_new(h.list, order[k]), long(k));
    EXPECT_EQ(linklist_append_new(h.list, nullptr), -1);
    for (Event* e : order)
        EXPECT_EQ(linklist_append(h.list, e), -1) << "taken twice";
    ASSERT_EQ(linklist_getsize(h.list), 4096);
    // A step of 97 samples places all along the list without checking each one.
    for (size_t k = 0; k < order.size(); k += 97)
        EXPECT_EQ(linklist_objptr2index(h.list, order[k]), long(k));
    EXPECT_EQ(linklist_chuckobject(h.list, order[5]), 0);
    // The removal closes the gap, so the item that was at index 6 is now at 5.
    EXPECT_EQ(linklist_getindex(h.list, 5), order[6]);
}
