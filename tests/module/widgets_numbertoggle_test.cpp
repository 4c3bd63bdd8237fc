// The numbertoggle box: clicks, what listeners hear, and how it looks.
#include "module/widgets_fixture.h"

using box_pixels::near;
using box_pixels::rgb;
using vyr::box::MouseKind;
using widgets_test::WidgetsTest;

namespace {

using Numbertoggle = WidgetsTest;

// Reads the state through its attribute, as a patch would, so the tests check the value the box
// reports.
long state(vyr_object* t) {
    return static_cast<long>(object_attr_getlong(t, gensym("state")));
}

} // namespace

// The template gives no rectangle, so the size read here is the box's own default.
TEST_F(Numbertoggle, StartsOffShowingZeroAtItsDefaultSize) {
    vyr_object* t = make("@vyrclass numbertoggle @id t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(state(t), 0);
    EXPECT_EQ(object_attr_getlong(t, gensym("number")), 0);
    EXPECT_EQ(rect(t).width, 15);
    EXPECT_EQ(rect(t).height, 17);
}

TEST_F(Numbertoggle, ClickAnywhereWithAnyKeysFlipsTheStateAndOnlyTellsListeners) {
    vyr_object* t = make("@vyrclass numbertoggle @id t");
    listen(t);
    // The two clicks are near opposite corners of the 15 by 17 box, the second with modifier keys
    // held, to show that neither the place nor the keys matter.
    mouse(t, MouseKind::down, 1, 1, 0);
    EXPECT_EQ(state(t), 1);
    mouse(t, MouseKind::down, 14, 16, 2 | 4);
    EXPECT_EQ(state(t), 0);
    // Outlet messages would be in this same timeline, so comparing all of it checks both things at
    // once: one notice for each click and no output.
    const std::vector<std::string> expected = {"attr_modified state", "attr_modified state"};
    EXPECT_EQ(timeline, expected); // nothing left the outlet
}

TEST_F(Numbertoggle, AnyNonZeroStateIsOnAndTheNextClickTurnsItOff) {
    vyr_object* t = make("@vyrclass numbertoggle @id t");
    // A click must test for non-zero and not compare with 1: from 5 it goes to 0, not to 1.
    send(t, "state 5");
    const box_pixels::image on = snapshot(t);
    EXPECT_TRUE(near(on.at(2, 10), rgb{0.7, 0.7, 0.7}));
    mouse(t, MouseKind::down, 7, 7);
    EXPECT_EQ(state(t), 0);
}

TEST_F(Numbertoggle, OnShowsAGreyFieldSixteenHighWithTheBarFromTwelveToSixteenAndAFrame) {
    vyr_object* t = make("@vyrclass numbertoggle @id t @state 1 @number 3 @color 0 0.6 0 0.8");
    const box_pixels::image png = snapshot(t);
    ASSERT_EQ(png.width(), 15);
    ASSERT_EQ(png.height(), 17);
    const rgb grey{0.7, 0.7, 0.7};
    // The colour has an alpha of 0.8, so the bar is expected as a mix with the grey under it:
    // green is 0.8 * 0.6 + 0.2 * 0.7 = 0.62, red and blue 0.2 * 0.7 = 0.14.
    const rgb bar = box_pixels::over({0, 0.6, 0}, 0.8, grey);
    const rgb frame{0.2, 0.2, 0.2};
    // Row 11 is the last row above the bar, which fills rows 12 to 15. Row 16 belongs to the
    // frame.
    EXPECT_TRUE(near(png.at(2, 11), grey)) << box_pixels::text(png.at(2, 11));
    for (int y = 12; y < 16; ++y)
        EXPECT_TRUE(near(png.at(7, y), bar, 0.03)) << y << " " << box_pixels::text(png.at(7, y));
    // The frame: the outer ring of pixels, all round.
    for (auto [x, y] : {std::pair{0, 8}, {14, 8}, {7, 0}, {7, 16}, {0, 13}})
        EXPECT_TRUE(near(png.at(x, y), frame, 0.03)) << x << "," << y;
    // The number is drawn in the dark text grey, above the bar.
    EXPECT_NEAR(png.darkest(2, 1, 12, 9), 0.2, 0.2);
}

TEST_F(Numbertoggle, OffShowsLightGreyWithALighterNumber) {
    vyr_object* t = make("@vyrclass numbertoggle @id t @number 3");
    const box_pixels::image png = snapshot(t);
    EXPECT_TRUE(near(png.at(2, 11), rgb{0.9, 0.9, 0.9}));
    EXPECT_TRUE(near(png.at(7, 14), rgb{0.9, 0.9, 0.9})); // no bar
    // The darkest pixel in the number's area stands for its ink. It has to be darker than the 0.9
    // background, so that a number is there at all, yet clearly lighter than the dark text of the
    // on state.
    const double number = png.darkest(2, 1, 12, 9);
    EXPECT_GT(number, 0.68);
    EXPECT_LT(number, 0.85);
}

TEST_F(Numbertoggle, NumberIsWrittenWithItsSignAndCutToFifteenCharacters) {
    // Ink reaches further left for "-7" than for "7"; sixteen digits show as fifteen.
    auto ink_left = [](const box_pixels::image& png) {
        // Skips the outermost columns, where the frame would count as ink. With no ink at all it
        // gives the full width, so a missing minus number fails the comparison below.
        for (int x = 1; x < png.width() - 1; ++x)
            if (png.darkest(x, 1, x, 9) < 0.8) return x;
        return png.width();
    };
    auto ink_right = [](const box_pixels::image& png) {
        for (int x = png.width() - 2; x > 0; --x)
            if (png.darkest(x, 1, x, 9) < 0.8) return x;
        return 0;
    };
    // Wider than the default, so that there is room on both sides for the sign to move the left
    // edge.
    vyr_object* plain = make("@vyrclass numbertoggle @id a @number 7 @patching_rect 0 0 40 17");
    vyr_object* negative = make("@vyrclass numbertoggle @id b @number -7 @patching_rect 0 0 40 17");
    // The extra 1 asks for a shift of more than one pixel, which a slight difference in drawing
    // would not give.
    EXPECT_LT(ink_left(snapshot(negative)), ink_left(snapshot(plain)) - 1);
    vyr_object* fifteen =
        make("@vyrclass numbertoggle @id c @number 111111111111111 @patching_rect 0 0 150 17");
    vyr_object* sixteen =
        make("@vyrclass numbertoggle @id d @number 1111111111111111 @patching_rect 0 0 150 17");
    const box_pixels::image p15 = snapshot(fifteen), p16 = snapshot(sixteen);
    // Cut text is still centred by its own width, so both show the same fifteen digits.
    EXPECT_EQ(ink_right(p16) - ink_left(p16), ink_right(p15) - ink_left(p15));
    // The same width alone could still be in another place. The same left edge as well shows that
    // the cut happens before the text is centred.
    EXPECT_EQ(ink_left(p16), ink_left(p15));
}
