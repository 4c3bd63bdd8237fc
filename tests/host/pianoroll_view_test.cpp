// What the pianoroll shows: its extents as attribute pairs, the offsets, and the notes it
// paints; and that a burst of changes from the list is followed once, not once per change.
#include "pianoroll_fixture.h"

#include "core/state.h"

#include <algorithm>
#include <string>

namespace {

using PianorollView = PianorollTest;

std::vector<std::string> attribute_changes(const harness::listener& l) {
    std::vector<std::string> out;
    for (const harness::heard& n : l.notes)
        if (n.message == "attr_modified")
            out.push_back(static_cast<vyr::Attribute*>(n.data)->name->s_name);
    return out;
}

TEST_F(PianorollView, ExtentsOfAnEmptyListAreWhatIsVisible) {
    // 400 pixels of 10 ms; a roll of 400 pixels of 8 per semitone, the top edge at pitch 96.
    EXPECT_EQ(pair("visible_domain"), (std::vector<float>{0, 4000}));
    EXPECT_EQ(pair("data_domain"), (std::vector<float>{0, 4000}));
    EXPECT_EQ(pair("data_range"), (std::vector<float>{0, 128}));
    EXPECT_EQ(pair("visible_range"), (std::vector<float>{46, 50}));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(roll, gensym("offset_y")), 25);
}

TEST_F(PianorollView, TheSequenceLengthsTheDataDomainWithRoomAfterIt) {
    record({{8000, 60, 100, 1000, 1, 1}});
    EXPECT_EQ(pair("data_domain"), (std::vector<float>{0, 10000}));
}

TEST_F(PianorollView, TheDataDomainFollowsTheLastNoteBackAndForth) {
    record({{1000, 60, 100, 1000, 1, 1}, {3000, 60, 100, 1000, 1, 1}});
    EXPECT_EQ(pair("data_domain"), (std::vector<float>{0, 5000}));
    click(at(3000, 60));
    key("Delete");
    EXPECT_EQ(pair("data_domain"), (std::vector<float>{0, 4000})); // what is visible
    command("undo");
    EXPECT_EQ(pair("data_domain"), (std::vector<float>{0, 5000}));
}

TEST_F(PianorollView, OffsetsScrollWithinTheData) {
    record({{8000, 60, 100, 1000, 1, 1}});
    struct Case {
        double offset_x, left, offset_x_after;
    };
    // 4000 of 10000 ms are visible: the view can go no further than 60 percent.
    for (const Case& c : {Case{25, 2500, 25}, Case{100, 6000, 60}, Case{-5, 0, 0}}) {
        object_attr_setfloat(roll, gensym("offset_x"), c.offset_x);
        EXPECT_FLOAT_EQ(pair("visible_domain")[0], c.left) << c.offset_x;
        EXPECT_DOUBLE_EQ(object_attr_getfloat(roll, gensym("offset_x")), c.offset_x_after);
    }
    object_attr_setfloat(roll, gensym("offset_y"), 100);
    EXPECT_EQ(pair("visible_range"), (std::vector<float>{0, 50}));
    EXPECT_NEAR(object_attr_getfloat(roll, gensym("offset_y")), 60.9375, 1e-9);
}

TEST_F(PianorollView, ZoomChangesWhatIsVisible) {
    object_attr_setfloat(roll, gensym("zoom_x"), 2);
    object_attr_setfloat(roll, gensym("zoom_y"), 0.5);
    EXPECT_FLOAT_EQ(pair("visible_domain")[1], 2000);
    EXPECT_FLOAT_EQ(pair("visible_range")[1], 100);
}

TEST_F(PianorollView, ResizingTheBoxChangesTheExtents) {
    const vyr_rect r{0, 0, 800, 200};
    object_attr_set_rect(roll, common_symbols_gettable()->s_patching_rect, &r);
    EXPECT_FLOAT_EQ(pair("visible_domain")[1], 8000);
}

