// The pianoroll's edits, all made through the shared list: moving, adding, the edit
// commands, and the list's announcements of events made elsewhere.
#include "pianoroll_fixture.h"

using vyr::box::MouseKind;

namespace {

class PianorollEdit : public PianorollTest {
  protected:
    // The base comes first because it makes the sequencer, the roll and the listener used here.
    // Capturing starts after the recording, so `selections` holds only what the test itself
    // causes.
    void SetUp() override {
        PianorollTest::SetUp();
        record({{500, 64, 90, 400, 1, 1}, {1000, 67, 80, 400, 2, 2}});
        capture_selections();
    }
    using cloneevent_fn = long (*)(void*, const double*, void**, long);
    // Looks the method up by name on the list. Its arguments are the list, eight event values, the
    // address of the slot used as the event's id, and a flag that the tests set to 1 when the
    // sequencer is to adopt the clone.
    cloneevent_fn clone() {
        return harness::module_harness::method<cloneevent_fn>(list(), "cloneevent");
    }
};

TEST_F(PianorollEdit, DraggedNoteMovesWhenReleasedToTheNearestGridLine) {
    // At 10 ms and 8 pixels per semitone, 32 pixels right is 320 ms later and 16 pixels up is two
    // semitones higher: 500 becomes 820 before snapping, and 64 becomes 66.
    mouse(MouseKind::down, at(500, 64));
    mouse(MouseKind::drag, {at(500, 64).x + 32, at(500, 64).y - 16});
    EXPECT_EQ(events()[0], "500 64 90 400 1 1"); // nothing moves until the release
    mouse(MouseKind::up, {at(500, 64).x + 32, at(500, 64).y - 16});
    // 820 ms lands on the grid line at 875.
    EXPECT_EQ(events(), (std::vector<std::string>{"875 66 90 400 1 1", "1000 67 80 400 2 2"}));
    // One notification comes from the press that selects the note, the second from the move on
    // release.
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[1], "875 66 90 400 1 1 0 0");
    // The sequencer follows the list.
    h.take_console();
    h.send(seq, "dump");
    EXPECT_EQ(h.console()[1],
              "scrivlet: EVENT time:875 pit:66 vel:90 dur:400 chan:1 track:1 x1:0 x2:0");
}

TEST_F(PianorollEdit, AltOrNoGridLeavesTheDragWhereItIs) {
    struct Case {
        double grid;
        long modifiers;
        const char* moved;
    };
    // The same 320 ms drag each time. Alt (8) or a grid of 0 keeps 820, while a grid of 100 snaps
    // it to the nearer line, 800.
    const Case cases[] = {
        {125, 8, "820 64 90 400 1 1"}, {0, 0, "820 64 90 400 1 1"}, {100, 0, "800 64 90 400 1 1"}};
    for (const Case& c : cases) {
        object_attr_setfloat(roll, gensym("grid"), c.grid);
        const vyr_pt grab = at(500, 64), to = {grab.x + 32, grab.y};
        mouse(MouseKind::down, grab, c.modifiers);
        mouse(MouseKind::drag, to, c.modifiers);
        mouse(MouseKind::up, to, c.modifiers);
        EXPECT_EQ(events()[0], c.moved) << c.grid;
        // One undo takes back the whole drag, so the next case starts from 500 again.
        command("undo");
        EXPECT_EQ(events()[0], "500 64 90 400 1 1");
    }
}

TEST_F(PianorollEdit, DragStaysWithinTimeZeroAndThePitchRange) {
    mouse(MouseKind::down, at(500, 64));
    // Far past both limits: 256 pixels left would put the start at -2060 ms, and the upward
    // distance is over 500 semitones. The results are held at 0 and 127.
    mouse(MouseKind::drag, {-200, -4000});
    mouse(MouseKind::up, {-200, -4000});
    EXPECT_EQ(events()[0], "0 127 90 400 1 1");
}

