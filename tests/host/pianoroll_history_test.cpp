// The pianoroll's undo history: every edit undone and redone as one step, through the list's
// own messages so that the sequencer follows; many steps; notes that undo brings back; notes
// removed elsewhere.
#include "pianoroll_fixture.h"
#include "standard_boxes/pianoroll.h"

#include <functional>

using vyr::box::MouseKind;

namespace {

// Checks the undo history with edits made the way a user makes them (mouse, keys, commands), each
// test starting from the same two recorded notes. After an edit, an undo or a redo, the tests
// compare the notes read from the list with those read from the sequencer, so a step that reached
// only one of them fails. The state of the "undo" and "redo" commands shows where the history
// ends. The last two tests read the history's own containers to check how much it keeps.
class PianorollHistory : public PianorollTest {
  protected:
    void SetUp() override {
        PianorollTest::SetUp();
        // The second note starts at 1010, off the 125 ms grid, so that quantizing has something to
        // change; 500 is already on the grid.
        record({{500, 64, 90, 400, 1, 1}, {1010, 67, 80, 400, 2, 2}});
    }
    // Time, pitch, velocity and duration come first in each string, and the last number is the
    // track. Undo must restore these strings exactly.
    const std::vector<std::string> original = {"500 64 90 400 1 1", "1010 67 80 400 2 2"};

    void drag(vyr_pt from, vyr_pt to, long modifiers = 0) {
        mouse(MouseKind::down, from, modifiers);
        mouse(MouseKind::drag, to, modifiers);
        mouse(MouseKind::up, to, modifiers);
    }
    // Both lists hold `expected`.
    void expect_both(const std::vector<std::string>& expected, const std::string& what) {
        EXPECT_EQ(events(), expected) << what;
        EXPECT_EQ(sequencer_events(), expected) << what << " (the sequencer)";
    }
};

TEST_F(PianorollHistory, EveryEditIsOneStepThatUndoAndRedoReplay) {
    struct Case {
        const char* edit;
        std::function<void()> make;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"move",
         [this] {
             // At 10 ms a pixel, 25 pixels right are 250 ms, so 500 becomes 750. Eight pixels up
             // are one semitone, because y grows downwards.
             drag(at(500, 64), {at(500, 64).x + 25, at(500, 64).y - 8});
         },
         {"750 65 90 400 1 1", "1010 67 80 400 2 2"}},
        {"resize at the end",
         [this] {
             // The note ends at 900, so 898 grabs its end. The release at 1120 snaps to 1125,
             // which makes the duration 1125 - 500 = 625.
             drag({spot(898, 64).x, at(500, 64).y}, {spot(1120, 64).x, at(500, 64).y});
         },
         {"500 64 90 625 1 1", "1010 67 80 400 2 2"}},
        {"resize at the start",
         [this] {
             // The start snaps from 740 to 750 while the end stays at 900, leaving a duration of
             // 150.
             drag({spot(502, 64).x, at(500, 64).y}, {spot(740, 64).x, at(500, 64).y});
         },
         {"750 64 90 150 1 1", "1010 67 80 400 2 2"}},
        {"transpose",
         [this] {
             click(at(1010, 67));
             key("Up");
         },
         {"500 64 90 400 1 1", "1010 68 80 400 2 2"}},
        {"velocity",
         [this] { drag(lane(500, 90), lane(500, 30)); },
         {"500 64 30 400 1 1", "1010 67 80 400 2 2"}},
        {"typing a value",
         [this] {
             click(at(500, 64));
             // Typed values are taken as they are: 520 is not snapped to the grid.
             h.send(roll, "list 520 64 90 100 3 4 0 0");
         },
         {"520 64 90 100 3 4", "1010 67 80 400 2 2"}},
        {"cut",
         [this] {
             click(at(500, 64));
             command("cut");
         },
         {"1010 67 80 400 2 2"}},
        {"clear",
         [this] {
             // Both notes go in one step, so a single undo has to bring both back.
             command("selectall");
             command("clear");
         },
         {}},
        {"paste",
         [this] {
             command("selectall");
             command("copy");
             // The click sets the time of the paste and also empties the selection. The first copy
             // starts at 3000 and the second keeps its distance of 510 ms; the pitches stay 64 and
             // 67 although the click is at 50.
             click(spot(3000, 50));
             command("paste");
         },
         {"500 64 90 400 1 1", "1010 67 80 400 2 2", "3000 64 90 400 1 1", "3510 67 80 400 2 2"}},
        {"add",
         [this] { double_click(spot(2010, 70)); },
         {"500 64 90 400 1 1", "1010 67 80 400 2 2", "2000 70 100 125 1 1"}},
        {"quantize",
         [this] {
             // Only the second note moves, from 1010 to 1000.
             command("selectall");
             command("quantize");
         },
         {"500 64 90 400 1 1", "1000 67 80 400 2 2"}},
        {"duplicate",
         [this] {
             // Both copies land 1000 ms after their originals, so the 510 ms between them is kept.
             command("selectall");
             command("duplicate");
         },
         {"500 64 90 400 1 1", "1010 67 80 400 2 2", "1500 64 90 400 1 1", "2010 67 80 400 2 2"}},
    };
    // The cases share one fixture, so each must leave the original notes behind for the next.
    for (const Case& c : cases) {
        c.make();
        expect_both(c.after, c.edit);
        EXPECT_EQ(enabled("undo"), 1) << c.edit;
        command("undo");
        expect_both(original, std::string(c.edit) + ", undone");
        // Nothing left to undo proves that the edit was recorded as one step, even where it
        // changed several notes.
        EXPECT_EQ(enabled("undo"), 0) << c.edit;
        EXPECT_EQ(enabled("redo"), 1) << c.edit;
        command("redo");
        expect_both(c.after, std::string(c.edit) + ", redone");
        EXPECT_EQ(enabled("redo"), 0) << c.edit;
        // Undoing once more shows that a redone step can be undone again, and restores the notes
        // for the next case.
        command("undo");
        expect_both(original, c.edit);
        // The next case starts afresh: nothing selected, nothing to redo after its edit.
        key("Escape");
    }
}