TEST_F(PianorollView, DataDomainComesAfterTheOtherPairsAndTheOffsetsLast) {
    heard->clear();
    object_method_imp(roll, gensym("refresh"), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(attribute_changes(*heard),
              (std::vector<std::string>{"visible_domain", "data_range", "visible_range",
                                        "data_domain", "offset_x", "offset_y"}));
}

TEST_F(PianorollView, ListenersScrollingOnNewExtentsDoNotMoveTheView) {
    object_attr_setfloat(roll, gensym("offset_y"), 40);
    // A listener that answers every new data_domain by scrolling to the top, as a scroll bar
    // following its new thumb size would.
    heard->on_notify = [&](const harness::heard& n) {
        if (n.message == "attr_modified" &&
            static_cast<vyr::Attribute*>(n.data)->name == gensym("data_domain"))
            object_attr_setfloat(roll, gensym("offset_y"), 0);
    };
    record({{8000, 60, 100, 1000, 1, 1}});
    EXPECT_DOUBLE_EQ(object_attr_getfloat(roll, gensym("offset_y")), 40);
}

TEST_F(PianorollView, RefreshBringsNotesOutOfSightIntoView) {
    record({{0, 30, 100, 500, 1, 1}, {500, 40, 100, 500, 1, 1}});
    const std::vector<float> before = pair("visible_range");
    EXPECT_GT(before[0], 40); // the view shows 71 to 96
    object_method_imp(roll, gensym("refresh"), nullptr, nullptr, nullptr, nullptr);
    const std::vector<float> after = pair("visible_range");
    EXPECT_LE(after[0], 30);
    EXPECT_GE(after[0] + after[1], 41);
    // Notes already in view stay where they are.
    object_method_imp(roll, gensym("refresh"), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(pair("visible_range"), after);
}

TEST_F(PianorollView, TheWheelScrollsUnlessScrollingIsLocked) {
    record({{8000, 60, 100, 1000, 1, 1}});
    auto wheel = [&](double dx, double dy) {
        ASSERT_EQ(vyr::box::deliver_mouse(roll, vyr::box::MouseKind::wheel, {10, 10}, 0, dx, dy),
                  "");
    };
    wheel(-1, 2); // 40 pixels later in time, six semitones higher
    EXPECT_FLOAT_EQ(pair("visible_domain")[0], 400);
    EXPECT_FLOAT_EQ(pair("visible_range")[0], 52);
    object_attr_setchar(roll, common_symbols_gettable()->s_lockscroll, 1);
    wheel(-1, 2);
    EXPECT_FLOAT_EQ(pair("visible_domain")[0], 400);
}

TEST_F(PianorollView, CtrlWheelZoomsTimeAroundThePointer) {
    record({{8000, 60, 100, 1000, 1, 1}});
    object_attr_setfloat(roll, gensym("offset_x"), 10); // 1000 ms at the left edge
    auto wheel = [&](vyr_pt pt, long modifiers, double dy) {
        ASSERT_EQ(vyr::box::deliver_mouse(roll, vyr::box::MouseKind::wheel, pt, modifiers, 0, dy),
                  "");
    };
    // The pointer at 250 pixels: 3500 ms stays under it as the zoom goes in and out.
    for (double dy : {1.0, 2.0, -3.0, -1.0}) {
        wheel({250, 100}, 1, dy);
        const std::vector<float> d = pair("visible_domain");
        EXPECT_NEAR(d[0] + 250 * d[1] / 400, 3500, 1e-3) << dy;
    }
    EXPECT_NEAR(object_attr_getfloat(roll, gensym("zoom_x")), 1 / 1.25, 1e-9);
    // Each zoom tells listeners the new extents, "data_domain" after the visible ones.
    heard->clear();
    wheel({250, 100}, 1, 1);
    const std::vector<std::string> changes = attribute_changes(*heard);
    const auto visible = std::find(changes.begin(), changes.end(), "visible_domain");
    ASSERT_NE(visible, changes.end());
    EXPECT_NE(std::find(visible, changes.end(), "data_domain"), changes.end());
    // The scroll bars hear of it: the extents and the offset changed.
    EXPECT_NEAR(object_attr_getfloat(roll, gensym("offset_x")),
                pair("visible_domain")[0] / pair("data_domain")[1] * 100, 1e-4);
    // Ctrl+Shift zooms pitch around the pointer's pitch.
    const double pitch_under = 96 - 100 / 8.0; // 83.5 at y 116
    wheel({250, ruler + 100}, 1 | 2, 1);
    EXPECT_NEAR(object_attr_getfloat(roll, gensym("zoom_y")), 1.25, 1e-9);
    const std::vector<float> r = pair("visible_range");
    EXPECT_NEAR(r[0] + r[1] - 100 / 10.0, pitch_under, 1e-3);
}

TEST_F(PianorollView, ZoomfitAndTheFirstRefreshShowTheWholeSequenceWithAMargin) {
    record({{10000, 60, 100, 1000, 1, 1}, {11000, 72, 100, 500, 1, 1}});
    object_method_imp(roll, gensym("refresh"), nullptr, nullptr, nullptr, nullptr);
    // 1500 ms of notes and 75 ms on each side.
    EXPECT_EQ(pair("visible_domain"), (std::vector<float>{9925, 1650}));
    // Pitches 60 to 72 and two rows more on each side, centred.
    std::vector<float> r = pair("visible_range");
    EXPECT_NEAR(r[1], 17, 1e-4);
    EXPECT_NEAR(r[0] + r[1] / 2, 66.5, 1e-4);
    // Scrolled and zoomed away, zoomfit brings it back.
    object_attr_setfloat(roll, gensym("zoom_x"), 0.3);
    object_attr_setfloat(roll, gensym("offset_y"), 0);
    command("zoomfit");
    EXPECT_EQ(pair("visible_domain"), (std::vector<float>{9925, 1650}));
    r = pair("visible_range");
    EXPECT_NEAR(r[0] + r[1] / 2, 66.5, 1e-4);
    // A later refresh (the window opened again) leaves the zoom as the user set it.
    object_attr_setfloat(roll, gensym("zoom_x"), 0.3);
    object_method_imp(roll, gensym("refresh"), nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(object_attr_getfloat(roll, gensym("zoom_x")), 0.3, 1e-9);
}

TEST_F(PianorollView, ABurstOfNewNotesIsFollowedOnce) {
    h.send(seq, "record");
    heard->clear();
    for (int i = 0; i < 500; ++i)
        h.send(seq, "list 10 60 100 50 1 1 0 0");
    EXPECT_TRUE(attribute_changes(*heard).empty());
    h.host().drain();
    const auto changes = attribute_changes(*heard);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), "data_domain"), 1);
    EXPECT_FLOAT_EQ(pair("data_domain")[1], 500 * 10 + 50 + 1000);
    EXPECT_LE(changes.size(), 6u); // one round of extents and offsets
}

