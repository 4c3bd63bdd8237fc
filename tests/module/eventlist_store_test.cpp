// The shared list's store: naming, clones, hanging notes, removal, clearing, dumping.
#include "eventlist_fixture.h"

namespace {

// An image has no equality operator; as vectors, two of them can be compared value by value and
// printed on failure.
std::vector<double> values(const image& im) {
    return {im.v, im.v + EV_COUNT};
}

// After the free, list dangles and must not be used. The name is the fixture's own copy, so it can
// still be looked up.
TEST_F(EventListTest, IsBoundUnderItsNameUntilFreed) {
    EXPECT_EQ(harness::module_harness::bound(name().c_str()), &list->ob);
    h.free(&list->ob);
    EXPECT_EQ(harness::module_harness::bound(name().c_str()), nullptr);
}

// The set-up has already made a named list, so this second object fails for lack of a name alone.
TEST_F(EventListTest, WithoutANameIsNotMade) {
    EXPECT_EQ(h.make_object("scrivleteventlist"), nullptr);
    ASSERT_FALSE(h.console().empty());
    EXPECT_EQ(h.console().front(), "scrivleteventlist: error: needs a name (@name)");
}

// A rename is tried by message and by attribute, and each is refused with its own error line. The
// binding has to stay in step with the name, since others find the list through it.
TEST_F(EventListTest, KeepsTheNameItIsBoundUnder) {
    h.take_console();
    h.send(&list->ob, "name other");
    object_attr_setsym(list, gensym("name"), gensym("other"));
    // gensym returns the same symbol for the same text, so comparing pointers compares names.
    EXPECT_EQ(list->name, gensym(name().c_str()));
    EXPECT_EQ(harness::module_harness::bound(name().c_str()), &list->ob);
    EXPECT_EQ(harness::module_harness::bound("other"), nullptr);
    EXPECT_EQ(h.console(),
              (std::vector<std::string>{
                  "scrivleteventlist: error: attribute \"name\" cannot be set by message",
                  "scrivleteventlist: error: name: cannot change from " + name()}));
}

// Without adoption the slot's address itself becomes the id. The slot is emptied before the
// announcement, so a stale value cannot be mistaken for an id a listener put there; created shows
// what it held at that moment.
TEST_F(EventListTest, CloneWithoutAdoptionMakesTheSlotItsIdAndAnnouncesIt) {
    void** slot = new_slot();
    *slot = slot; // anything: the list empties it before announcing
    ASSERT_EQ(clone(note(500, 60.5, 150), slot), 0);
    ASSERT_EQ(heard->messages(), std::vector<std::string>{"event.create"});
    EXPECT_EQ(heard->notes[0].data, slot);
    EXPECT_EQ(created, std::vector<void*>{nullptr});
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(values(copy(slot)), values(note(500, 60.5, 150)));
    EXPECT_EQ(list->busy, 0);
    EXPECT_EQ(list->notifying, 0);
}

// Each refusal returns -1 before anything is announced or stored. The last case matters because
// the slot's address is the id: reusing it would give two events one identity.
TEST_F(EventListTest, RefusesClonesItCannotKeepSafely) {
    void* id = add(note(0, 60, 100));
    ASSERT_NE(id, nullptr);
    heard->clear();
    image bad = note(0, 60, 100);
    bad.v[EV_VEL] = std::nan("");
    EXPECT_EQ(clone(bad, new_slot()), -1);                           // not a number
    EXPECT_EQ(clone(note(0, 60, 100), nullptr), -1);                 // nowhere to put the id
    EXPECT_EQ(clone(note(7, 61, 100), static_cast<void**>(id)), -1); // the slot names an event
    EXPECT_TRUE(heard->notes.empty());
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(values(copy(id)), values(note(0, 60, 100)));
}

// A hanging clone is stored at once but stays unannounced. Completing it writes its id to the
// caller's slot first and announces afterwards, so listeners already find the id there.
TEST_F(EventListTest, HangingCloneIsAnnouncedOnlyWhenGetHangingNoteCompletesIt) {
    void* id = add(note(0, 60, hanging_duration));
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(heard->notes.empty());

    void* slot = nullptr;
    ASSERT_EQ(hanging(60, &slot), 0);
    EXPECT_EQ(slot, id);
    ASSERT_EQ(heard->messages(), std::vector<std::string>{"event.create"});
    EXPECT_EQ(heard->notes[0].data, &slot);
    EXPECT_EQ(created, std::vector<void*>{id});
    EXPECT_EQ(size(), 1); // still in the list

    heard->clear();
    // The variable holds its own address, a value no event id can equal, so any write by the
    // failing call would show.
    void* again = &again;
    EXPECT_EQ(hanging(60, &again), -1);
    EXPECT_EQ(again, &again);
    EXPECT_TRUE(heard->notes.empty());
}

// Entries are kept by pitch and handed out in order of arrival; channels 1 and 2 share the queue
// for pitch 60. The third request fails though a note of pitch 62 is still waiting, and that note
// remains available under its own pitch.
TEST_F(EventListTest, HangingNotesOfOnePitchCompleteOldestFirstWhateverTheirChannel) {
    void* first = add(note(0, 60, hanging_duration, 100, 1));
    void* other = add(note(5, 62, hanging_duration));
    void* second = add(note(10, 60, hanging_duration, 100, 2));
    void* got[3] = {};
    EXPECT_EQ(hanging(60, &got[0]), 0);
    EXPECT_EQ(hanging(60, &got[1]), 0);
    EXPECT_EQ(hanging(60, &got[2]), -1);
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], second);
    EXPECT_EQ(hanging(62, &got[2]), 0);
    EXPECT_EQ(got[2], other);
}

