// What the pianoroll shows: its extents as attribute pairs, the offsets, and the notes it
// paints; and that a burst of changes from the list is followed once, not once per change.
#include "pianoroll_fixture.h"

#include "box_pixels.h"
#include "core/state.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include <unistd.h>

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
    // 400 pixels of 10 ms; 200 pixels of 8 per semitone, the top edge at pitch 96.
    EXPECT_EQ(pair("visible_domain"), (std::vector<float>{0, 4000}));
    EXPECT_EQ(pair("data_domain"), (std::vector<float>{0, 4000}));
    EXPECT_EQ(pair("data_range"), (std::vector<float>{0, 128}));
    EXPECT_EQ(pair("visible_range"), (std::vector<float>{71, 25}));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(roll, gensym("offset_y")), 25);
}

TEST_F(PianorollView, TheSequenceLengthsTheDataDomainWithRoomAfterIt) {
    record({{8000, 60, 100, 1000, 1, 1}});
    EXPECT_EQ(pair("data_domain"), (std::vector<float>{0, 10000}));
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
    EXPECT_EQ(pair("visible_range"), (std::vector<float>{0, 25}));
    EXPECT_NEAR(object_attr_getfloat(roll, gensym("offset_y")), 80.46875, 1e-9);
}

TEST_F(PianorollView, ZoomChangesWhatIsVisible) {
    object_attr_setfloat(roll, gensym("zoom_x"), 2);
    object_attr_setfloat(roll, gensym("zoom_y"), 0.5);
    EXPECT_FLOAT_EQ(pair("visible_domain")[1], 2000);
    EXPECT_FLOAT_EQ(pair("visible_range")[1], 50);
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
    EXPECT_FLOAT_EQ(pair("visible_range")[0], 77);
    object_attr_setchar(roll, common_symbols_gettable()->s_lockscroll, 1);
    wheel(-1, 2);
    EXPECT_FLOAT_EQ(pair("visible_domain")[0], 400);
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
    auto picture = [&] {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("pianoroll_view_test_" + std::to_string(getpid()) + ".png"))
                                     .string();
        EXPECT_EQ(vyr::box::snapshot_box(roll, path), "");
        box_pixels::image img(path);
        std::filesystem::remove(path);
        return img;
    };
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

} // namespace