TEST_F(PianorollView, PaintsTheNotesInViewInTheirTrackColours) {
    record({{1000, 90, 100, 1000, 1, 1}, {2000, 80, 100, 1000, 1, 2}});
    const box_pixels::image img = picture();
    ASSERT_TRUE(img.ok());
    const int y90 = static_cast<int>(at(1000, 90).y), y80 = static_cast<int>(at(2000, 80).y);
    // Track 1 is dark red, track 2 dark green, each at alpha 0.8 over the grid.
    const box_pixels::rgb red = img.at(150, y90), green = img.at(250, y80);
    EXPECT_GT(red.r, 0.55) << box_pixels::text(red);
    EXPECT_LT(red.g, 0.3) << box_pixels::text(red);
    EXPECT_GT(green.g, 0.55) << box_pixels::text(green);
    EXPECT_LT(green.r, 0.3) << box_pixels::text(green);
    object_attr_setchar(roll, gensym("track2visible"), 0);
    const box_pixels::rgb gone = picture().at(250, y80);
    EXPECT_GT(gone.r, 0.8) << box_pixels::text(gone);
    EXPECT_GT(gone.g, 0.8) << box_pixels::text(gone);
}

TEST_F(PianorollView, ShadesNotesByVelocityAndDimsGhostsOfOtherTracks) {
    record({{1000, 90, 127, 1000, 1, 1}, {1000, 88, 20, 1000, 1, 1}, {1000, 86, 127, 1000, 1, 2}});
    const int x = 155; // between grid lines
    auto g_at = [&](const box_pixels::image& img, double pitch) {
        return img.at(x, static_cast<int>(at(1000, pitch).y)).g;
    };
    const box_pixels::image img = picture();
    // Dark red at full velocity, pale at 20.
    EXPECT_LT(g_at(img, 90), 0.1);
    EXPECT_GT(g_at(img, 88), 0.6);
    EXPECT_GT(img.at(x, static_cast<int>(at(1000, 86).y)).g, 0.5); // track 2: green
    object_attr_setlong(roll, gensym("solo_track"), 1);
    const box_pixels::image solo = picture();
    EXPECT_LT(g_at(solo, 90), 0.1);
    const box_pixels::rgb ghost = solo.at(x, static_cast<int>(at(1000, 86).y));
    EXPECT_GT(ghost.r, 0.7) << box_pixels::text(ghost); // dimmed toward the background
}

TEST_F(PianorollView, TheRulerMarksSecondsAndTheLabelsStandAboveTheNotes) {
    // A note over the C4 (72) label at the left edge and one at 2 s.
    record({{0, 72, 127, 3000, 1, 3}});
    const box_pixels::image img = picture();
    // The ruler: a light band with a dark mark at each second (100 pixels apart at zoom 1).
    auto darkest = [&](int x0, int x1, int y) {
        double d = 1;
        for (int x = x0; x <= x1; ++x)
            d = std::min(d, img.at(x, y).g);
        return d;
    };
    EXPECT_LT(darkest(98, 102, 8), 0.5);
    EXPECT_GT(img.at(150, 8).g, 0.8);
    EXPECT_LT(darkest(198, 202, 8), 0.5);
    // The label's light background shows over the note's dark blue, its text dark on it.
    const int row = static_cast<int>(at(0, 72).y);
    const box_pixels::rgb under_label = img.at(22, row), note = img.at(60, row);
    EXPECT_LT(note.r, 0.3) << box_pixels::text(note);
    EXPECT_GT(under_label.r + under_label.g, 1.2) << box_pixels::text(under_label);
    double text_dark = 1;
    for (int x = 2; x < 20; ++x)
        for (int y = row - 5; y <= row + 3; ++y)
            text_dark = std::min(text_dark, img.at(x, y).r);
    EXPECT_LT(text_dark, 0.6);
}

} // namespace
