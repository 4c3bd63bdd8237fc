// How the scroll bar looks: the thumb where its value is, and the lit parts under the pointer.
#include "module/widgets_fixture.h"

using box_pixels::near;
using box_pixels::over;
using box_pixels::rgb;
using box_pixels::white;
using vyr::box::MouseKind;
using widgets_test::WidgetsTest;

namespace {

using ScrollbarPaint = WidgetsTest;

// The default colours over white, as they show where they overlap.
const rgb gutter = over({0.487, 0.487, 0.5}, 0.125, white);
const rgb gutter_lit = over({0.487, 0.487, 0.5}, 0.5, white);
const rgb body_on_gutter = over({0.75, 0.75, 0.852}, 0.75, gutter);
const rgb arrow_plain = over({0.75, 0.75, 0.852}, 0.75, white);
const rgb arrow_lit{0.996, 0.996, 0.996};

} // namespace

TEST_F(ScrollbarPaint, NewBarDrawsItsThumbAtTheStartOfTheGutter) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar");
    const box_pixels::image png = snapshot(bar);
    ASSERT_EQ(png.width(), 200);
    ASSERT_EQ(png.height(), 18);
    // Centre 12.5 of 100 on a track of 164: c = 42.5, thumb 41 long from 22; body 23 to 54.
    EXPECT_TRUE(near(png.at(20, 9), white)) << box_pixels::text(png.at(20, 9));
    EXPECT_TRUE(near(png.at(24, 9), body_on_gutter)) << box_pixels::text(png.at(24, 9));
    EXPECT_TRUE(near(png.at(30, 4), body_on_gutter));
    EXPECT_TRUE(near(png.at(100, 9), gutter)) << box_pixels::text(png.at(100, 9));
    EXPECT_TRUE(near(png.at(100, 3), white)); // the gutter stops 6 from the edge
    EXPECT_LT(png.darkest(34, 5, 34, 12), png.at(30, 9).r - 0.05); // the grip at c - 8
}

TEST_F(ScrollbarPaint, ThumbMovesWithTheValue) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar");
    send(bar, "set 87.5");
    const box_pixels::image png = snapshot(bar);
    // c = 165.5, body from 146 to 177.
    EXPECT_TRUE(near(png.at(150, 4), body_on_gutter));
    EXPECT_TRUE(near(png.at(30, 9), gutter));
}

TEST_F(ScrollbarPaint, OnlyTheEndArrowLightsWhenThePointerIsOverIt) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar");
    const box_pixels::image before = snapshot(bar);
    EXPECT_TRUE(near(before.at(187, 9), arrow_plain)) << box_pixels::text(before.at(187, 9));
    mouse(bar, MouseKind::enter, 195, 9);
    const box_pixels::image lit = snapshot(bar);
    EXPECT_TRUE(near(lit.at(187, 9), arrow_lit)) << box_pixels::text(lit.at(187, 9));
    EXPECT_TRUE(near(lit.at(10, 9), arrow_plain)); // the start arrow stays plain
    EXPECT_TRUE(near(lit.at(100, 9), gutter));     // and so do the track and the thumb
    EXPECT_TRUE(near(lit.at(30, 4), body_on_gutter));
}

TEST_F(ScrollbarPaint, TrackLightsWhenThePointerIsOverIt) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar");
    mouse(bar, MouseKind::enter, 100, 9);
    const box_pixels::image png = snapshot(bar);
    EXPECT_TRUE(near(png.at(100, 9), gutter_lit));
    EXPECT_TRUE(near(png.at(187, 9), arrow_plain));
}

TEST_F(ScrollbarPaint, VerticalBarRunsDownwards) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar @orientation 1 @patching_rect 0 0 18 200");
    const box_pixels::image png = snapshot(bar);
    ASSERT_EQ(png.width(), 18);
    EXPECT_TRUE(near(png.at(9, 24), body_on_gutter));
    EXPECT_TRUE(near(png.at(9, 100), gutter));
    EXPECT_TRUE(near(png.at(9, 187), arrow_plain));
}

TEST_F(ScrollbarPaint, BarShorterThanItsArrowsDrawsOnlyTheArrows) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar @patching_rect 0 0 30 18");
    const box_pixels::image png = snapshot(bar);
    ASSERT_EQ(png.width(), 30);
    EXPECT_TRUE(near(png.at(10, 9), arrow_plain));
    // Where a thumb of negative length would have been drawn, below the end arrow.
    EXPECT_TRUE(near(png.at(21, 15), white)) << box_pixels::text(png.at(21, 15));
}