TEST_F(PianorollEdit, DoubleClickOnEmptyPlaceAddsANoteTheSequencerAdopts) {
    // The attribute counts from 0 and the event's track from 1, so 4 gives track 5.
    object_attr_setlong(roll, gensym("new_event_track"), 4);
    double_click(spot(2000, 70));
    // On the grid line before the click, one grid step long.
    EXPECT_EQ(events().back(), "2000 70 100 125 1 5");
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back(), "2000 70 100 125 1 5 0 0");
    h.take_console();
    h.send(seq, "dump");
    EXPECT_EQ(h.console()[3],
              "scrivlet: EVENT time:2000 pit:70 vel:100 dur:125 chan:1 track:5 x1:0 x2:0");
    // With no grid the click's time is kept as it is, and the length falls back to 150 ms because
    // there is no grid step to take it from.
    object_attr_setfloat(roll, gensym("grid"), 0);
    double_click(spot(2345, 72));
    EXPECT_EQ(events().back(), "2345 72 100 150 1 5");
}

TEST_F(PianorollEdit, DoubleClickOnANoteAddsNothing) {
    double_click(at(500, 64));
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(PianorollEdit, CommandsAreEnabledByWhatThereIsToActOn) {
    struct Case {
        const char* command;
        long before_selection, with_selection, after_copy_and_clear;
    };
    // The columns are read in three states of one session. "selectall" stays enabled at the end
    // because one of the two notes is left, and "redo" stays off because nothing has been undone.
    const Case cases[] = {{"cut", 0, 1, 0},   {"copy", 0, 1, 0},      {"clr", 0, 1, 0},
                          {"paste", 0, 0, 1}, {"selectall", 1, 1, 1}, {"undo", 0, 0, 1},
                          {"redo", 0, 0, 0},  {"quantize", 0, 1, 0},  {"duplicate", 0, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(enabled(c.command), c.before_selection) << c.command;
    click(at(500, 64));
    for (const Case& c : cases)
        EXPECT_EQ(enabled(c.command), c.with_selection) << c.command;
    // Copying has to come first, while there is a selection; it is what enables "paste" in the
    // last column.
    command("copy");
    command("clear");
    for (const Case& c : cases)
        EXPECT_EQ(enabled(c.command), c.after_copy_and_clear) << c.command;
}

TEST_F(PianorollEdit, CutRemovesTheSelectionAndPastePutsItAtTheLastClick) {
    command("selectall");
    command("cut");
    EXPECT_TRUE(events().empty());
    // The click sets only the time of the paste. The earliest note lands at 3000, the other keeps
    // its distance of 500 ms and lands at 3500, and both keep their pitches although the click was
    // at 50.
    click(spot(3000, 50)); // an empty place
    command("paste");
    EXPECT_EQ(events(), (std::vector<std::string>{"3000 64 90 400 1 1", "3500 67 80 400 2 2"}));
    EXPECT_EQ(selections.back(), "3000 64 90 400 1 1 0 0");
    EXPECT_EQ(enabled("clr"), 1); // the pasted notes are selected
    h.take_console();
    h.send(seq, "dump");
    EXPECT_EQ(h.console().size(), 8u); // both lists hold the two pasted notes
}

TEST_F(PianorollEdit, ClearRemovesOnlyTheSelection) {
    click(at(1000, 67));
    command("clear");
    EXPECT_EQ(events(), std::vector<std::string>{"500 64 90 400 1 1"});
}

TEST_F(PianorollEdit, EveryFormOfEventCreateIsShown) {
    // A clone with its own slot as id, a clone the sequencer adopts, and a hanging note that
    // a later note-off completes: each one becomes part of the extents.
    void* slot_a = nullptr;
    const double a[8] = {20000, 60, 100, 1000, 1, 1, 0, 0};
    ASSERT_EQ(clone()(list(), a, &slot_a, 0), 0);
    h.host().drain();
    // The domain ends 1000 ms after the last note's end: 20000 + 1000 + 1000. Each event below
    // starts later than the one before, so a larger end shows that this event was taken in.
    EXPECT_FLOAT_EQ(pair("data_domain")[1], 22000);

    void* slot_b = nullptr;
    const double b[8] = {30000, 61, 100, 1000, 1, 1, 0, 0};
    ASSERT_EQ(clone()(list(), b, &slot_b, 1), 0);
    h.host().drain();
    EXPECT_FLOAT_EQ(pair("data_domain")[1], 32000);

    void* slot_c = nullptr;
    // A duration of -1 marks the note as hanging, with its end still unknown.
    const double c[8] = {40000, 62, 100, -1, 1, 1, 0, 0};
    ASSERT_EQ(clone()(list(), c, &slot_c, 0), 0);
    using gethangingnote_fn = long (*)(void*, long, void**);
    using modifyeventvalue_fn = long (*)(void*, void*, long, double);
    void* completed = nullptr;
    ASSERT_EQ(harness::module_harness::method<gethangingnote_fn>(list(), "gethangingnote")(
                  list(), 62, &completed),
              0);
    // Value 3 is the duration. Setting it to 500 ends the note at 40500, which gives 41500 with
    // the margin.
    harness::module_harness::method<modifyeventvalue_fn>(list(), "modifyeventvalue")(
        list(), completed, 3, 500);
    h.host().drain();
    EXPECT_FLOAT_EQ(pair("data_domain")[1], 41500);
    command("selectall");
    // With several notes selected, the notification carries the earliest one.
    EXPECT_EQ(selections.back(), "500 64 90 400 1 1 0 0");
}

TEST_F(PianorollEdit, RemovedSelectedNoteIsForgotten) {
    click(at(500, 64));
    using removeevent_fn = long (*)(void*, void*);
    using find_fn = void* (*)(void*, const double*, const double*);
    const double t = 500, p = 64;
    void* id = harness::module_harness::method<find_fn>(list(), "find")(list(), &t, &p);
    // Removed directly from the list, not by a command of the roll, so the roll learns of it only
    // through the list's announcement.
    harness::module_harness::method<removeevent_fn>(list(), "removeevent")(list(), id);
    h.host().drain();
    EXPECT_EQ(enabled("cut"), 0);
    // Sends eight event values to the roll with nothing selected; the remaining note must keep its
    // own values.
    h.send(roll, "list 1 2 3 4 5 6 7 8");
    EXPECT_EQ(events(), std::vector<std::string>{"1000 67 80 400 2 2"});
}

TEST_F(PianorollEdit, ClearingTheListEmptiesTheSelection) {
    command("selectall");
    // Sent to the sequencer, not the roll. Afterwards "copy" has no selection and "selectall" has
    // no notes, so both are off.
    h.send(seq, "clear");
    h.host().drain();
    EXPECT_EQ(enabled("copy"), 0);
    EXPECT_EQ(enabled("selectall"), 0);
}

// Uses the harness directly, since the fixture makes the sequencer before the roll and this test
// needs the opposite order.
TEST(PianorollWithoutList, WaitsForTheListOfItsName) {
    harness::module_harness h;
    ASSERT_EQ(h.load_error(), "");
    vyr_object* roll = h.make_box("pianoroll", "@name later @patching_rect 0. 0. 400. 200.");
    ASSERT_NE(roll, nullptr);
    auto enabled = [&] {
        return reinterpret_cast<intptr_t>(object_method_imp(
            roll, gensym("getcommandenabled"), gensym("selectall"), nullptr, nullptr, nullptr));
    };
    EXPECT_EQ(enabled(), 0);
    vyr_object* seq = h.make_box("scrivlet", "later");
    ASSERT_NE(seq, nullptr);
    // A list without notes would leave "selectall" disabled, so one note is recorded to make the
    // binding visible.
    h.send(seq, "record");
    h.send(seq, "list 0 60 100 500 1 1 0 0");
    h.send(seq, "stop");
    h.host().drain();
    EXPECT_EQ(enabled(), 1);
    // The list goes with its sequencer; the box forgets it.
    object_free(seq);
    // Checked without draining the host, so the roll must let go of the list while the sequencer
    // is being freed.
    EXPECT_EQ(enabled(), 0);
}

} // namespace
