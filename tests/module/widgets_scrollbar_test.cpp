// The scroll bar's attributes, value rule, messages and output.
#include "module/widgets_fixture.h"

#include <cmath>

using widgets_test::WidgetsTest;

namespace {

using Scrollbar = WidgetsTest;

// Drives a scroll bar by text messages and attributes and checks the number it keeps, its size and
// what its listener hears. The common path is to make a bar, attach the listener, send a message
// and then read the bar back or compare the record. The timeline is compared where attribute
// notifications matter too, while output() is compared with the modified and list entries alone.
// Behind most numbers stands one rule: the value is the centre of the thumb, and it is kept half a
// thumb away from both ends of the range.
constexpr const char* plain_bar = "@vyrclass scrollbar @id bar";

} // namespace

TEST_F(Scrollbar, StartsWithItsDefaults) {
    vyr_object* bar = make(plain_bar);
    ASSERT_NE(bar, nullptr);
    // Starts at -1 so that a read which writes nothing cannot pass for the default 0.
    float range[2] = {-1, -1};
    EXPECT_EQ(object_attr_getfloat_array(bar, gensym("range"), 2, range), 2);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 100);
    EXPECT_EQ(percentage(bar), 25);
    EXPECT_EQ(value(bar), 12.5);
    EXPECT_EQ(object_attr_getchar(bar, gensym("orientation")), 0);
    const vyr_rect r = rect(bar);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.height, 18);
    float body[4] = {};
    // Colours are four doubles; read as floats they keep their parts.
    EXPECT_EQ(object_attr_getfloat_array(bar, gensym("bodycolor"), 4, body), 4);
    EXPECT_NEAR(body[2], 0.852, 1e-6);
    EXPECT_NEAR(body[3], 0.75, 1e-6);
}

TEST_F(Scrollbar, SetKeepsTheCentreHalfAThumbFromTheEndsWithoutOutput) {
    vyr_object* bar = make(plain_bar);
    listen(bar);
    struct Case {
        const char* message;
        double value;
    } cases[] = {{"set 0", 12.5}, {"set 100", 87.5}, {"set 50", 50}, {"set -1e9", 12.5}};
    // Half of a 25 percent thumb is 12.5, so on the range 0 to 100 the centre is held between 12.5
    // and 87.5.
    for (const auto& c : cases) {
        send(bar, c.message);
        EXPECT_EQ(value(bar), c.value) << c.message;
    }
    // The whole timeline must be empty, so "set" may not cause an attribute notification either.
    EXPECT_TRUE(timeline.empty());
}

TEST_F(Scrollbar, IntOutsideTheRangeIsBroughtInThenNotifiedThenSent) {
    vyr_object* bar = make(plain_bar);
    listen(bar);
    send(bar, "200");
    EXPECT_EQ(value(bar), 87.5);
    const std::vector<std::string> expected = {"attr_modified value", "modified 87.5 25",
                                               "list 87.5 25"};
    EXPECT_EQ(timeline, expected);
}

TEST_F(Scrollbar, FloatAndBangSendTheValueAndPercentage) {
    vyr_object* bar = make(plain_bar);
    listen(bar);
    send(bar, "33.25");
    send(bar, "bang");
    const std::vector<std::string> expected = {"modified 33.25 25", "list 33.25 25",
                                               "modified 33.25 25", "list 33.25 25"};
    EXPECT_EQ(output(), expected);
}

TEST_F(Scrollbar, ValueCannotBeSetByMessage) {
    vyr_object* bar = make(plain_bar);
    // A message is refused here, although "@value" in the text a box is made from does take
    // effect, as the saved value of 40 further down shows.
    h.send(bar, "value 60");
    EXPECT_EQ(value(bar), 12.5);
}

TEST_F(Scrollbar, PercentageIsClippedToTenToAHundred) {
    vyr_object* bar = make(plain_bar);
    send(bar, "percentage 5");
    EXPECT_EQ(percentage(bar), 10);
    send(bar, "percentage 150");
    EXPECT_EQ(percentage(bar), 100);
    // At 100 percent half the thumb is 50, so the lower and upper bounds meet at 50 and every
    // request ends there.
    for (const char* m : {"set 0", "set 30", "set 100"}) {
        send(bar, m);
        EXPECT_EQ(value(bar), 50) << m;
    }
}

TEST_F(Scrollbar, ThumbWiderThanBothEndsLowersEveryValueFurther) {
    vyr_object* bar = make(plain_bar);
    send(bar, "range 0 20");
    // lower bound 12.5, upper 20 - 20 * 0.125 = 17.5; p 25 exceeds both ends: 5 less.
    struct Case {
        const char* message;
        double value;
    } cases[] = {{"set 0", 7.5}, {"set 15", 10}, {"set 100", 12.5}};
    // The 5 is 25 - 20. A request of 15 is already within the bounds, so only the 5 comes off and
    // 10 is left; 100 is first lowered to 17.5 and then to 12.5.
    for (const auto& c : cases) {
        send(bar, c.message);
        EXPECT_FLOAT_EQ(value(bar), c.value) << c.message;
    }
}

TEST_F(Scrollbar, PercentageThroughTheAttributeRerunsTheRuleAndReports) {
    vyr_object* bar = make(plain_bar);
    listen(bar);
    send(bar, "percentage 50");
    // Half the thumb is now 25, so the old centre of 12.5 no longer fits and moves up.
    EXPECT_EQ(value(bar), 25);
    const std::vector<std::string> expected = {"modified 25 50", "list 25 50"};
    EXPECT_EQ(output(), expected);
}

