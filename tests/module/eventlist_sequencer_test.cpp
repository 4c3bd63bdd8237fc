// The shared list with its real owner: a scrivlet mirroring, adopting and following changes.
#include <algorithm>

#include "eventlist_fixture.h"

namespace {

// Tests here drive one set of events from two sides: messages to seq reach the mirrored list, and
// calls on the list reach seq through its announcements. Results are checked on both sides, with
// copy() and at() for the list and a dump for the sequencer.
class EventListWithSequencer : public EventListTest {
  protected:
    vyr_object* seq = nullptr;

    // Replaces the fixture's list with the one a new sequencer makes under its own name.
    void SetUp() override {
        // The base set-up must come first because it checks that the module loaded. The list and
        // listener it makes are then replaced in the fixture's pointers, so the typed calls go to
        // the sequencer's list.
        EventListTest::SetUp();
        static int serial = 0;
        std::string seq_name = "seqlist" + std::to_string(++serial);
        vyr::Result<vyr_object*> made = h.try_make_box("scrivlet", seq_name);
        ASSERT_TRUE(made) << made.error();
        seq = *made;
        list = reinterpret_cast<event_list*>(harness::module_harness::bound(seq_name.c_str()));
        ASSERT_NE(list, nullptr);
        heard = &h.listen_to(list);
        // Unlike the fixture's listener, this one does not fill created, so tests here read ids
        // from heard->notes or from the list.
        heard->on_notify = [this](const harness::heard& n) {
            if (n.message == "event.modify")
                modifies.push_back(*static_cast<modify_record*>(n.data));
            if (also) also(n);
        };
    }

    // The sequencer's own events, as its dump prints them.
    std::vector<std::string> sequencer_events() {
        // Earlier console output is dropped so that the search below meets this dump's markers.
        h.take_console();
        h.send(seq, "dump");
        std::vector<std::string> lines = h.take_console();
        auto first = std::find(lines.begin(), lines.end(),
                               "scrivlet: starting -- dumping internal event list");
        auto last = std::find(lines.begin(), lines.end(),
                              "scrivlet: completed -- dumping internal event list");
        // A missing marker gives a line of its own, not an empty result; otherwise a test
        // expecting no events would pass when the dump failed.
        if (first == lines.end() || last == lines.end()) return {"(no dump)"};
        return {first + 1, last};
    }
};

// The values after "list" are time, pitch, velocity, duration and channel, whereas note() takes
// the duration before the velocity. The track is not given and comes out as 1.
TEST_F(EventListWithSequencer, ACompleteEventIsAnnouncedWithItsIdAndKeepsItsValues) {
    h.send(seq, "record");
    heard->clear();
    h.send(seq, "list 100 62 90 150 2");
    ASSERT_EQ(heard->messages(), std::vector<std::string>{"event.create"});
    void* id = heard->notes[0].data;
    EXPECT_EQ(id_of(at(0)), id);
    image mirrored = copy(id);
    image expected = note(100, 62, 150, 90, 2, 1, 0, 0);
    EXPECT_TRUE(std::equal(mirrored.v, mirrored.v + EV_COUNT, expected.v));
    EXPECT_EQ(sequencer_events(),
              std::vector<std::string>{
                  "scrivlet: EVENT time:100 pit:62 vel:90 dur:150 chan:2 track:1 x1:0 x2:0"});
}

// With pending set, the sequencer answers the announcement by making its own event and taking over
// the cloned values. The id is then what the slot holds, not the slot's address as in a clone
// without adoption. A size of 1 shows that the sequencer's event did not add a second mirror.
TEST_F(EventListWithSequencer, APendingCloneIsAdoptedByTheSequencersNewEvent) {
    void** slot = new_slot();
    ASSERT_EQ(clone(note(700, 64, 250, 80, 2, 3, 5, 6), slot, 1), 0);
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(id_of(at(0)), *slot);
    EXPECT_EQ(copy(*slot).v[EV_TIME], 700);
    // Not the placeholder values the sequencer made its event with.
    EXPECT_EQ(sequencer_events(),
              std::vector<std::string>{
                  "scrivlet: EVENT time:700 pit:64 vel:80 dur:250 chan:2 track:3 x1:5 x2:6"});
    // Both counters must be back at zero, or the list would go on treating later calls as made
    // from inside an announcement.
    EXPECT_EQ(list->busy, 0);
    EXPECT_EQ(list->notifying, 0);
}

// The hanging entry leads back to the adopted id, so setting the duration to 480 completes the
// event both sides already have. Adding a new one instead would leave two.
TEST_F(EventListWithSequencer, AnAdoptedHangingCloneIsCompletedLaterWithoutANewEvent) {
    void** slot = new_slot();
    ASSERT_EQ(clone(note(0, 60, hanging_duration), slot, 1), 0);
    void* got = nullptr;
    ASSERT_EQ(hanging(60, &got), 0);
    EXPECT_EQ(got, *slot);
    ASSERT_EQ(modify_value(got, EV_DUR, 480), 0);
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(sequencer_events(),
              std::vector<std::string>{
                  "scrivlet: EVENT time:0 pit:60 vel:100 dur:480 chan:1 track:1 x1:0 x2:0"});
}

// The sequencer drops its event in response to the announcement. That must not come back to the
// list as a second removal, hence exactly one "event.remove".
TEST_F(EventListWithSequencer, RemovingThroughTheListRemovesTheSequencersEventOnce) {
    h.send(seq, "record");
    h.send(seq, "list 0 60 100 150");
    void* id = id_of(at(0));
    ASSERT_NE(id, nullptr);
    heard->clear();
    EXPECT_EQ(remove(id), 0);
    EXPECT_EQ(heard->messages(), std::vector<std::string>{"event.remove"});
    EXPECT_EQ(size(), 0);
    EXPECT_TRUE(sequencer_events().empty());
}

// The sequencer receives a note from inside the "event.modify" announcement. It keeps the note,
// giving it two events, but the busy list takes no mirror and stays at one.
TEST_F(EventListWithSequencer, AnEventAddedWhileTheListIsBusyGetsNoMirror) {
    h.send(seq, "record");
    h.send(seq, "list 0 60 100 150");
    void* id = id_of(at(0));
    bool once = false;
    also = [&](const harness::heard& n) {
        if (n.message == "event.modify" && !once) {
            // Set before sending, so that a further "event.modify" cannot add another note.
            once = true;
            h.send(seq, "list 10 61 100 150");
        }
    };
    ASSERT_EQ(modify_value(id, EV_VEL, 90), 0);
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(sequencer_events().size(), 2u);
    EXPECT_EQ(list->busy, 0);
}

// Velocity 0 ends the note begun by the first message, giving it the duration 500; "delay 1000"
// then moves it from 0 to 1000. Both changes show under the same id, and listeners hear nothing of
// them.
TEST_F(EventListWithSequencer, TheSequencersOwnChangesReachTheListSilently) {
    h.send(seq, "record");
    h.send(seq, "list 0 60 100"); // note-on
    void* id = id_of(at(0));
    heard->clear();
    h.send(seq, "list 500 60 0"); // its note-off, 500 later
    EXPECT_EQ(copy(id).v[EV_DUR], 500);
    h.send(seq, "delay 1000");
    EXPECT_EQ(copy(id).v[EV_TIME], 1000);
    EXPECT_TRUE(heard->notes.empty());
}

} // namespace