TEST_F(PianorollHistory, KeysUndoAndRedo) {
    click(at(500, 64));
    key("Right");
    EXPECT_EQ(events()[0], "625 64 90 400 1 1");
    EXPECT_TRUE(key("z", 1));
    EXPECT_EQ(events()[0], "500 64 90 400 1 1");
    // With shift held the key arrives as a capital Z, and the modifiers are 1 for ctrl and 2 for
    // shift.
    EXPECT_TRUE(key("Z", 1 | 2));
    EXPECT_EQ(events()[0], "625 64 90 400 1 1");
}

TEST_F(PianorollHistory, HundredsOfStepsGoBackToTheStart) {
    click(at(500, 64));
    // 100 steps right of 125 ms each and 50 semitones up.
    for (int i = 0; i < 150; ++i)
        key(i % 3 == 0 ? "Up" : "Right");
    // 500 + 100 * 125 = 13000 and 64 + 50 = 114. The moving note has passed the one at 1010, so it
    // now comes second.
    expect_both({"1010 67 80 400 2 2", "13000 114 90 400 1 1"}, "after 150 steps");
    for (int i = 0; i < 149; ++i)
        command("undo");
    EXPECT_EQ(events()[0], "500 65 90 400 1 1"); // one step left: the first Up
    command("undo");
    expect_both(original, "after 150 undos");
    EXPECT_EQ(enabled("undo"), 0);
    for (int i = 0; i < 150; ++i)
        command("redo");
    expect_both({"1010 67 80 400 2 2", "13000 114 90 400 1 1"}, "after 150 redos");
}

// One step past the cap forgets the oldest step and keeps every later one.
TEST_F(PianorollHistory, AStepPastTheCapForgetsOnlyTheOldest) {
    // The times expected below are worked out from a cap of 1000; another cap stops the build here
    // instead of failing with puzzling numbers.
    static_assert(vyr::boxes::history_steps == 1000);
    click(at(500, 64));
    for (size_t i = 0; i < vyr::boxes::history_steps + 1; ++i)
        key("Right"); // 125 ms each
    // 500 + 1001 * 125 = 125625.
    const std::vector<std::string> moved = {"1010 67 80 400 2 2", "125625 64 90 400 1 1"};
    expect_both(moved, "after 1001 steps");
    for (size_t i = 0; i < vyr::boxes::history_steps; ++i)
        command("undo");
    // The 1000 steps kept take back 125000 ms. The forgotten first step stays in effect, so the
    // note rests at 625 and not at 500.
    expect_both({"625 64 90 400 1 1", "1010 67 80 400 2 2"}, "after 1000 undos");
    EXPECT_EQ(enabled("undo"), 0);
    command("undo");
    expect_both({"625 64 90 400 1 1", "1010 67 80 400 2 2"}, "an undo past the oldest kept");
    for (size_t i = 0; i < vyr::boxes::history_steps; ++i)
        command("redo");
    expect_both(moved, "after 1000 redos");
    EXPECT_EQ(enabled("redo"), 0);
}

TEST_F(PianorollHistory, ANoteThatUndoBringsBackIsTheOneLaterStepsName) {
    click(at(500, 64));
    key("Down");   // step 1: 64 to 63
    key("Delete"); // step 2: gone
    EXPECT_EQ(events(), std::vector<std::string>{"1010 67 80 400 2 2"});
    // The sequencer's new event has another handle than the deleted one, so step 1 must be led to
    // the new event.
    command("undo"); // back, as a new event of the sequencer
    command("undo"); // and step 1 finds it
    expect_both(original, "both undone");
    command("redo");
    command("redo");
    expect_both({"1010 67 80 400 2 2"}, "both redone");
}

