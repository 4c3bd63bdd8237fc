// The top patcher: boxes by name in creation order; freeing a box or the patcher cleans up.
#include "recorder.h"
#include "test_boxes.h"

#include <gtest/gtest.h>

TEST(Patcher, HoldsBoxesByNameInCreationOrder) {
    vyr::Host host;
    vyr_object* top = host.top_patcher();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(object_classname(top), gensym("patcher"));
    vyr_object* a = vyr::testing::make_box(top, "a", "print");
    vyr_object* b = vyr::testing::make_box(top, "b", "delay");
    // Both must exist before the list is compared, or null pointers could match by accident.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(vyr::patcher_boxes(top), (std::vector<vyr_object*>{a, b}));
    EXPECT_EQ(vyr::patcher_find_box(top, gensym("b")), b);
    EXPECT_EQ(vyr::box_name(b), gensym("b"));
    EXPECT_EQ(vyr::box_patcher(b), top);
    // The class is a valid one here, so the name alone causes the refusal. The next call turns
    // this round, with a free name and an unknown class.
    EXPECT_EQ(vyr::patcher_create_box(top, gensym("a"), gensym("print"), {}).error(),
              "a: name already used");
    EXPECT_EQ(vyr::patcher_create_box(top, gensym("c"), gensym("nothing"), {}).error(),
              "nothing: no such class");
    // Freeing the box is enough: it leaves both the ordered list and the lookup by name, with no
    // separate call to remove it.
    object_free(a);
    EXPECT_EQ(vyr::patcher_boxes(top), std::vector<vyr_object*>{b});
    EXPECT_EQ(vyr::patcher_find_box(top, gensym("a")), nullptr);
}

TEST(Patcher, TakesLockAndScrollAttributesAndItsWindowMessage) {
    vyr::Host host;
    // Captures from before the first call, so that the last check covers console output from the
    // attributes as well as the window message.
    vyr::ConsoleCapture console(host);
    vyr_object* top = host.top_patcher();
    // The setters return 0 for success; the value itself is read back separately.
    EXPECT_EQ(object_attr_setlong(top, vyr::common().s_locked, 1), 0);
    EXPECT_EQ(object_attr_getlong(top, vyr::common().s_locked), 1);
    EXPECT_EQ(object_attr_setchar(top, vyr::common().s_enablehscroll, 0), 0);
    EXPECT_EQ(object_attr_getchar(top, vyr::common().s_enablehscroll), 0);
    EXPECT_EQ(
        object_method_parse(top, vyr::common().s_window, "constrain 550 250 2000 2000", nullptr),
        0);
    EXPECT_TRUE(console.lines().empty());
}
