// The scroll bar under the pointer: clicks, drags, the wheel and hovering.
#include "module/widgets_fixture.h"
#include "widgets/scrollbar.h"

using vyr::box::MouseKind;
using widgets_test::WidgetsTest;

namespace {

// Sends pointer events to a real scroll bar and checks the value it lands on, what it sends and
// which zone counts as hovered. Where output matters, the listener is attached after the starting
// value is set, so the record holds only the bar's answer to the pointer. On the default bar the
// arrows take 18 units at each end and leave a track of 164. The hover zone is read straight from
// the box's struct, and expected numbers are spelled through an atom so that they match the text
// of the recorded lists.
class ScrollbarMouse : public WidgetsTest {
  protected:
    // Width 200, range 0 to 100, percentage 25, centre 50.
    vyr_object* centred_bar() {
        vyr_object* bar = make("@vyrclass scrollbar @id bar");
        send(bar, "set 50");
        listen(bar);
        return bar;
    }
    static int8_t hover(vyr_object* bar) { return reinterpret_cast<scrollbar_box*>(bar)->hover; }
    static std::string float_text(double f) {
        vyr_atom a;
        atom_setfloat(&a, static_cast<float>(f));
        return vyr::atom_text(a);
    }
};

} // namespace

TEST_F(ScrollbarMouse, ClickOnAnArrowStepsATenthOfTheRangeAndInTheTrackJumps) {
    struct Case {
        double x;
        double value;
    } cases[] = {
        {10, 40}, {190, 60}, {17.9, 40}, {18, 12.5}, // (18 - 22) / 164 * 100 raised to 12.5
    };
    // At 10 and 17.9 the start arrow takes 10 off the centre of 50, and at 190 the end arrow adds
    // 10. The point 18 already belongs to the track: it gives about -2.4, which the value rule
    // raises to half the thumb.
    for (const auto& c : cases) {
        vyr_object* bar = centred_bar();
        mouse(bar, MouseKind::down, c.x, 9, 0);
        EXPECT_FLOAT_EQ(value(bar), c.value) << c.x;
        const std::string list = "list " + float_text(c.value) + " 25";
        ASSERT_EQ(output().size(), 2u) << c.x;
        EXPECT_EQ(output()[0].rfind("modified", 0), 0u);
        EXPECT_EQ(output()[1], list);
        object_free(bar);
        // The timeline outlives the bar, so it is emptied here; otherwise the next case would
        // count more than its own two entries.
        timeline.clear();
    }
}

TEST_F(ScrollbarMouse, ModifierKeysDoNotChangeAClick) {
    vyr_object* bar = centred_bar();
    // A click at 10 without modifiers also gives 50 - 10 = 40.
    mouse(bar, MouseKind::down, 10, 9, 2 | 16);
    EXPECT_EQ(value(bar), 40);
}

TEST_F(ScrollbarMouse, StepAtTheLimitStaysThereAndStillReports) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar");
    listen(bar);
    mouse(bar, MouseKind::down, 5, 9);
    // The step gives 12.5 - 10 = 2.5, which is brought back up to 12.5.
    EXPECT_EQ(value(bar), 12.5);
    const std::vector<std::string> expected = {"modified 12.5 25", "list 12.5 25"};
    EXPECT_EQ(output(), expected);
}

TEST_F(ScrollbarMouse, DragPutsTheCentreUnderThePointer) {
    vyr_object* bar = centred_bar();
    mouse(bar, MouseKind::drag, 100, 30); // across the bar does not matter
    EXPECT_NEAR(value(bar), 78.0 / 164 * 100, 1e-4);
    mouse(bar, MouseKind::up, 100, 30);
    // Both entries come from the drag; letting the button go adds none.
    EXPECT_EQ(output().size(), 2u);
}

