// The user in a window: the pointer over stacked boxes, typing into a box, the edit menu, and
// the picture of the window.
#include "window_fixture.h"

#include "box_pixels.h"
#include "test_boxes.h"

#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using vyr::window::MouseKind;
using window_test::probe_log;

class WindowInput : public window_test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // "front" was made first and lies over "back"; "glass" lets the pointer through.
        ASSERT_NE(box("@vyrclass windowprobe @id glass @patching_rect 0. 0. 100. 100. "
                      "@ignoreclick 1"),
                  nullptr);
        ASSERT_NE(box("@vyrclass windowprobe @id front @patching_rect 10. 10. 50. 50."), nullptr);
        ASSERT_NE(box("@vyrclass windowprobe @id back @patching_rect 40. 40. 50. 50."), nullptr);
        open();
    }
    void mouse(MouseKind kind, double x, double y) {
        EXPECT_EQ(vyr::window::mouse(patcher, kind, {x, y}, 0), "");
    }
};

TEST_F(WindowInput, TheFirstMadeBoxIsInFrontAndIgnoringBoxesLetThePointerThrough) {
    mouse(MouseKind::down, 45, 45);
    mouse(MouseKind::up, 45, 45);
    EXPECT_EQ(probe_log(), (std::vector<std::string>{"front enter 35 35", "front down 35 35",
                                                     "front up 35 35"}));
}

TEST_F(WindowInput, ThePointerEntersAndLeavesBoxesAsItCrossesThem) {
    mouse(MouseKind::move, 20, 20);
    mouse(MouseKind::move, 30, 30);
    mouse(MouseKind::move, 80, 80);
    mouse(MouseKind::move, 95, 95);
    EXPECT_EQ(probe_log(),
              (std::vector<std::string>{"front enter 10 10", "front move 10 10", "front move 20 20",
                                        "front leave 70 70", "back enter 40 40", "back move 40 40",
                                        "back leave 55 55"}));
}

TEST_F(WindowInput, TheBoxThatTookThePressGetsTheDragAndTheRelease) {
    mouse(MouseKind::down, 20, 20);
    mouse(MouseKind::drag, 85, 85);
    mouse(MouseKind::up, 85, 85);
    EXPECT_EQ(probe_log(), (std::vector<std::string>{"front enter 10 10", "front down 10 10",
                                                     "front drag 75 75", "front up 75 75",
                                                     "front leave 75 75", "back enter 45 45"}));
}

TEST_F(WindowInput, AFreedBoxIsNeverTouchedAgain) {
    mouse(MouseKind::down, 20, 20);
    object_free(vyr::patcher_find_box(patcher, gensym("front")));
    mouse(MouseKind::drag, 50, 50);
    mouse(MouseKind::up, 50, 50);
    // The drag finds no pressed box any more: the pointer just moves on to the box under it.
    const std::vector<std::string> tail(probe_log().end() - 2, probe_log().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"back enter 10 10", "back move 10 10"}));
}

TEST_F(WindowInput, EventsNeedAnOpenWindow) {
    vyr_object* shut = window_test::make_patcher("");
    EXPECT_EQ(vyr::window::mouse(shut, MouseKind::down, {1, 1}, 0), "no open window");
    EXPECT_EQ(vyr::window::resize(shut, 600, 300), "no open window");
    EXPECT_EQ(vyr::window::type_into(shut, "x", "1"), "no open window");
    object_free(shut);
}

TEST_F(WindowInput, TypingGoesToTheNumberBoxOfThatId) {
    vyr_object* n = box("@vyrclass number @id edit_pitch @format 5 @patching_rect 200. 0. 50. "
                        "20. @minimum 0 @maximum 127");
    ASSERT_NE(n, nullptr);
    struct Case {
        const char* text;
        long value;
    };
    for (const Case& c : {Case{"64", 64}, Case{"E4", 76}, Case{"300", 127}}) {
        EXPECT_EQ(vyr::window::type_into(patcher, "edit_pitch", c.text), "");
        long argc = 0;
        vyr_atom* argv = nullptr;
        ASSERT_EQ(object_getvalueof(n, &argc, &argv), VYR_ERR_NONE);
        EXPECT_EQ(atom_getlong(argv), c.value) << c.text;
        sysmem_freeptr(argv);
    }
    EXPECT_EQ(vyr::window::type_into(patcher, "edit_pitch", "loud"), "edit_pitch refused 'loud'");
    EXPECT_EQ(vyr::window::type_into(patcher, "nothing", "1"),
              "no box nothing; the boxes that take typing: edit_pitch");
    EXPECT_EQ(vyr::window::type_into(patcher, "front", "1"),
              "front does not take typing; the boxes that take typing: edit_pitch");
}