// With pending set, an announcement that no listener answers leaves the slot null, and the event
// gets neither a place in the list nor an id. The call still returns 0, so a caller has to look at
// the slot to learn whether the event was adopted.
TEST_F(EventListTest, PendingCloneNobodyAdoptsIsAnnouncedButNotListed) {
    void** slot = new_slot();
    ASSERT_EQ(clone(note(0, 60, 100), slot, 1), 0);
    EXPECT_EQ(heard->messages(), std::vector<std::string>{"event.create"});
    EXPECT_EQ(*slot, nullptr);
    EXPECT_EQ(size(), 0);
    EXPECT_EQ(copy_result(slot), -1);
    // The record left waiting is freed with the list (the sanitizer build sees a leak).
}

// Changes attempted from inside "event.create" are turned away: a clone reports failure, while a
// removal or an edit reports being ignored. The outer addition still completes, giving two events.
TEST_F(EventListTest, ListenerCallingBackDuringAnnouncementIsIgnored) {
    void* existing = add(note(0, 60, 100));
    // 99 is none of the expected results, so it would reveal that the listener's calls never ran.
    long clone_rc = 99, remove_rc = 99, edit_rc = 99;
    bool once = false;
    also = [&](const harness::heard& n) {
        if (n.message != "event.create" || once) return;
        // Set before the nested calls, so that an announcement they caused could not start them
        // again.
        once = true;
        clone_rc = clone(note(1, 61, 100), new_slot());
        remove_rc = remove(existing);
        edit_rc = modify_value(existing, EV_PITCH, 70);
    };
    ASSERT_NE(add(note(2, 62, 100)), nullptr);
    EXPECT_EQ(clone_rc, EVENT_LIST_FAILED);
    EXPECT_EQ(remove_rc, EVENT_LIST_IGNORED);
    EXPECT_EQ(edit_rc, EVENT_LIST_IGNORED);
    EXPECT_EQ(size(), 2);
    EXPECT_EQ(copy(existing).v[EV_PITCH], 60);
    EXPECT_EQ(heard->count("event.remove") + heard->count("event.modify"), 0);
    EXPECT_EQ(list->busy, 0);
}

// Listeners can still read the event's values by its id while "event.remove" is announced. The id
// is dropped only after that, so a later copy or edit returns -1.
TEST_F(EventListTest, RemovalAnnouncesWhileTheEventIsStillNamedThenForgetsIt) {
    void* id = add(note(100, 60, 100));
    void* kept = add(note(200, 61, 100));
    heard->clear();
    long copy_during = 99;
    also = [&](const harness::heard& n) {
        if (n.message == "event.remove") copy_during = copy_result(n.data);
    };
    EXPECT_EQ(remove(id), 0);
    ASSERT_EQ(heard->messages(), std::vector<std::string>{"event.remove"});
    EXPECT_EQ(heard->notes[0].data, id);
    EXPECT_EQ(copy_during, 0);
    EXPECT_EQ(copy_result(id), -1);
    EXPECT_EQ(modify_value(id, EV_VEL, 1), -1);
    EXPECT_EQ(order(), std::vector<void*>{kept});

    heard->clear();
    EXPECT_EQ(remove(id), EVENT_LIST_FAILED); // no longer known: nothing happens
    EXPECT_EQ(remove(nullptr), EVENT_LIST_FAILED);
    EXPECT_TRUE(heard->notes.empty());
}

// The second note was filed under pitch 64 and then moved to 65, so removal cannot rely on its
// present pitch to find the entry. An entry left behind would hand out the id of a removed event.
TEST_F(EventListTest, RemovingAHangingNoteForgetsItsHangingEntryEvenAfterAPitchEdit) {
    void* plain = add(note(0, 60, hanging_duration));
    void* edited = add(note(10, 64, hanging_duration));
    ASSERT_EQ(modify_value(edited, EV_PITCH, 65), 0);
    remove(plain);
    remove(edited);
    void* slot = nullptr;
    EXPECT_EQ(hanging(60, &slot), -1);
    EXPECT_EQ(hanging(64, &slot), -1);
    EXPECT_EQ(hanging(65, &slot), -1);
}

