// Edits through the shared list: the value rule, the time order, and what is announced.
#include <algorithm>
#include <random>

#include "eventlist_fixture.h"

namespace {

// Edits events through the shared list and checks three things after each edit: the stored values,
// the time order, and the "event.modify" notes gathered in modifies. modify_value() changes one
// value and announces it once, while modify() replaces all eight and announces each. An edit that
// fails, or that arrives while another is being announced, changes and announces nothing.
TEST_F(EventListTest, PitchKeepsItsFractionWhileTheAnnouncementCarriesItTruncated) {
    void* id = add(note(0, 62, 100));
    ASSERT_EQ(modify_value(id, EV_PITCH, 60.5), 0);
    EXPECT_EQ(copy(id).v[EV_PITCH], 60.5);
    ASSERT_EQ(modifies.size(), 1u);
    EXPECT_EQ(modifies[0].event_id, id);
    EXPECT_EQ(modifies[0].index, EV_PITCH);
    EXPECT_EQ(modifies[0].value, 60);
    // Pitches are compared by their whole part: 60.9 finds the event stored as 60.5, since both
    // cut to 60.
    EXPECT_EQ(find(0, 60.9), id);
    h.send(&list->ob, "truncate");
    EXPECT_EQ(copy(id).v[EV_PITCH], 60);
    EXPECT_EQ(find(0, 60.9), id);
}

TEST_F(EventListTest, OtherValuesAreStoredAndAnnouncedTruncatedTowardZero) {
    void* id = add(note(0, 60, 100));
    struct {
        long index;
        double value;
        int32_t stored;
    } cases[] = {{EV_DUR, 250.7, 250}, {EV_VEL, -3.9, -3}, {EV_X2, 1e12, INT32_MAX}};
    // Truncation goes toward zero, so -3.9 gives -3 and not -4, and 1e12, too large for 32 bits,
    // stops at INT32_MAX.
    for (const auto& c : cases) {
        modifies.clear();
        ASSERT_EQ(modify_value(id, c.index, c.value), 0);
        EXPECT_EQ(copy(id).v[c.index], c.stored) << c.index;
        ASSERT_EQ(modifies.size(), 1u);
        EXPECT_EQ(modifies[0].value, c.stored);
    }
}

TEST_F(EventListTest, ATimeEditMovesTheEventInTimeOrderAtOnce) {
    void* early = add(note(100, 60, 100));
    void* late = add(note(900, 61, 100));
    // The time is cut to 50, which puts the event ahead of the one at 100 without any separate
    // sort call.
    ASSERT_EQ(modify_value(late, EV_TIME, 50.8), 0);
    EXPECT_EQ(id_of(at(0)), late);
    EXPECT_EQ(copy(late).v[EV_TIME], 50);
    EXPECT_EQ(order(), (std::vector<void*>{late, early}));
}

// A time edit leaves the events in the order a stable re-sort of the whole list gives.
TEST_F(EventListTest, TimeEditsOrderEventsAsAStableSortWould) {
    struct shadow {
        void* id;
        double time;
    };
    std::vector<shadow> model;
    for (int i = 0; i < 12; ++i) {
        // Twelve events share four times, three on each, so ties are there from the start.
        double t = (i % 4) * 100;
        model.push_back({add(note(t, 60 + i, 50)), t});
    }
    std::stable_sort(model.begin(), model.end(),
                     [](const shadow& a, const shadow& b) { return a.time < b.time; });
    // The fixed seed repeats the same 300 edits on every run, so a failing step can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 300; ++step) {
        // A reference into the model, good only until the sort below moves the elements; the edit
        // has to use it before that.
        shadow& moved = model[random() % model.size()];
        moved.time = (random() % 5) * 100;
        ASSERT_EQ(modify_value(moved.id, EV_TIME, moved.time), 0);
        // Ties keep their previous order: an event moved back to a shared time lands behind those
        // already there, and one moved forward lands ahead of them.
        std::stable_sort(model.begin(), model.end(),
                         [](const shadow& a, const shadow& b) { return a.time < b.time; });
        std::vector<void*> expected;
        for (const shadow& s : model)
            expected.push_back(s.id);
        ASSERT_EQ(order(), expected) << "step " << step;
    }
}

