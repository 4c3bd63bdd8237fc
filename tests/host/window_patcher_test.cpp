// Patcher windows: made from a dictionary, opened by "front" with one view, limited by
// "window constrain", announcing view changes, freeing everything with the patcher.
#include "window_fixture.h"

#include "module/module_harness.h"

namespace {

using window_test::WindowTest;

// Exercises a patcher's window from outside, through attributes, the "front" and "window"
// messages, and vyr::window's resize and close. Results are read from the patcher's first view,
// from front_window(), from console lines and from notes a listener collects. The patcher starts
// without a view, so tests that measure or listen to the view call open() first. Tests that free
// or close the patcher first swap the fixture's pointer for null, so it never points at a dead
// object.
TEST_F(WindowTest, PatcherTakesTheWindowAttributesOfItsDictionary) {
    float rect[4] = {};
    EXPECT_EQ(object_attr_getfloat_array(patcher, gensym("defrect"), 4, rect), 4);
    // The four numbers are left, top, width and height, so the 920 by 540 here is the size the
    // view has once opened.
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{100, 100, 920, 540}));
    EXPECT_EQ(object_attr_getsym(patcher, gensym("title")), gensym("scrivlet"));
    EXPECT_EQ(object_attr_getchar(patcher, gensym("presentation")), 0);
    EXPECT_EQ(object_attr_getchar(patcher, gensym("toolbarvisible")), 0);
    float bg[4] = {};
    object_attr_getfloat_array(patcher, gensym("bgcolor"), 4, bg);
    EXPECT_FLOAT_EQ(bg[2], 0.6f);
    // Until it is shown, the patcher has no window.
    EXPECT_EQ(jpatcher_get_firstview(patcher), nullptr);
    EXPECT_EQ(vyr::window::front_window(), nullptr);
}

TEST_F(WindowTest, FrontOpensOneViewAtTheDefaultSizeAndBringsTheWindowForward) {
    open();
    vyr_object* view = jpatcher_get_firstview(patcher);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_attr_getobj(patcher, gensym("firstview")), view);
    const vyr_rect r = view_rect();
    // Only the size of defrect reaches the view: its rect starts at 0, 0 although the window's
    // starts at 100, 100.
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}),
              (std::vector<double>{0, 0, 920, 540}));
    // A second patcher takes the front, so that the next open() has a window to displace.
    vyr_object* other = window_test::make_patcher("@defrect 0. 0. 300. 200.");
    object_method_imp(other, gensym("front"), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(vyr::window::front_window(), other);
    open();
    // Opening again must reuse the view; a new pointer here would mean a second view on the same
    // patcher.
    EXPECT_EQ(jpatcher_get_firstview(patcher), view);
    EXPECT_EQ(vyr::window::front_window(), patcher);
    object_free(other);
    EXPECT_EQ(vyr::window::front_window(), patcher);
}

TEST_F(WindowTest, ConstrainBoundsTheWindowSize) {
    // The order is minimum width, minimum height, maximum width, maximum height. The limits are
    // given before the window exists and must still hold once it opens.
    object_method_parse(patcher, gensym("window"), "constrain 550 250 2000 2000", nullptr);
    open();
    struct Case {
        double w, h, want_w, want_h;
    };
    // One size below both minimums, one above both maximums and one inside: 100 by 100 grows to
    // 550 by 250, 3000 by 3000 shrinks to 2000 by 2000, and 700 by 300 is kept.
    for (const Case& c :
         {Case{100, 100, 550, 250}, Case{3000, 3000, 2000, 2000}, Case{700, 300, 700, 300}}) {
        // An empty string means success, so a size brought within the limits does not count as an
        // error.
        EXPECT_EQ(vyr::window::resize(patcher, c.w, c.h), "");
        EXPECT_EQ(view_rect().width, c.want_w);
        EXPECT_EQ(view_rect().height, c.want_h);
    }
    EXPECT_TRUE(console.lines().empty());
}

