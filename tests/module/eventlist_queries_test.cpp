// Questions to the shared list: copies, positions, the sequence's end, finding events.
#include <cmath>
#include <random>

#include "eventlist_fixture.h"

namespace {

// A position equal to the size gives null, and that null is what ends the fixture's order() loop.
// ~0ul is the largest unsigned long, which would become -1 if a conversion to a signed position
// slipped in.
TEST_F(EventListTest, PositionsAndIdsTranslateBothWays) {
    void* late = add(note(300, 60, 100));
    void* early = add(note(100, 61, 100));
    EXPECT_EQ(size(), 2);
    EXPECT_EQ(id_of(at(0)), early);
    EXPECT_EQ(id_of(at(1)), late);
    EXPECT_EQ(at(2), nullptr);
    EXPECT_EQ(at(~0ul), nullptr);
    // This record sits on the stack and was never put in the list, so looking up its id has to
    // come back empty.
    list_event foreign{};
    EXPECT_EQ(id_of(&foreign), nullptr);
    EXPECT_EQ(id_of(nullptr), nullptr);
    EXPECT_TRUE(heard->count("event.modify") == 0 && heard->count("event.remove") == 0);
}

TEST_F(EventListTest, DurationIsTheEndOfTheEventThatStartsLast) {
    // The fixture presets its variable to -12345, so a 0 here shows that an empty list does write
    // a result.
    EXPECT_EQ(duration(), 0);
    add(note(0, 60, 5000));
    add(note(1000, 62, 200));
    EXPECT_EQ(duration(), 1200); // not 5000, the latest end
    // A hanging note carries the duration -1, which is added as it stands: 2000 - 1 = 1999.
    add(note(2000, 64, hanging_duration));
    EXPECT_EQ(duration(), 1999);
}

// The note covers 1000 up to, but not including, 1500. Pitches are compared after truncation, so
// 60.99 matches 60 while 61 does not.
TEST_F(EventListTest, FindMatchesFromTheStartUpToButNotAtTheEnd) {
    void* id = add(note(1000, 60, 500));
    EXPECT_EQ(find(1000, 60), id);
    EXPECT_EQ(find(1499.9, 60.99), id);
    EXPECT_EQ(find(1500, 60), nullptr);
    EXPECT_EQ(find(999.9, 60), nullptr);
    EXPECT_EQ(find(1200, 61), nullptr);
}

// Both notes sound at 1000, covering 0 to 2000 and 500 to 2500. The earlier start decides.
TEST_F(EventListTest, FindGivesTheFirstMatchInTimeOrder) {
    void* first = add(note(0, 60, 2000));
    add(note(500, 60, 2000));
    EXPECT_EQ(find(1000, 60), first);
}

// With start and end both 1000, an event qualifies if it starts at or before 1000 and ends after
// it. The note at 400 lasts until 1100 and is in; the one at 900 ends at 1000 and is out. Results
// come in time order, not in the order of adding.
TEST_F(EventListTest, RegionAtOneInstantCollectsWhatSoundsAcrossIt) {
    void* starts_there = add(note(1000, 60, 100));
    void* still_sounding = add(note(400, 62, 700));
    add(note(900, 61, 100));  // ends exactly at 1000
    add(note(1001, 60, 100)); // starts after
    void* long_ago = add(note(0, 64, 100000));
    EXPECT_EQ(region(1000, 1000, 0, 127),
              (std::vector<void*>{long_ago, still_sounding, starts_there}));
}

TEST_F(EventListTest, RegionPitchRangeIncludesBothTruncatedEnds) {
    void* low = add(note(0, 60.8, 100));
    void* high = add(note(0, 72, 100));
    add(note(0, 59.9, 100));
    add(note(0, 73, 100));
    EXPECT_EQ(region(0, 50, 60.9, 72.9), (std::vector<void*>{low, high}));
}

TEST_F(EventListTest, RegionAppendsToTheCallersListAndNeedsOne) {
    void* id = add(note(0, 60, 100));
    vyr_linklist* out = linklist_new();
    // The list will hold the address of a local variable and an id owned elsewhere, so freeing it
    // must not free its items.
    linklist_flags(out, VYR_LINKLIST_DONTFREE);
    int mine = 0;
    linklist_append(out, &mine);
    double s = 0, e = 10, lo = 0, hi = 127;
    auto findregion = call<event_list_findregion_fn>("findregion");
    EXPECT_EQ(findregion(list, out, &s, &e, &lo, &hi), 0);
    EXPECT_EQ(linklist_getsize(out), 2);
    EXPECT_EQ(linklist_getindex(out, 0), &mine);
    EXPECT_EQ(linklist_getindex(out, 1), id);
    object_free(out);
    EXPECT_EQ(findregion(list, nullptr, &s, &e, &lo, &hi), -2);
}

// The time windows look only at events that can reach them; the answers must be those of a
// walk over every event.
TEST_F(EventListTest, FindAndRegionAgreeWithAWalkOverEveryEvent) {
    // A fixed seed repeats the same generator output on each run, so a failing query can be
    // reproduced.
    std::mt19937 random(11);
    for (int i = 0; i < 400; ++i) {
        // About one note in ten hangs; the others last 0 to 299, so notes of zero length are
        // covered too.
        double dur = random() % 10 == 0 ? hanging_duration : double(random() % 300);
        add(note(random() % 5000, 60 + random() % 4, dur));
    }
    // Lengthen and shorten a few, as the pianoroll would.
    for (int i = 0; i < 20; ++i)
        modify_value(id_of(at(random() % 400)), EV_DUR, random() % 3000);
    // The pointers are collected after the last edit, and the queries below leave the list
    // unchanged, so they stay usable throughout.
    std::vector<list_event*> all;
    for (unsigned long i = 0; list_event* r = at(i); ++i)
        all.push_back(r);
    for (int q = 0; q < 300; ++q) {
        double s = random() % 6000, e = s + random() % 400;
        double lo = 60 + random() % 4, hi = lo + random() % 3;
        std::vector<void*> expected;
        void* first = nullptr;
        for (list_event* r : all) {
            double t = r->v[EV_TIME], end = t + r->v[EV_DUR], p = std::trunc(r->v[EV_PITCH]);
            // For a hanging note the end lies one before its start. One at 1000 ends at 999, so a
            // region finds it only with s below 999 and e at least 1000, and find never does.
            if (t <= e && end > s && lo <= p && p <= hi) expected.push_back(id_of(r));
            if (!first && t <= s && s < end && p == lo) first = id_of(r);
        }
        ASSERT_EQ(region(s, e, lo, hi), expected) << s << " " << e;
        ASSERT_EQ(find(s, lo), first) << s;
    }
}

// longest_duration bounds how far back a query must look for notes still sounding. It may be too
// large for a while, but a value that is too small would make queries miss events.
TEST_F(EventListTest, RemovingOrShorteningTheLongestNoteNarrowsLaterQueries) {
    void* longest = add(note(0, 60, 100000));
    void* next = add(note(10, 62, 5000));
    add(note(20, 64, 300));
    // A query measures again only once the longest one has gone or got shorter.
    EXPECT_EQ(region(50000, 50000, 0, 127), std::vector<void*>{longest});
    EXPECT_EQ(list->longest_duration, 100000);
    remove(longest);
    // The longest remaining note ends at 10 + 5000 = 5010, well before 50000. This query is also
    // what brings the bound down to 5000.
    EXPECT_TRUE(region(50000, 50000, 0, 127).empty());
    EXPECT_EQ(list->longest_duration, 5000);
    modify_value(next, EV_DUR, 200);
    EXPECT_EQ(region(100, 100, 62, 62), std::vector<void*>{next});
    // With the longest note gone, position 1 is the note at 20, which sounds until 320. Durations
    // 200 and 300 remain, hence the new bound of 300.
    EXPECT_EQ(find(250, 64), id_of(at(1)));
    EXPECT_EQ(list->longest_duration, 300);
}

} // namespace
