// What the mouse and the keys do in the pianoroll beyond a click: the rubber band, resizing at
// a note's edges, the velocity lane, quantize, the arrow keys, and notes of other tracks while
// one is soloed.
#include "pianoroll_fixture.h"

using vyr::box::MouseKind;

namespace {

constexpr long shift = 2, alt = 8;

class PianorollGestures : public PianorollTest {
  protected:
    void SetUp() override {
        PianorollTest::SetUp();
        record({{500, 64, 90, 400, 1, 1}, {1010, 67, 80, 400, 2, 2}, {2030, 60, 70, 300, 1, 3}});
        capture_selections();
    }
    void drag(vyr_pt from, vyr_pt to, long modifiers = 0) {
        mouse(MouseKind::down, from, modifiers);
        mouse(MouseKind::drag, to, modifiers);
        mouse(MouseKind::up, to, modifiers);
    }
    // How many notes "clr" would remove: the selection.
    size_t selected() {
        const size_t before = events().size();
        command("clear");
        const size_t after = events().size();
        command("undo");
        return before - after;
    }
};

TEST_F(PianorollGestures, ABandOnEmptySpaceSelectsTheNotesItTouches) {
    // From before the first note at pitch 68 to the middle of the second at pitch 63.
    drag(spot(300, 68), spot(1100, 63));
    EXPECT_EQ(selected(), 2u);
    EXPECT_EQ(selections.back(), "500 64 90 400 1 1 0 0");
    // A second band replaces the selection; with Shift it adds to it.
    drag(spot(1900, 61), spot(2100, 59));
    EXPECT_EQ(selected(), 1u);
    drag(spot(300, 65), spot(600, 63), shift);
    EXPECT_EQ(selected(), 2u);
    key("Escape");
    EXPECT_EQ(enabled("cut"), 0);
}

TEST_F(PianorollGestures, ATinyBandIsAClickOnEmptySpace) {
    click(at(500, 64));
    drag(spot(3000, 50), {spot(3000, 50).x + 1, spot(3000, 50).y + 1});
    EXPECT_EQ(enabled("cut"), 0);
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(PianorollGestures, EdgesOfANoteResizeItOnTheGrid) {
    struct Case {
        const char* what;
        double grab, to;
        long modifiers;
        const char* first;
    };
    const Case cases[] = {
        {"the end, later", 898, 1160, 0, "500 64 90 625 1 1"},
        {"the end, without the grid", 898, 1160, alt, "500 64 90 662 1 1"},
        {"the end, before the start", 898, 200, 0, "500 64 90 125 1 1"},
        {"the start, later", 502, 740, 0, "750 64 90 150 1 1"},
        {"the start, earlier", 502, 130, 0, "125 64 90 775 1 1"},
    };
    for (const Case& c : cases) {
        const double y = at(500, 64).y;
        drag({spot(c.grab, 64).x, y}, {spot(c.to, 64).x, y}, c.modifiers);
        EXPECT_EQ(events()[0], c.first) << c.what;
        command("undo");
        EXPECT_EQ(events()[0], "500 64 90 400 1 1") << c.what;
    }
}

TEST_F(PianorollGestures, TheVelocityLaneSetsTheNotesVelocity) {
    drag(lane(500, 90), lane(500, 40));
    EXPECT_EQ(events()[0], "500 64 40 400 1 1");
    EXPECT_EQ(selections.back(), "500 64 40 400 1 1 0 0");
    // With several notes selected they all move by as much as the bar that is dragged.
    command("selectall");
    drag(lane(1010, 80), lane(1010, 100));
    EXPECT_EQ(events(), (std::vector<std::string>{"500 64 60 400 1 1", "1010 67 100 400 2 2",
                                                  "2030 60 90 300 1 3"}));
    // One step.
    command("undo");
    EXPECT_EQ(events()[1], "1010 67 80 400 2 2");
    // Velocities stay between 1 and 127.
    command("selectall");
    drag(lane(2030, 70), {lane(2030, 70).x, 600});
    EXPECT_EQ(events()[0], "500 64 1 400 1 1");
}

TEST_F(PianorollGestures, QuantizeMovesStartsTowardTheGridByTheStrength) {
    struct Case {
        double grid, strength;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {125, 100, {"500 64 90 400 1 1", "1000 67 80 400 2 2", "2000 60 70 300 1 3"}},
        {125, 50, {"500 64 90 400 1 1", "1005 67 80 400 2 2", "2015 60 70 300 1 3"}},
        {100, 100, {"500 64 90 400 1 1", "1000 67 80 400 2 2", "2000 60 70 300 1 3"}},
        {40, 100, {"520 64 90 400 1 1", "1000 67 80 400 2 2", "2040 60 70 300 1 3"}},
    };
    for (const Case& c : cases) {
        object_attr_setfloat(roll, gensym("grid"), c.grid);
        object_attr_setfloat(roll, gensym("strength"), c.strength);
        command("selectall");
        command("quantize");
        EXPECT_EQ(events(), c.after) << c.grid << " " << c.strength;
        EXPECT_EQ(sequencer_events(), c.after) << c.grid << " " << c.strength;
        command("undo");
    }
    // Without a grid there is nothing to quantize to.
    object_attr_setfloat(roll, gensym("grid"), 0);
    EXPECT_EQ(enabled("quantize"), 0);
}

TEST_F(PianorollGestures, ArrowKeysMoveTheSelectionByAGridStepOrAPitch) {
    struct Case {
        const char* key;
        long modifiers;
        const char* first;
    };
    const Case cases[] = {
        {"Right", 0, "625 64 90 400 1 1"},    {"Left", 0, "375 64 90 400 1 1"},
        {"Right", alt, "510 64 90 400 1 1"},  {"Up", 0, "500 65 90 400 1 1"},
        {"Down", 0, "500 63 90 400 1 1"},     {"Up", shift, "500 76 90 400 1 1"},
        {"Down", shift, "500 52 90 400 1 1"},
    };
    click(at(500, 64));
    for (const Case& c : cases) {
        EXPECT_TRUE(key(c.key, c.modifiers)) << c.key;
        EXPECT_EQ(events()[0], c.first) << c.key << " " << c.modifiers;
        command("undo");
    }
    // The selection moves as a whole and stays at time 0 or later.
    command("selectall");
    for (int i = 0; i < 6; ++i)
        key("Left");
    EXPECT_EQ(events()[0], "0 64 90 400 1 1");
    EXPECT_EQ(events()[2], "1530 60 70 300 1 3");
}

TEST_F(PianorollGestures, DeleteAndBackSpaceClearAndKeysWithoutASelectionPassOn) {
    EXPECT_FALSE(key("Delete"));
    EXPECT_FALSE(key("Up"));
    click(at(500, 64));
    EXPECT_TRUE(key("Delete"));
    click(at(1010, 67));
    EXPECT_TRUE(key("BackSpace"));
    EXPECT_EQ(events(), std::vector<std::string>{"2030 60 70 300 1 3"});
    EXPECT_FALSE(key("F5"));
}

TEST_F(PianorollGestures, DuplicateGoesRightAfterTheSelection) {
    click(at(500, 64));
    EXPECT_TRUE(key("d", 1));
    // 400 ms long, rounded up to the grid: 500 ms later.
    EXPECT_EQ(events()[1], "1000 64 90 400 1 1");
    EXPECT_EQ(selections.back(), "1000 64 90 400 1 1 0 0");
}

TEST_F(PianorollGestures, WithATrackSoloedTheOthersAreGhostsThatCannotBeEdited) {
    click(at(500, 64));
    command("solo"); // track 1
    EXPECT_EQ(object_attr_getlong(roll, gensym("solo_track")), 1);
    click(at(1010, 67)); // a ghost: nothing there to click
    EXPECT_EQ(enabled("cut"), 0);
    command("selectall");
    EXPECT_EQ(selected(), 1u); // the one note of track 1
    command("solo");
    EXPECT_EQ(object_attr_getlong(roll, gensym("solo_track")), 0);
}

} // namespace