TEST_F(WindowTest, WindowMessageReportsWhatItCannotUse) {
    // Only the widths clash, 600 against 500, yet the message is refused as a whole, including its
    // usable heights.
    object_method_parse(patcher, gensym("window"), "constrain 600 250 500 2000", nullptr);
    object_method_parse(patcher, gensym("window"), "flags nogrow", nullptr);
    object_method_parse(patcher, gensym("window"), "constrain 1 2", nullptr);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                  "patcher: error: window: constrain: the minimum exceeds the maximum",
                  "patcher: error: window: unknown setting flags",
                  "patcher: error: window: constrain needs four numbers"}));
    open();
    // Had the refused minimum of 600 been kept, this width of 10 would come back as 600.
    EXPECT_EQ(vyr::window::resize(patcher, 10, 10), "");
    EXPECT_EQ(view_rect().width, 10); // the limits stayed as they were
}

TEST_F(WindowTest, ViewListenersHearOfEveryNewRect) {
    open();
    vyr_object* view = jpatcher_get_firstview(patcher);
    harness::listener::register_class();
    harness::listener l;
    l.attach(view);
    vyr::window::resize(patcher, 600, 300);
    // This has to stop the test on failure, because notes[0] is read next and would not exist if
    // nothing was heard.
    ASSERT_EQ(l.count("attr_modified"), 1);
    // The note's data is the attribute object that changed, so its name is asked for through its
    // own "getname" method.
    auto* name = static_cast<vyr_symbol*>(
        object_method_imp(l.notes[0].data, gensym("getname"), nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(name, common_symbols_gettable()->s_rect);
}

TEST_F(WindowTest, FreeingThePatcherTellsTheListenersOfItsBoxesAndView) {
    open();
    vyr_object* b = box("@vyrclass panel @id back @patching_rect 0. 0. 50. 50.");
    ASSERT_NE(b, nullptr);
    harness::listener::register_class();
    harness::listener on_patcher, on_box, on_view;
    on_patcher.attach(patcher);
    on_box.attach(b);
    on_view.attach(jpatcher_get_firstview(patcher));
    // Only the patcher is freed here; the box and the view must go with it, each telling its
    // listener exactly once.
    object_free(std::exchange(patcher, nullptr));
    EXPECT_EQ(on_patcher.count("free"), 1);
    EXPECT_EQ(on_box.count("free"), 1);
    EXPECT_EQ(on_view.count("free"), 1);
    EXPECT_EQ(vyr::window::front_window(), nullptr);
}

TEST_F(WindowTest, BoxesAreFoundByTheirId) {
    vyr_object* b = box("@vyrclass panel @id back @patching_rect 0. 0. 50. 50.");
    EXPECT_EQ(jpatcher_get_object_byid(patcher, gensym("back")), b);
    EXPECT_EQ(jpatcher_get_object_byid(patcher, gensym("front")), nullptr);
    // A null id is a permitted question and finds nothing.
    EXPECT_EQ(jpatcher_get_object_byid(patcher, nullptr), nullptr);
}

TEST_F(WindowTest, ClosingTheWindowFreesThePatcher) {
    open();
    harness::listener::register_class();
    harness::listener l;
    l.attach(patcher);
    vyr::window::close(std::exchange(patcher, nullptr));
    EXPECT_EQ(l.count("free"), 1);
    EXPECT_EQ(vyr::window::front_window(), nullptr);
}

TEST_F(WindowTest, ClosingTheHostsOwnPatcherOnlyHidesIt) {
    vyr_object* top = host.top_patcher();
    object_method_imp(top, gensym("front"), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(jpatcher_get_firstview(top), nullptr);
    // Unlike the patcher in the test above, this one loses only its view, and the host still
    // returns the same object.
    vyr::window::close(top);
    EXPECT_EQ(jpatcher_get_firstview(top), nullptr);
    EXPECT_EQ(host.top_patcher(), top);
}

} // namespace
