// The drawing calls on cairo, checked at the pixels they touch.
#include "draw/graphics.h"
#include "host/box_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

using box_pixels::near;
using box_pixels::rgb;

namespace {

// Any object pointer serves as a view key; the drawing layer only compares it.
vyr_object* const view = reinterpret_cast<vyr_object*>(0x1000);

// Writes the canvas to a PNG and loads it back, so the checks see finished pixels. The tests build
// it after their PaintScope has closed.
struct Drawn {
    box_pixels::image png;
    explicit Drawn(vyr::draw::Canvas& canvas) : png(write(canvas)) {}
    static std::string write(vyr::draw::Canvas& canvas) {
        // The process id and the test name keep the files of tests running side by side apart.
        // Within one test the path is the same each time.
        std::string path = ::testing::TempDir() + "box_drawing_" + std::to_string(getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        EXPECT_EQ(canvas.write_png(path.c_str()), VYR_ERR_NONE);
        return path;
    }
};

constexpr rgb red{1, 0, 0};
constexpr rgb white{1, 1, 1};

} // namespace

TEST(BoxDrawing, PaintsInBoxLocalCoordinatesClippedToTheBox) {
    vyr::draw::Canvas canvas(40, 30);
    {
        // The box covers pixel columns 10 to 29 and rows 5 to 14, so the checks below sit on its
        // two inner corners and just outside its edges.
        vyr::draw::PaintScope scope(view, canvas.cr(), {10, 5, 20, 10});
        vyr_jgraphics* g = patcherview_get_jgraphics(view);
        ASSERT_NE(g, nullptr);
        jgraphics_set_source_rgb(g, 1, 0, 0);
        // Far larger than the box on all sides, so only the clip can keep the red inside it.
        jgraphics_rectangle(g, -100, -100, 1000, 1000);
        jgraphics_fill(g);
    }
    Drawn d(canvas);
    EXPECT_TRUE(near(d.png.at(10, 5), red));
    EXPECT_TRUE(near(d.png.at(29, 14), red));
    EXPECT_TRUE(near(d.png.at(9, 5), white));
    EXPECT_TRUE(near(d.png.at(30, 14), white));
    EXPECT_TRUE(near(d.png.at(10, 15), white));
}

TEST(BoxDrawing, ContextExistsOnlyDuringAPaintAndNullDrawsNothing) {
    EXPECT_EQ(patcherview_get_jgraphics(view), nullptr);
    vyr::draw::Canvas canvas(4, 4);
    {
        vyr::draw::PaintScope outer(view, canvas.cr(), {0, 0, 4, 4});
        vyr_jgraphics* g = patcherview_get_jgraphics(view);
        {
            // A nested paint of the same view gets a context of its own, and the outer one must be
            // back in place when this scope ends.
            vyr::draw::PaintScope inner(view, canvas.cr(), {1, 1, 2, 2});
            EXPECT_NE(patcherview_get_jgraphics(view), g);
        }
        EXPECT_EQ(patcherview_get_jgraphics(view), g);
    }
    EXPECT_EQ(patcherview_get_jgraphics(view), nullptr);
    jgraphics_set_source_rgb(nullptr, 1, 0, 0);
    jgraphics_rectangle(nullptr, 0, 0, 4, 4);
    jgraphics_fill(nullptr);
    jgraphics_show_text(nullptr, "x");
    // Starting from -1 shows that measuring without a context really writes zeros and does not
    // just leave the variables alone.
    double w = -1, h = -1;
    jgraphics_text_measure(nullptr, "x", &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(BoxDrawing, NonFiniteNumbersDrawNothingAndLeaveTheSurfaceWorking) {
    vyr::draw::Canvas canvas(10, 10);
    {
        vyr::draw::PaintScope scope(view, canvas.cr(), {0, 0, 10, 10});
        vyr_jgraphics* g = patcherview_get_jgraphics(view);
        jgraphics_set_source_rgb(g, 1, 0, 0);
        // An error in cairo sticks to its context and silences later drawing, so the blue square
        // at the end also proves that none of these calls left one behind.
        jgraphics_rectangle(g, NAN, 0, 5, 5);
        jgraphics_rectangle(g, 0, 0, INFINITY, 5);
        jgraphics_fill(g);
        jgraphics_set_line_width(g, NAN);
        jgraphics_move_to(g, 0, NAN);
        jgraphics_line_to(g, NAN, NAN);
        jgraphics_stroke(g);
        jgraphics_set_source_rgb(g, NAN, 0, 1); // a NaN part counts as 0
        // With NaN taken as 0 the source is pure blue, and the square fills pixels 5 to 9 both
        // ways, which includes the one checked at 7, 7.
        jgraphics_rectangle(g, 5, 5, 5, 5);
        jgraphics_fill(g);
    }
    EXPECT_TRUE(canvas.ok());
    Drawn d(canvas);
    EXPECT_TRUE(near(d.png.at(2, 2), white));
    EXPECT_TRUE(near(d.png.at(7, 7), rgb{0, 0, 1}));
}

TEST(BoxDrawing, AlphaBlendsAndOneUnitLinesOnHalfPixelsCoverOnePixel) {
    vyr::draw::Canvas canvas(10, 10);
    {
        vyr::draw::PaintScope scope(view, canvas.cr(), {0, 0, 10, 10});
        vyr_jgraphics* g = patcherview_get_jgraphics(view);
        // Half of black over the white canvas leaves 0.5 in each part.
        const vyr_rgba half_black{0, 0, 0, 0.5};
        jgraphics_set_source_jrgba(g, &half_black);
        jgraphics_rectangle(g, 0, 0, 5, 10);
        jgraphics_fill(g);
        jgraphics_set_source_rgba(g, 0, 0, 1, 1);
        jgraphics_set_line_width(g, 1);
        // A line one unit wide centred on 7.5 spans 7 to 8 and fills column 7 exactly. Centred on
        // 7 it would spread half its strength over columns 6 and 7.
        jgraphics_move_to(g, 7.5, 0);
        jgraphics_line_to(g, 7.5, 10);
        jgraphics_stroke(g);
        // This triangle has corners 0,9 and 3,9 and 0,6. Pixel 0, 8 lies wholly inside it, so
        // opaque blue replaces the grey painted there earlier.
        jgraphics_move_to(g, 0, 9);
        jgraphics_line_to(g, 3, 9);
        jgraphics_line_to(g, 0, 6);
        jgraphics_close_path(g);
        jgraphics_fill(g);
    }
    Drawn d(canvas);
    EXPECT_TRUE(near(d.png.at(2, 2), rgb{0.5, 0.5, 0.5}, 0.01));
    EXPECT_TRUE(near(d.png.at(7, 4), rgb{0, 0, 1}));
    EXPECT_TRUE(near(d.png.at(6, 4), white));
    EXPECT_TRUE(near(d.png.at(8, 4), white));
    EXPECT_TRUE(near(d.png.at(0, 8), rgb{0, 0, 1}, 0.1));
}

TEST(BoxDrawing, TextIsMeasuredByAdvanceAndLineHeightAndSitsOnItsBaseline) {
    vyr::draw::Canvas canvas(40, 30);
    double w1 = 0, h1 = 0, w2 = 0, h2 = 0, wg = 0, hg = 0;
    {
        vyr::draw::PaintScope scope(view, canvas.cr(), {0, 0, 40, 30});
        vyr_jgraphics* g = patcherview_get_jgraphics(view);
        jgraphics_select_font_face(g, systemfontname(), VYR_FONT_SLANT_NORMAL,
                                   VYR_FONT_WEIGHT_NORMAL);
        jgraphics_set_font_size(g, 9);
        // Two digits must be twice as wide as one, which holds for advances but not for the
        // extents of the ink. "Ag" reaches above and below a digit, yet must report the same
        // height.
        jgraphics_text_measure(g, "0", &w1, &h1);
        jgraphics_text_measure(g, "00", &w2, &h2);
        jgraphics_text_measure(g, "Ag", &wg, &hg);
        jgraphics_set_source_rgb(g, 0, 0, 0);
        jgraphics_move_to(g, 5, 20);
        jgraphics_show_text(g, "88");
    }
    EXPECT_GT(w1, 3);
    EXPECT_NEAR(w2, 2 * w1, 0.01);
    EXPECT_GT(h1, 9);
    EXPECT_LT(h1, 13);
    EXPECT_EQ(h1, hg); // one line height for every text of a font
    Drawn d(canvas);
    EXPECT_LT(d.png.darkest(5, 12, 20, 19), 0.5); // digits stand on the baseline at y 20
    // Digits have no descenders, so everything from row 21 down stays nearly white. Row 20 is in
    // neither check, so a smoothed edge spilling over the baseline does no harm.
    EXPECT_GT(d.png.darkest(0, 21, 39, 29), 0.9);
    EXPECT_GT(d.png.darkest(0, 0, 39, 10), 0.9);
}

TEST(BoxTheme, NamedColoursFontAndTexts) {
    vyr_rgba c{};
    jcolor_getcolor(gensym("toolbar_background_active"), &c);
    EXPECT_EQ(c.alpha, 1);
    vyr_rgba unknown{};
    // A name that is not known yields mid grey, not the zeros the variable started with.
    jcolor_getcolor(gensym("no_such_colour_anywhere"), &unknown);
    EXPECT_EQ(unknown.red, 0.5);
    EXPECT_EQ(unknown.green, 0.5);
    EXPECT_EQ(unknown.blue, 0.5);
    EXPECT_STRNE(systemfontname(), "");
    // Symbols are unique per text, so comparing pointers shows that the text came back
    // untranslated.
    EXPECT_EQ(gensym_tr("Range"), gensym("Range"));
}