// Editing the pitch does not refile the hanging entry. After 64, 65 and 66 the note is still found
// under 64, where a note-off for the pitch that started it would look.
TEST_F(EventListTest, AHangingNoteWhosePitchWasEditedTwiceIsCompletedUnderItsFirstPitch) {
    void* edited = add(note(10, 64, hanging_duration));
    ASSERT_EQ(modify_value(edited, EV_PITCH, 65), 0);
    ASSERT_EQ(modify_value(edited, EV_PITCH, 66), 0);
    void* slot = nullptr;
    EXPECT_EQ(hanging(65, &slot), -1);
    EXPECT_EQ(hanging(66, &slot), -1);
    ASSERT_EQ(hanging(64, &slot), 0);
    EXPECT_EQ(slot, edited);
    EXPECT_EQ(hanging(64, &slot), -1);
    remove(edited); // no hanging entry left to forget
    EXPECT_EQ(size(), 0);
}

// Three stores have to be emptied together: the events, the ids and the hanging entries. Each is
// probed after the clear, by size, by a copy and by a hanging request.
TEST_F(EventListTest, ClearForgetsEventsIdentitiesAndHangingNotesAndAnnounces) {
    void* id = add(note(0, 60, 100));
    add(note(10, 62, hanging_duration));
    heard->clear();
    EXPECT_EQ(clear(), 0);
    ASSERT_EQ(heard->messages(), std::vector<std::string>{"events.clear"});
    EXPECT_EQ(heard->notes[0].data, nullptr);
    EXPECT_EQ(size(), 0);
    EXPECT_EQ(copy_result(id), -1);
    void* slot = nullptr;
    EXPECT_EQ(hanging(62, &slot), -1);
    EXPECT_EQ(duration(), 0);
}

TEST_F(EventListTest, ClearOfAnEmptyListStillAnnounces) {
    EXPECT_EQ(clear(), 0);
    EXPECT_EQ(heard->messages(), std::vector<std::string>{"events.clear"});
}

// The listener clears the list while remove() is still at work, so the event is already gone when
// the announcement returns. The removal must cope with that and still report 0. The clear is
// carried out, not ignored, and takes the second note too.
TEST_F(EventListTest, ListenerClearingDuringARemovalLosesNothing) {
    void* id = add(note(0, 60, hanging_duration));
    add(note(10, 62, 100));
    heard->clear();
    also = [&](const harness::heard& n) {
        if (n.message == "event.remove") clear();
    };
    EXPECT_EQ(remove(id), 0);
    EXPECT_EQ(size(), 0);
    EXPECT_EQ(heard->messages(), (std::vector<std::string>{"event.remove", "events.clear"}));
}

// A new event goes behind those of the same time. The one at 500 moves to the front, and the three
// at 1000 stay in the order a, b, d.
TEST_F(EventListTest, EqualTimesKeepTheirOrderOfArrivalAndEarlierTimesGoFirst) {
    void* a = add(note(1000, 60, 100));
    void* b = add(note(1000, 61, 100));
    void* c = add(note(500, 62, 100));
    void* d = add(note(1000, 63, 100));
    EXPECT_EQ(order(), (std::vector<void*>{c, a, b, d}));
}

// Truncation toward zero shows on the negative value: -2.5 prints as -2, where rounding down would
// give -3. The hanging note prints its stored duration, -1.
TEST_F(EventListTest, DumpPostsEveryEventInTimeOrderTruncatedTowardZero) {
    add(note(250, 61, 100));
    add(note(0, 60.7, hanging_duration, 90.9, 2, 3, -2.5, 7));
    h.take_console();
    h.send(&list->ob, "dump");
    EXPECT_EQ(h.console(),
              (std::vector<std::string>{
                  "scrivleteventlist: EVENT time:0 pit:60 vel:90 dur:-1 chan:2 track:3 x1:-2 x2:7",
                  "scrivleteventlist: EVENT time:250 pit:61 vel:100 dur:100 chan:1 track:1 x1:0 "
                  "x2:0"}));
}

// The stored pitch itself changes from 60.9 to 60, yet no "event.modify" is sent, so a listener
// holding a copy keeps the old fraction until it reads the event again.
TEST_F(EventListTest, TruncateDropsPitchFractionsSilently) {
    void* id = add(note(0, 60.9, 100));
    heard->clear();
    h.send(&list->ob, "truncate");
    EXPECT_EQ(copy(id).v[EV_PITCH], 60);
    EXPECT_TRUE(heard->notes.empty());
}

} // namespace