TEST_F(PianorollHistory, ANoteRemovedElsewhereDropsOutOfTheHistory) {
    click(at(500, 64));
    key("Up"); // 64 to 65
    click(at(1010, 67));
    key("Up"); // 67 to 68
    using removeevent_fn = long (*)(void*, void*);
    // Calling the list directly goes round the pianoroll's own editing, so the removal is not a
    // step of the history.
    harness::module_harness::method<removeevent_fn>(list(), "removeevent")(list(), find(500, 65));
    // The pianoroll hears of the removal only when the queue is drained.
    h.host().drain();
    command("undo"); // 68 back to 67
    command("undo"); // the removed note's step changes nothing
    expect_both({"1010 67 80 400 2 2"}, "undone");
    // The first redo belongs to the removed note and must not bring it back; the second moves 67
    // to 68 again.
    command("redo");
    command("redo");
    expect_both({"1010 68 80 400 2 2"}, "redone");
}

TEST_F(PianorollHistory, UndoInTheMiddleOfADragEndsTheDrag) {
    click(at(500, 64));
    key("Up"); // to 65
    mouse(MouseKind::down, at(500, 65));
    mouse(MouseKind::drag, {at(500, 65).x + 50, at(500, 65).y});
    // Undo takes back the Up and drops the drag, so the release that follows must not move the
    // note by the 500 ms dragged.
    key("z", 1);
    mouse(MouseKind::up, {at(500, 65).x + 50, at(500, 65).y});
    expect_both(original, "undone, the drag dropped");
}

TEST_F(PianorollHistory, ANewEditForgetsWhatCouldBeRedone) {
    click(at(500, 64));
    key("Up");
    command("undo");
    EXPECT_EQ(enabled("redo"), 1);
    // The edit after an undo starts a new line of steps, so the undone Up is dropped. Down then
    // counts from the restored 64 and gives 63.
    key("Down");
    EXPECT_EQ(enabled("redo"), 0);
    EXPECT_EQ(events()[0], "500 63 90 400 1 1");
}

TEST_F(PianorollHistory, ClearingTheSequenceForgetsTheHistory) {
    click(at(500, 64));
    key("Up");
    // The clear goes to the sequencer and not to the pianoroll, which learns of it in the drain
    // below.
    h.send(seq, "clear");
    h.host().drain();
    EXPECT_EQ(enabled("undo"), 0);
    command("undo");
    EXPECT_TRUE(events().empty());
}

TEST_F(PianorollHistory, TheHistoryHoldsWhatEditsChangedNotTheSequence) {
    std::vector<std::array<int, 6>> many;
    // Pitches repeat from 40 to 79. The note at 2100 is number 10 and so has pitch 50, the one
    // clicked below.
    for (int i = 0; i < 2000; ++i)
        many.push_back({2000 + 10 * i, 40 + i % 40, 100, 50, 1, 1});
    record(many);
    // A reference and not a copy, so the checks below see the history as it stands after each
    // edit.
    const vyr::boxes::History& history =
        static_cast<vyr::boxes::pianoroll*>(static_cast<void*>(roll))->st->history;
    click(at(2100, 50)); // among 2000 notes
    key("Up");
    key("Right");
    ASSERT_EQ(history.undo.size(), 2u);
    for (const vyr::boxes::EditStep& step : history.undo) {
        EXPECT_EQ(step.changes.size(), 1u); // one value of one note
        EXPECT_TRUE(step.images.empty());
    }
    // Both steps name the same note, so they share one entry.
    EXPECT_LE(history.note_of.size(), 1u);
    // A removal keeps the note's values to bring it back: one image per note removed.
    key("Delete");
    EXPECT_EQ(history.undo.back().images.size(), 1u);
}

TEST_F(PianorollHistory, HandlesNoStepNamesAnyMoreAreForgotten) {
    std::vector<std::array<int, 6>> many;
    // These notes replace the two from SetUp, which is why exactly 5000 are named below and the
    // note at 2100 is events()[1].
    for (int i = 0; i < 5000; ++i)
        many.push_back({2000 + 100 * i, 50, 100, 50, 1, 1});
    record(many);
    const vyr::boxes::History& history =
        static_cast<vyr::boxes::pianoroll*>(static_cast<void*>(roll))->st->history;
    command("selectall");
    key("Right"); // 5000 notes named
    command("undo");
    // The undone step can still be redone, so its 5000 handles must stay.
    EXPECT_EQ(history.note_of.size(), 5000u);
    // Without this all the notes would stay selected, and the Up below could name more than one.
    key("Escape");
    click(spot(2110, 50));
    key("Up"); // the step that named them all can no longer be redone
    EXPECT_EQ(history.note_of.size(), 1u);
    EXPECT_EQ(events()[1], "2100 51 100 50 1 1");
    // Undo and redo still find the note after the other entries were dropped.
    command("undo");
    EXPECT_EQ(events()[1], "2100 50 100 50 1 1");
    command("redo");
    EXPECT_EQ(events()[1], "2100 51 100 50 1 1");
}

} // namespace