// A drag up adds a step a pixel from the value the press found, within the box's limits, and
// each change leaves its outlet; the release ends the drag.
TEST_F(WindowInput, DraggingANumberBoxChangesItAndSendsEachChange) {
    vyr_object* n = box("@vyrclass number @id n @patching_rect 200. 200. 50. 20. @minimum 0 "
                        "@maximum 127");
    vyr_object* heard = box("@vyrclass number @id heard @patching_rect 300. 200. 50. 20.");
    ASSERT_NE(n, nullptr);
    ASSERT_NE(heard, nullptr);
    ASSERT_EQ(vyr::patcher_connect(n, 0, heard, 0).error(), "");
    auto value_of = [](vyr_object* b) {
        long argc = 0;
        vyr_atom* argv = nullptr;
        EXPECT_EQ(object_getvalueof(b, &argc, &argv), VYR_ERR_NONE);
        const long v = argc > 0 ? static_cast<long>(atom_getlong(argv)) : -1;
        sysmem_freeptr(argv);
        return v;
    };
    struct Case {
        double down_y, drag_y;
        long value;
    };
    // Each drag starts from what the one before left.
    for (const Case& c : {Case{210, 180, 30}, Case{215, 205, 40}, Case{210, 260, 0},
                          Case{219, 0, 127}, Case{200, 200, 127}}) {
        mouse(MouseKind::down, 220, c.down_y);
        mouse(MouseKind::drag, 225, c.drag_y);
        mouse(MouseKind::up, 225, c.drag_y);
        EXPECT_EQ(value_of(n), c.value) << c.down_y << " to " << c.drag_y;
        EXPECT_EQ(value_of(heard), c.value) << c.down_y << " to " << c.drag_y;
    }
    // After the release the pointer moves without changing it.
    mouse(MouseKind::move, 220, 100);
    EXPECT_EQ(value_of(n), 127);
}

// The owner of the view answers the edit commands: "copy" is enabled, "paste" is not.
struct menu_owner {
    vyr_object ob;
    long copies;
    long pastes;
};
long owner_copy(menu_owner* x) {
    return ++x->copies;
}
long owner_paste(menu_owner* x) {
    return ++x->pastes;
}
long owner_enabled(menu_owner*, vyr_symbol* cmd, long*, void*) {
    return cmd == gensym("copy");
}

TEST_F(WindowInput, EditCommandsGoToTheViewsOwnerWhenEnabled) {
    using vyr::as_method;
    static vyr_class* c = [] {
        vyr_class* k = class_new("windowmenuowner", nullptr, nullptr, sizeof(menu_owner), nullptr,
                                 VYR_A_NOTHING);
        class_addcommand(k, as_method(owner_copy), as_method(owner_enabled), 0, "copy");
        class_addcommand(k, as_method(owner_paste), as_method(owner_enabled), 0, "paste");
        return k;
    }();
    auto* owner = static_cast<menu_owner*>(object_alloc(c));
    object_attr_setobj(jpatcher_get_firstview(patcher), common_symbols_gettable()->s_owner, owner);
    EXPECT_EQ(vyr::window::command_enabled(patcher, "copy"), 1);
    EXPECT_EQ(vyr::window::command_enabled(patcher, "paste"), 0);
    EXPECT_EQ(vyr::window::command_enabled(patcher, "cut"), 0);
    EXPECT_EQ(vyr::window::choose_command(patcher, "copy"), "");
    EXPECT_EQ(vyr::window::choose_command(patcher, "paste"), "");
    EXPECT_EQ(vyr::window::choose_command(patcher, "transmogrify"),
              "unknown command 'transmogrify'");
    EXPECT_EQ(owner->copies, 1);
    EXPECT_EQ(owner->pastes, 0);
    object_free(owner);
    // Without its owner, the view's commands find nobody to answer them.
    EXPECT_EQ(vyr::window::command_enabled(patcher, "copy"), 0);
}

TEST_F(WindowInput, SnapshotPaintsTheBoxesInStackingOrderOnTheBackground) {
    ASSERT_NE(box("@vyrclass panel @id red @rounded 0. @bgcolor 1. 0. 0. 1. @patching_rect 200. "
                  "200. 100. 100."),
              nullptr);
    ASSERT_NE(box("@vyrclass panel @id blue @rounded 0. @bgcolor 0. 0. 1. 1. @patching_rect 250. "
                  "250. 100. 100."),
              nullptr);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("window_input_test_" + std::to_string(getpid()) + ".png"))
                                 .string();
    ASSERT_EQ(vyr::window::snapshot(patcher, path), "");
    box_pixels::image img(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width(), 920);
    EXPECT_EQ(img.height(), 540);
    EXPECT_TRUE(box_pixels::near(img.at(275, 275), {1, 0, 0})); // red was made first
    EXPECT_TRUE(box_pixels::near(img.at(325, 325), {0, 0, 1}));
    EXPECT_TRUE(box_pixels::near(img.at(600, 500), {0.2, 0.4, 0.6})); // the background
}

