// The pianoroll's selection: clicks, select all, the report of the selected note, and "list".
#include "pianoroll_fixture.h"

using vyr::box::MouseKind;

namespace {

// The modifier bit for shift, passed to click() to add a note to the selection or take it out.
constexpr long shift = 2;

// Checks which note the pianoroll reports as selected, and when. Each test clicks or sends
// commands and then reads `selections`, which gathers the reports in order, so its size shows
// whether a report was sent once, again or not at all. The reported note is the first selected one
// in the list's order, and "list" messages write to that note. The three notes lie on tracks 1, 2
// and 3, and two of them start together at 1000.
class PianorollSelection : public PianorollTest {
  protected:
    void SetUp() override {
        PianorollTest::SetUp();
        record({{500, 64, 90, 400, 1, 1}, {1000, 67, 80, 400, 2, 2}, {1000, 60, 70, 300, 1, 3}});
        // Capturing starts after the recording, so the tests count only what follows from their
        // own actions.
        capture_selections();
    }
};

TEST_F(PianorollSelection, ClickOnANoteReportsItsEightValues) {
    click(at(500, 64));
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0], "500 64 90 400 1 1 0 0");
    EXPECT_EQ(enabled("copy"), 1);
}

TEST_F(PianorollSelection, ClickOnEmptyPlaceSelectsNothingAndReportsNothing) {
    click(at(500, 64));
    click(at(3000, 50));
    // The one report is from the first click; emptying the selection sends none.
    EXPECT_EQ(selections.size(), 1u);
    EXPECT_EQ(enabled("cut"), 0);
    EXPECT_EQ(enabled("clr"), 0);
}

TEST_F(PianorollSelection, ClickingTheSelectedNoteAgainSendsNoSecondReport) {
    click(at(500, 64));
    // 520 lies inside the note from 500 to 900, so this hits the same note and the selection does
    // not change.
    click(at(520, 64));
    EXPECT_EQ(selections.size(), 1u);
}

TEST_F(PianorollSelection, SelectAllReportsTheFirstNoteInTimeOrder) {
    command("selectall");
    // Three notes are selected but only one report is sent.
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0], "500 64 90 400 1 1 0 0");
}

TEST_F(PianorollSelection, OfNotesStartingTogetherTheListsFirstIsReported) {
    click(at(1000, 60));
    click(at(1000, 67), shift);
    ASSERT_EQ(selections.size(), 2u);
    // Both start at 1000; the list has pitch 67 first (it was added first).
    EXPECT_EQ(selections[1], "1000 67 80 400 2 2 0 0");
}

TEST_F(PianorollSelection, ShiftClickRemovesASelectedNote) {
    click(at(500, 64));
    click(at(1000, 67), shift);
    click(at(500, 64), shift);
    // The second click adds a later note, so the reported note is still the one at 500, yet a
    // report is sent because the selection changed. The third removes that note, and the report
    // passes to the one at 1000.
    ASSERT_EQ(selections.size(), 3u);
    EXPECT_EQ(selections[2], "1000 67 80 400 2 2 0 0");
}

TEST_F(PianorollSelection, HiddenTrackNotesAreNeitherHitNorSelectedByAll) {
    object_attr_setchar(roll, gensym("track1visible"), 0);
    click(at(500, 64));
    EXPECT_TRUE(selections.empty());
    command("selectall");
    ASSERT_EQ(selections.size(), 1u);
    // The note at 500 is on the hidden track 1, so the first visible one is reported.
    EXPECT_EQ(selections[0], "1000 67 80 400 2 2 0 0");
}

TEST_F(PianorollSelection, HidingTheSelectedNotesTrackDropsItFromTheSelection) {
    click(at(500, 64));
    object_attr_setchar(roll, gensym("track1visible"), 0);
    EXPECT_EQ(enabled("clr"), 0);
}

TEST_F(PianorollSelection, ListSetsTheReportedNotesValuesAndReportsThemAgain) {
    click(at(500, 64));
    ASSERT_EQ(h.send(roll, "list 500 66 90 400 1 1 0 0"), VYR_ERR_NONE);
    h.host().drain();
    EXPECT_EQ(events()[0], "500 66 90 400 1 1");
    // One report for the click and one for the new values.
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[1], "500 66 90 400 1 1 0 0");
}

TEST_F(PianorollSelection, ListKeepsTheValuesOfAtomsThatAreNoNumbers) {
    click(at(500, 64));
    // The zeroed atoms carry no number. Only index 1, the pitch, is set, so the other values must
    // stay and not become 0.
    vyr_atom atoms[8] = {};
    atom_setfloat(&atoms[1], 70);
    ASSERT_EQ(object_method_typed(roll, gensym("list"), 8, atoms, nullptr), VYR_ERR_NONE);
    EXPECT_EQ(events()[0], "500 70 90 400 1 1");
}

TEST_F(PianorollSelection, ListWithoutASelectionChangesNothing) {
    const auto before = events();
    h.send(roll, "list 0 1 2 3 4 5 6 7");
    EXPECT_EQ(events(), before);
    EXPECT_TRUE(selections.empty());
}

TEST_F(PianorollSelection, AChangeOfTheReportedNoteFromElsewhereIsReportedOnce) {
    click(at(500, 64));
    using modifyeventvalue_fn = long (*)(void*, void*, long, double);
    using find_fn = void* (*)(void*, const double*, const double*);
    // The time lies inside the note from 500 to 900. Both values are variables because "find"
    // takes pointers to them.
    const double t = 600, p = 64;
    void* id = harness::module_harness::method<find_fn>(list(), "find")(list(), &t, &p);
    auto modify = harness::module_harness::method<modifyeventvalue_fn>(list(), "modifyeventvalue");
    // Index 2 is the velocity and index 3 the duration. Both changes come before the drain, so a
    // single report carries 50 and 100 together.
    modify(list(), id, 2, 50);
    modify(list(), id, 3, 100);
    h.host().drain();
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[1], "500 64 50 100 1 1 0 0");
}

TEST_F(PianorollSelection, PositionFollowsThePointer) {
    std::vector<std::pair<double, double>> positions;
    heard->on_notify = [&](const harness::heard& n) {
        if (n.message != "pianoroll_position") return;
        const auto* a = static_cast<const vyr_atom*>(n.data);
        positions.emplace_back(atom_getfloat(&a[0]), atom_getfloat(&a[1]));
    };
    // At 10 ms a pixel, x 100 is 1000 ms. Below the ruler 8 pixels make a semitone from 96 down: 4
    // pixels give 95.5, reported as 95, and 100 pixels give 83.5, reported as 83.
    mouse(MouseKind::move, {100, ruler + 4});
    mouse(MouseKind::move, {250, ruler + 100});
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_DOUBLE_EQ(positions[0].first, 1000);
    EXPECT_DOUBLE_EQ(positions[0].second, 95);
    EXPECT_DOUBLE_EQ(positions[1].first, 2500);
    EXPECT_DOUBLE_EQ(positions[1].second, 83);
}

} // namespace