TEST_F(ScrollbarMouse, VerticalBarFollowsThePointerDownwards) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar @orientation 1 @patching_rect 0 0 18 200");
    mouse(bar, MouseKind::drag, 2, 100);
    EXPECT_NEAR(value(bar), 78.0 / 164 * 100, 1e-4);
    // 195 lies past 182, where the end arrow begins, so this press steps by 10 instead of jumping.
    mouse(bar, MouseKind::down, 9, 195);
    EXPECT_NEAR(value(bar), 78.0 / 164 * 100 + 10, 1e-4);
}

TEST_F(ScrollbarMouse, WheelMovesTwentyUnitsATurnAndShiftATenthOfThat) {
    struct Case {
        const char* bar;
        long modifiers;
        double dx, dy;
        double value;
    } cases[] = {
        {"@vyrclass scrollbar @id bar", 0, 1, 0, 30},
        {"@vyrclass scrollbar @id bar", 2, 1, 0, 48},
        {"@vyrclass scrollbar @id bar", 0, 0, 1, 50},
        {"@vyrclass scrollbar @id bar", 0, -0.5, 0, 60},
        {"@vyrclass scrollbar @id bar @orientation 1", 0, 1, 0, 50},
        {"@vyrclass scrollbar @id bar @orientation 1", 0, 0, 1, 30},
        {"@vyrclass scrollbar @id bar @orientation 1", 2, 0, -1, 52},
    };
    for (const auto& c : cases) {
        vyr_object* bar = make(c.bar);
        send(bar, "set 50");
        listen(bar);
        // Only the movement along the bar counts, and it is subtracted: a dx of -0.5 gives 50 + 10
        // = 60. Movement across the bar leaves 50 but still causes output.
        mouse(bar, MouseKind::wheel, 50, 9, c.modifiers, c.dx, c.dy);
        EXPECT_FLOAT_EQ(value(bar), c.value) << c.bar << " " << c.dx << " " << c.dy;
        EXPECT_EQ(output().size(), 2u);
        object_free(bar);
        timeline.clear();
    }
}

TEST_F(ScrollbarMouse, HoverFollowsTheZonesAndRedrawsOnlyWhenTheZoneChanges) {
    vyr_object* bar = centred_bar();
    auto redraws = [&] { return vyr::box::redraw_count(bar); };
    uint64_t before = redraws();
    mouse(bar, MouseKind::enter, 195, 9);
    EXPECT_EQ(hover(bar), 2);
    EXPECT_EQ(redraws(), before + 1);
    mouse(bar, MouseKind::move, 100, 9);
    EXPECT_EQ(hover(bar), 1);
    EXPECT_EQ(redraws(), before + 2);
    mouse(bar, MouseKind::move, 120, 9);
    EXPECT_EQ(redraws(), before + 2);
    mouse(bar, MouseKind::move, 3, 9);
    EXPECT_EQ(hover(bar), 3);
    EXPECT_EQ(redraws(), before + 3);
    mouse(bar, MouseKind::leave, 300, 9);
    EXPECT_EQ(hover(bar), 0);
    EXPECT_EQ(redraws(), before + 4);
    mouse(bar, MouseKind::enter, 100, 9); // entering redraws even into the same zone twice
    mouse(bar, MouseKind::enter, 100, 9);
    EXPECT_EQ(redraws(), before + 6);
    EXPECT_TRUE(output().empty());
}

TEST_F(ScrollbarMouse, BarShorterThanItsArrowsKeepsItsValueOnADrag) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar");
    resize(bar, {0, 0, 30, 18});
    send(bar, "set 40");
    listen(bar);
    // 30 - 36 leaves a track of -6, which has no position to offer, so the old value is kept and
    // sent again.
    mouse(bar, MouseKind::drag, 15, 9);
    EXPECT_EQ(value(bar), 40);
    EXPECT_EQ(output().size(), 2u);
    resize(bar, {0, 0, 36, 18});
    mouse(bar, MouseKind::down, 18, 9); // the one point of a track of length 0
    EXPECT_EQ(value(bar), 40);
}