TEST_F(EventListTest, ModifyEventAnnouncesEightChangesTimeFirst) {
    void* id = add(note(0, 60, 100));
    void* other = add(note(500, 61, 100));
    long size_seen_at_first = -1;
    void* first_seen = nullptr;
    // Runs inside the announcement, so it sees the list as a listener would in the middle of the
    // edit.
    also = [&](const harness::heard& n) {
        if (n.message == "event.modify" && modifies.size() == 1) {
            size_seen_at_first = size();
            first_seen = id_of(at(0));
        }
    };
    ASSERT_EQ(modify(id, note(800.5, 72.25, 300.9, 80, 2, 3, 4, 5)), 0);
    ASSERT_EQ(modifies.size(), 8u);
    for (int i = 0; i < EV_COUNT; ++i) {
        EXPECT_EQ(modifies[i].index, i);
        EXPECT_EQ(modifies[i].event_id, id);
    }
    // The edited event went from 0 to 800, so the one at 500 now leads.
    EXPECT_EQ(first_seen, other); // already re-sorted when time was announced
    EXPECT_EQ(size_seen_at_first, 2);
    EXPECT_EQ(modifies[1].value, 72);
    image now = copy(id);
    EXPECT_EQ(now.v[EV_TIME], 800);
    EXPECT_EQ(now.v[EV_PITCH], 72.25);
    EXPECT_EQ(now.v[EV_DUR], 300);
}

TEST_F(EventListTest, EditsOfUnknownIdsFailAndTheListStaysUsable) {
    void* id = add(note(0, 60, 100));
    void* gone = add(note(10, 61, 100));
    remove(gone);
    // Drops what the removal announced, so that the check for silence below covers only the failed
    // edits.
    heard->clear();
    // Its address serves as an id the list never gave out, beside one that was valid until its
    // removal.
    int never = 0;
    EXPECT_EQ(modify_value(&never, EV_VEL, 1), -1);
    EXPECT_EQ(modify_value(gone, EV_VEL, 1), -1);
    EXPECT_EQ(modify(gone, note(1, 2, 3)), -1);
    EXPECT_EQ(copy_result(gone), -1);
    EXPECT_TRUE(heard->notes.empty());
    EXPECT_EQ(modify_value(id, EV_VEL, 1), 0);
    EXPECT_EQ(copy(id).v[EV_VEL], 1);
    // Failed edits must release the busy mark as well, or later edits would be taken for nested
    // ones and ignored.
    EXPECT_EQ(list->busy, 0);
}

TEST_F(EventListTest, AnIndexOutsideTheEightValuesOrAValueThatIsNoNumberChangesNothing) {
    void* id = add(note(0, 60, 100));
    image before = copy(id);
    EXPECT_EQ(modify_value(id, -1, 5), -1);
    EXPECT_EQ(modify_value(id, EV_COUNT, 5), -1);
    EXPECT_EQ(modify_value(id, EV_PITCH, std::nan("")), -1);
    EXPECT_EQ(modify_value(id, EV_TIME, INFINITY), -1);
    EXPECT_TRUE(modifies.empty());
    image after = copy(id);
    EXPECT_TRUE(std::equal(before.v, before.v + EV_COUNT, after.v));
    EXPECT_EQ(list->busy, 0);
}

TEST_F(EventListTest, EditsArrivingDuringAnEditAreIgnored) {
    void* id = add(note(0, 60, 100));
    // Both start at 99, so a hook that never ran would leave that number behind.
    long nested_value = 99, nested_event = 99;
    bool once = false;
    also = [&](const harness::heard& n) {
        if (n.message != "event.modify" || once) return;
        // Set before the nested edits, so that the hook could not call itself again if one of them
        // did announce.
        once = true;
        nested_value = modify_value(id, EV_VEL, 1);
        nested_event = modify(id, note(9, 9, 9, 9, 9, 9, 9, 9));
    };
    ASSERT_EQ(modify_value(id, EV_PITCH, 64), EVENT_LIST_DONE);
    EXPECT_EQ(nested_value, EVENT_LIST_IGNORED);
    EXPECT_EQ(nested_event, EVENT_LIST_IGNORED);
    // Only the outer pitch edit was announced; the velocity of 100 below shows that neither nested
    // edit was stored or put off until later.
    EXPECT_EQ(modifies.size(), 1u);
    image now = copy(id);
    EXPECT_EQ(now.v[EV_PITCH], 64);
    EXPECT_EQ(now.v[EV_VEL], 100);
}

} // namespace