// The picture a window keeps between frames shows what a snapshot shows, frame after frame:
// after the window shrinks into memory made for a larger one, and after a box moved away from
// where the last frame painted it.
TEST_F(WindowInput, AKeptFrameShowsWhatASnapshotShows) {
    vyr_object* red = box("@vyrclass panel @id red @rounded 0. @bgcolor 1. 0. 0. 1. "
                          "@patching_rect 200. 200. 100. 100.");
    ASSERT_NE(red, nullptr);
    const std::string stem = (std::filesystem::temp_directory_path() /
                              ("window_frame_test_" + std::to_string(getpid())))
                                 .string();
    vyr::window::FrameImage frame;
    auto same_as_snapshot = [&](int width, int height) {
        EXPECT_TRUE(frame.paint(patcher));
        EXPECT_EQ(frame.width(), width);
        EXPECT_EQ(frame.height(), height);
        EXPECT_EQ(cairo_surface_write_to_png(frame.surface(), (stem + "-frame.png").c_str()),
                  CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(vyr::window::snapshot(patcher, stem + "-snapshot.png"), "");
        const box_pixels::image a(stem + "-frame.png"), b(stem + "-snapshot.png");
        std::filesystem::remove(stem + "-frame.png");
        std::filesystem::remove(stem + "-snapshot.png");
        if (a.width() != b.width() || a.height() != b.height()) return -1L;
        long differing = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                differing += !box_pixels::near(a.at(x, y), b.at(x, y), 0);
        return differing;
    };
    EXPECT_EQ(same_as_snapshot(920, 540), 0);
    ASSERT_EQ(vyr::window::resize(patcher, 1300, 700), "");
    EXPECT_EQ(same_as_snapshot(1300, 700), 0);
    vyr_rect moved{400, 50, 100, 100};
    object_attr_set_rect(red, gensym("patching_rect"), &moved);
    ASSERT_EQ(vyr::window::resize(patcher, 600, 300), "");
    EXPECT_EQ(same_as_snapshot(600, 300), 0);
    // Where the panel was, the background.
    EXPECT_EQ(cairo_surface_write_to_png(frame.surface(), (stem + "-frame.png").c_str()),
              CAIRO_STATUS_SUCCESS);
    const box_pixels::image last(stem + "-frame.png");
    std::filesystem::remove(stem + "-frame.png");
    EXPECT_TRUE(box_pixels::near(last.at(250, 250), {0.2, 0.4, 0.6}));
    EXPECT_TRUE(box_pixels::near(last.at(450, 100), {1, 0, 0}));
}

// The patch's own window: a box that paints nothing of its own shows its class and arguments
// in a white box, its inlets along the top and its outlets along the bottom, and a cord runs
// from the outlet's middle down to the inlet it feeds.
TEST(PatchWindow, PlainBoxesShowTheirTextAndPortsAndCordsJoinThem) {
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    vyr_object* top = host.top_patcher();
    // delay: two inlets, one outlet; print: one inlet, no outlet.
    vyr_object* d =
        vyr::testing::make_box(top, "d", "delay", "250 @patching_rect 20 20 160 22");
    vyr_object* p = vyr::testing::make_box(top, "p", "print", "tick @patching_rect 20 120 160 22");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(vyr::patcher_connect(d, 0, p, 0).error(), "");
    vyr::window::open_to_fit(top);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("window_patch_test_" + std::to_string(getpid()) + ".png"))
                                 .string();
    ASSERT_EQ(vyr::window::snapshot(top, path), "");
    box_pixels::image img(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(img.ok());
    const box_pixels::rgb port{0.2, 0.2, 0.2}, cord{0.25, 0.25, 0.25}, white = box_pixels::white;
    const box_pixels::rgb background = img.at(300, 80);
    ASSERT_FALSE(box_pixels::near(background, white));
    struct Case {
        int x, y;
        box_pixels::rgb colour;
        const char* what;
    };
    for (const Case& c : {Case{23, 21, port, "delay's left inlet"},
                          Case{176, 21, port, "delay's right inlet"},
                          Case{100, 21, white, "nothing between delay's inlets"},
                          Case{23, 40, port, "delay's outlet"},
                          Case{176, 40, white, "no second outlet on delay"},
                          Case{23, 121, port, "print's inlet"},
                          Case{23, 139, white, "no outlet on print"},
                          Case{23, 80, cord, "the cord between them"},
                          Case{60, 80, background, "nothing beside the cord"}})
        EXPECT_TRUE(box_pixels::near(img.at(c.x, c.y), c.colour, 0.03))
            << c.what << " at " << c.x << "," << c.y << ": " << box_pixels::text(img.at(c.x, c.y));
    // Each box's text is written at its left: dark pixels in the text's band, none further on.
    auto dark_in = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += img.at(x, y).r < 0.5;
        return n;
    };
    EXPECT_GT(dark_in(26, 90, 25, 38), 20) << "delay's text";
    EXPECT_GT(dark_in(26, 90, 125, 138), 20) << "print's text";
    EXPECT_EQ(dark_in(140, 170, 25, 38), 0);
}

} // namespace