TEST_F(Scrollbar, ListenerChangingTheBarDuringOutputGetsNoNestedOutput) {
    vyr_object* bar = make(plain_bar);
    harness::listener& l = listen(bar);
    bool once = false;
    l.on_notify = [&](const harness::heard& n) {
        // This handler takes the place of the listener's own, so it has to record the notification
        // itself.
        timeline.push_back(describe(n));
        if (n.message == "modified" && !once) {
            once = true;
            // The bar is now between its "modified" and its "list". The new percentage moves the
            // centre to 25 at once, but must not start a second pair of entries inside the first.
            object_attr_setfloat(bar, gensym("percentage"), 50);
        }
    };
    send(bar, "0");
    // The outer output goes on with the numbers it started with; the bar itself is updated.
    const std::vector<std::string> expected = {"modified 12.5 25", "list 12.5 25"};
    EXPECT_EQ(output(), expected);
    EXPECT_EQ(percentage(bar), 50);
    EXPECT_EQ(value(bar), 25);
    // With the outer output finished, the bar sends again, now with the updated numbers.
    send(bar, "bang");
    EXPECT_EQ(output().back(), "list 25 50");
}

TEST_F(Scrollbar, SetpercentageResizesTheThumbSilently) {
    vyr_object* bar = make(plain_bar);
    listen(bar);
    send(bar, "setpercentage 50");
    EXPECT_EQ(percentage(bar), 50);
    EXPECT_EQ(value(bar), 25); // the centre keeps half the new thumb from the start
    // Clipped to the same limits as the attribute, 10 and 100.
    send(bar, "setpercentage 0");
    EXPECT_EQ(percentage(bar), 10);
    send(bar, "setpercentage 400");
    EXPECT_EQ(percentage(bar), 100);
    EXPECT_EQ(value(bar), 50);
    EXPECT_TRUE(output().empty());
}

TEST_F(Scrollbar, AssistNamesItsInletsAndItsOneOutlet) {
    vyr_object* bar = make(plain_bar);
    auto assist =
        harness::module_harness::method<void (*)(void*, void*, long, long, char*)>(bar, "assist");
    ASSERT_NE(assist, nullptr);
    struct Case {
        long io, index;
        const char* text;
    } cases[] = {{1, 0, "Input"}, {1, 3, "Input"}, {2, 0, "Output"}, {2, 1, "untouched"}};
    for (const auto& c : cases) {
        // Filled anew for each case, so that an index without a text shows as an unchanged buffer:
        // any inlet index gets an answer, but only outlet 0 does.
        char text[512] = "untouched";
        assist(bar, nullptr, c.io, c.index, text);
        EXPECT_STREQ(text, c.text) << c.io << " " << c.index;
    }
}

TEST_F(Scrollbar, KeepsItsThicknessAcrossTheAxisOnResize) {
    vyr_object* h_bar = make(plain_bar);
    resize(h_bar, {5, 6, 300, 40});
    vyr_rect r = rect(h_bar);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 18);
    vyr_object* v_bar =
        make("@vyrclass scrollbar @id vbar @orientation 1 @patching_rect 0 0 16 482");
    // Before the box was ready its size stood as given.
    EXPECT_EQ(rect(v_bar).width, 16);
    // Once the box is ready, a resize forces the thickness to 18 whatever width is asked for, and
    // only the length of 300 is taken over.
    resize(v_bar, {0, 0, 50, 300});
    r = rect(v_bar);
    EXPECT_EQ(r.width, 18);
    EXPECT_EQ(r.height, 300);
}

TEST_F(Scrollbar, TurningTheBarAfterConstructionSwapsItsSize) {
    vyr_object* bar = make(plain_bar);
    send(bar, "orientation 1");
    EXPECT_EQ(rect(bar).width, 18);
    EXPECT_EQ(rect(bar).height, 200);
    send(bar, "orientation 0");
    EXPECT_EQ(rect(bar).width, 200);
    EXPECT_EQ(rect(bar).height, 18);
}

TEST_F(Scrollbar, SavedValueAndColoursComeBackFromTheDictionary) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar @percentage 30 @value 40 "
                           "@arrowcolorh 0.1 0.2 0.3 0.4 @range 0 50");
    // With a thumb of 30 percent the centre may lie between 15 and 42.5 on the range 0 to 50, so
    // 40 comes back unchanged.
    EXPECT_EQ(value(bar), 40);
    EXPECT_FLOAT_EQ(percentage(bar), 30);
    float c[4] = {};
    object_attr_getfloat_array(bar, gensym("arrowcolorh"), 4, c);
    EXPECT_FLOAT_EQ(c[0], 0.1f);
    EXPECT_FLOAT_EQ(c[3], 0.4f);
}

TEST_F(Scrollbar, EqualRangeEndsNeverStoreOrSendANumberThatIsNotOne) {
    vyr_object* bar = make("@vyrclass scrollbar @id bar @range 50 50");
    listen(bar);
    // The range has length 0, so any step that divides by its length would give infinity or NaN.
    // Each way of changing the value is tried once.
    send(bar, "60");
    mouse(bar, vyr::box::MouseKind::drag, 100, 9);
    mouse(bar, vyr::box::MouseKind::down, 100, 9);
    mouse(bar, vyr::box::MouseKind::wheel, 100, 9, 0, 1, 0);
    EXPECT_TRUE(std::isfinite(value(bar)));
    for (const auto& e : output())
        EXPECT_EQ(e.find("nan"), std::string::npos) << e;
    // Four inputs, each answered by one "modified" and one "list".
    EXPECT_EQ(output().size(), 8u);
    // Drawing has to place the thumb on the same empty range, so it is tried as well.
    EXPECT_TRUE(snapshot(bar).ok());
}
