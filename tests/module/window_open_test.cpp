// Opening, closing and freeing a sequencer's editor window, and its layout at any size.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../host/memory/fault_injection.h"
#include "host/roll_place.h"
#include "module_harness.h"
#include "sequencer/sequencer.h"
#include "window/editor_window.h"

namespace {

// Drives a sequencer's editor window through the module harness. Each WindowOpenTest case gets a
// new sequencer, opens its window by message or double-click, and reads the patcher, its boxes and
// their attributes back through host calls. The window object hangs off seq->window, while the
// patcher inside it can be freed and rebuilt, so the cases track the two separately. The last
// cases need no sequencer: they make a bare window object or look only at the registered class.
vyr_common_symbols* cs() {
    return common_symbols_gettable();
}

vyr_rect rect_of(vyr_object* box) {
    vyr_rect r{};
    object_attr_get_rect(box, cs()->s_patching_rect, &r);
    return r;
}

std::array<double, 4> xywh(const vyr_rect& r) {
    return {r.x, r.y, r.width, r.height};
}

// SetUp makes the sequencer and the fixture has no TearDown to free it; a case that studies
// freeing calls h.free itself.
class WindowOpenTest : public ::testing::Test {
  protected:
    harness::module_harness h;
    sequencer* seq = nullptr;

    void SetUp() override {
        // Nothing can be made unless the module loaded. A fatal failure in SetUp makes gtest skip
        // the test body, so the cases need not check seq again.
        ASSERT_EQ(h.load_error(), "");
        // The counter is static, so it runs on across the cases of one process and gives
        // windowed1, windowed2 and so on. No case then shares a name with an earlier one.
        static int serial = 0;
        name_ = "windowed" + std::to_string(++serial);
        seq = reinterpret_cast<sequencer*>(h.make_box("scrivlet", name_));
        ASSERT_NE(seq, nullptr);
    }

    // Reads seq->window afresh on each call, because wclose sets it to null and a later open sets
    // it again.
    editor_window* window() const { return reinterpret_cast<editor_window*>(seq->window); }
    const std::string& name() const { return name_; }

    // Opens the editor and checks that it has its patcher.
    editor_window* open() {
        h.send(&seq->ob, "open");
        editor_window* w = window();
        // ASSERT macros cannot be used in a function that returns a value, so a failure here does
        // not stop the case. The result may be null or lack a patcher, which is why callers follow
        // with an ASSERT_TRUE of their own.
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_NE(w->patcher, nullptr);
        }
        return w;
    }

  private:
    std::string name_;
};

TEST_F(WindowOpenTest, TwoOpensBuildOnePatcherOf55Boxes) {
    editor_window* w = open();
    ASSERT_TRUE(w && w->patcher);
    vyr_object* patcher = w->patcher;
    h.send(&seq->ob, "open");
    EXPECT_EQ(window(), w);
    EXPECT_EQ(w->patcher, patcher);
    // The 55 are 8 labels, 8 fields, 32 track toggles, the pianoroll, 2 scroll bars, 2 read-outs,
    // the track label and the panel. A box added to the window changes this number here and in the
    // other cases that count.
    EXPECT_EQ(vyr::patcher_boxes(patcher).size(), 55u);
    // gtest evaluates the streamed message only when the check fails, so front() is not called on
    // an empty console.
    EXPECT_TRUE(h.console().empty()) << h.console().front();
}

TEST_F(WindowOpenTest, ADoubleClickOpensTheSameWindow) {
    using dblclick = void (*)(void*);
    // The method is registered as VYR_A_CANT, as WindowMessages checks below, so it is fetched and
    // called through its own signature instead of being sent as a message.
    harness::module_harness::method<dblclick>(seq, "dblclick")(seq);
    editor_window* w = window();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->patcher, nullptr);
    h.send(&seq->ob, "open");
    EXPECT_EQ(window(), w);
    EXPECT_EQ(vyr::patcher_boxes(w->patcher).size(), 55u);
}

TEST_F(WindowOpenTest, TheWindowIsALockedScrivletWindowWithoutScrollingOfItsOwn) {
    editor_window* w = open();
    ASSERT_TRUE(w && w->patcher);
    vyr_rect r{};
    object_attr_get_rect(w->patcher, gensym("defrect"), &r);
    EXPECT_EQ(xywh(r), (std::array<double, 4>{100, 100, 920, 540}));
    EXPECT_EQ(object_attr_getsym(w->patcher, gensym("title")), gensym("scrivlet"));
    vyr_rgba toolbar{};
    jcolor_getcolor(gensym("toolbar_background_active"), &toolbar);
    float bg[4] = {};
    ASSERT_EQ(object_attr_getfloat_array(w->patcher, gensym("bgcolor"), 4, bg), 4);
    // The attribute is read into floats, hence the small tolerance. Only red, green and blue
    // follow the toolbar colour; the alpha must be exactly 1 whatever the toolbar's own is.
    EXPECT_NEAR(bg[0], toolbar.red, 1e-6);
    EXPECT_NEAR(bg[1], toolbar.green, 1e-6);
    EXPECT_NEAR(bg[2], toolbar.blue, 1e-6);
    EXPECT_EQ(bg[3], 1.0f);
    EXPECT_EQ(object_attr_getchar(w->patcher, gensym("toolbarvisible")), 0);
    EXPECT_EQ(object_attr_getlong(w->patcher, cs()->s_locked), 1);
    EXPECT_EQ(object_attr_getchar(w->patcher, cs()->s_enablehscroll), 0);
    EXPECT_EQ(object_attr_getchar(w->patcher, cs()->s_enablevscroll), 0);
    ASSERT_NE(w->view, nullptr);
    EXPECT_EQ(w->view, jpatcher_get_firstview(w->patcher));
    EXPECT_EQ(object_attr_getobj(w->view, cs()->s_owner), w);
}

TEST_F(WindowOpenTest, ThePianorollShowsTheSequencersListAndTheBoxesHaveTheirIds) {
    editor_window* w = open();
    ASSERT_TRUE(w && w->patcher && w->pianoroll);
    EXPECT_EQ(object_attr_getsym(w->pianoroll, gensym("name")), gensym(name().c_str()));
    const char* label_ids[] = {"label_time", "label_pitch", "label_vel", "label_dur",
                               "label_chan", "label_track", "label_x1",  "label_x2"};
    const char* field_ids[] = {"edit_time", "edit_pitch", "edit_vel", "edit_dur",
                               "edit_chan", "edit_track", "edit_x1",  "edit_x2"};
    // Comparing the box found by id with the slot in the window checks the order too: slot k must
    // hold the box of the k-th id, which the code that fills fields by index relies on.
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k) {
        EXPECT_EQ(vyr::patcher_find_box(w->patcher, gensym(label_ids[k])), w->labels[k]);
        EXPECT_EQ(vyr::patcher_find_box(w->patcher, gensym(field_ids[k])), w->edit_fields[k]);
    }
    const char* label_texts[] = {"Time", "Pitch", "Vel.", "Dur.", "Ch.", "Track", "X1", "X2"};
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k)
        EXPECT_EQ(object_attr_getsym(w->labels[k], gensym("text")), gensym(label_texts[k]));
    EXPECT_EQ(object_attr_getlong(w->edit_fields[WINDOW_TRACK_FIELD], gensym("format")), 0);
    EXPECT_EQ(object_attr_getlong(w->edit_fields[1], gensym("format")), 5);
    // The field holds track numbers counted from 1, so its maximum equals the number of toggles.
    EXPECT_EQ(object_attr_getfloat(w->edit_fields[WINDOW_TRACK_FIELD], gensym("maximum")), 32);
    EXPECT_EQ(vyr::patcher_find_box(w->patcher, gensym("pianoroll")), w->pianoroll);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(w->pianoroll, gensym("zoom_x")), 0.875);
    EXPECT_EQ(vyr::patcher_find_box(w->patcher, gensym("pos_time")), w->pos_time);
    EXPECT_EQ(vyr::patcher_find_box(w->patcher, gensym("pos_pitch")), w->pos_pitch);
    // Stacking follows creation: the labels in front, the panel behind everything.
    std::vector<vyr_object*> boxes = vyr::patcher_boxes(w->patcher);
    ASSERT_EQ(boxes.size(), 55u);
    EXPECT_EQ(boxes.front(), w->labels[0]);
    EXPECT_EQ(boxes.back(), w->panel);
    // n counts from 1 like the toggles' number attribute, while the array counts from 0. The
    // toggles stand edge to edge, 15 wide: number 1 at x 45, number 2 at 60, number 32 at 45 + 15
    // * 31 = 510.
    for (int n = 1; n <= WINDOW_TRACK_COUNT; ++n) {
        vyr_object* toggle = w->track_toggles[n - 1];
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(object_attr_getlong(toggle, gensym("number")), n);
        EXPECT_EQ(xywh(rect_of(toggle)), (std::array<double, 4>{45.0 + 15 * (n - 1), 505, 15, 17}));
    }
    float color[4] = {};
    // Index 18 is track 19, taken as one sample of the colours.
    ASSERT_EQ(object_attr_getfloat_array(w->track_toggles[18], gensym("color"), 4, color), 4);
    EXPECT_FLOAT_EQ(color[0], 1.0f);
    EXPECT_FLOAT_EQ(color[1], 0.7f);
    EXPECT_FLOAT_EQ(color[2], 0.0f);
    EXPECT_FLOAT_EQ(color[3], 0.8f);
}

// The name is written into the text the pianoroll is made from; whatever it holds, the
// pianoroll gets exactly that name and nothing else from it.
TEST(WindowNames, ANameThatIsNotOnePlainWordReachesThePianorollWhole) {
    harness::module_harness h;
    ASSERT_EQ(h.load_error(), "");
    // Written out plainly, these would be split at the space and read as an attribute, taken for
    // an integer or a float, or changed by the quote and backslash rules.
    const char* names[] = {"two words @zoom_x 3", "12", "-.5", "say \"hi\"", "back\\slash"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        vyr_atom args[2];
        atom_setsym(&args[0], gensym("@name"));
        atom_setsym(&args[1], gensym(name));
        // This window has no sequencer to own it, so the loop frees it at the end of each round.
        auto* w = static_cast<editor_window*>(
            object_new_typed(cs()->s_nobox, gensym("scrivletwindow"), 2, args));
        ASSERT_NE(w, nullptr);
        h.send(&w->ob, "open");
        ASSERT_NE(w->pianoroll, nullptr);
        EXPECT_EQ(object_attr_getsym(w->pianoroll, gensym("name")), gensym(name));
        // The first name contains "@zoom_x 3"; a zoom still at 0.875 shows that this part was not
        // taken as an attribute.
        EXPECT_DOUBLE_EQ(object_attr_getfloat(w->pianoroll, gensym("zoom_x")), 0.875);
        EXPECT_EQ(vyr::patcher_find_box(w->patcher, gensym("pianoroll")), w->pianoroll);
        object_free(w);
    }
}

// Reads the first atom of a box's value. The atoms come back in memory the caller owns, so they
// are released once the number is copied out. A box that gives no atoms yields -1, which none of
// the values expected below equals.
double value_of(vyr_object* box) {
    long argc = 0;
    vyr_atom* argv = nullptr;
    EXPECT_EQ(object_getvalueof(box, &argc, &argv), 0);
    const double v = argc > 0 ? atom_getfloat(argv) : -1;
    sysmem_freeptr(argv);
    return v;
}

TEST_F(WindowOpenTest, TheRollsPointerAndSelectionShowInTheReadOutsAndFields) {
    h.send(&seq->ob, "record");
    // One note: time 100, pitch 60, velocity 90, duration 500, channel 2, track 3 and the extras 7
    // and 8. All eight differ, so a value landing in the wrong field shows up.
    h.send(&seq->ob, "list 100 60 90 500 2 3 7 8");
    h.send(&seq->ob, "stop");
    editor_window* w = open();
    ASSERT_TRUE(w && w->pianoroll);
    // Lets work queued by recording and opening run first, so that the roll's scale is settled
    // before roll_place turns a time and pitch into a point.
    h.host().drain();
    using mouse = void (*)(void*, vyr_object*, vyr_pt, long);
    // The roll opens showing the note; a pixel is then a ms span and the pointer's row a pitch.
    const vyr_pt over = roll_place(w->pianoroll, 300, 61);
    harness::module_harness::method<mouse>(w->pianoroll, "mousemove")(w->pianoroll, w->view, over,
                                                                      0);
    // One pixel spans some time, so the time read back may be off by up to 1 ms, while the row
    // gives the pitch exactly.
    EXPECT_NEAR(value_of(w->pos_time), 300, 1);
    EXPECT_EQ(value_of(w->pos_pitch), 61);

    // The note lasts from 100 to 600, so 300 on row 60 falls inside it, and a press and release
    // there selects it.
    const vyr_pt note = roll_place(w->pianoroll, 300, 60);
    harness::module_harness::method<mouse>(w->pianoroll, "mousedown")(w->pianoroll, w->view, note,
                                                                      0);
    harness::module_harness::method<mouse>(w->pianoroll, "mouseup")(w->pianoroll, w->view, note, 0);
    // Drained again so that whatever the click deferred has happened before the fields are read.
    h.host().drain();
    const double shown[] = {100, 60, 90, 500, 2, 3, 7, 8};
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k)
        EXPECT_EQ(value_of(w->edit_fields[k]), shown[k]) << "field " << k;
}

TEST_F(WindowOpenTest, TheRollsScrollLockKeepsTheBarsFromScrollingIt) {
    h.send(&seq->ob, "record");
    h.send(&seq->ob, "list 100 60 90 500 1 1 0 0");
    h.send(&seq->ob, "stop");
    editor_window* w = open();
    ASSERT_TRUE(w && w->pianoroll && w->vscroll);
    h.host().drain();
    using set_float = void (*)(void*, double);
    // Sending the bar a float stands in for the user dragging its thumb to that value.
    auto drag_to = harness::module_harness::method<set_float>(w->vscroll, "float");
    const double before = object_attr_getfloat(w->pianoroll, gensym("offset_y"));
    object_attr_setchar(w->pianoroll, cs()->s_lockscroll, 1);
    // The lock is an attribute of the roll; the window keeps its own copy, which must have
    // followed by the time the setter returns.
    EXPECT_EQ(w->scroll_lock, 1);
    drag_to(w->vscroll, 70);
    EXPECT_EQ(object_attr_getfloat(w->pianoroll, gensym("offset_y")), before);
    object_attr_setchar(w->pianoroll, cs()->s_lockscroll, 0);
    drag_to(w->vscroll, 70);
    // The thumb's size depends on how much data is in view, so it is read and not assumed. The
    // offset is the bar's value less half the thumb: with a percentage of 20, dragging to 70 gives
    // an offset of 60.
    const double p = object_attr_getfloat(w->vscroll, gensym("percentage"));
    EXPECT_NEAR(object_attr_getfloat(w->pianoroll, gensym("offset_y")), 70 - p / 2, 1e-4);
    EXPECT_NEAR(object_attr_getfloat(w->vscroll, gensym("value")), 70, 1e-4);
}

TEST_F(WindowOpenTest, ReopeningAfterTheWindowClosedRebuildsEverything) {
    editor_window* w = open();
    ASSERT_TRUE(w && w->patcher);
    // Turned off so that finding every toggle on after the reopening shows new boxes with their
    // defaults, not old state carried over.
    object_attr_setchar(w->track_toggles[2], gensym("state"), 0);
    vyr_object* old = w->patcher;
    // Taken while the patcher is still alive. The new patcher may be given the same address, so
    // serials are compared below and not pointers.
    const uint64_t old_serial = vyr::object_serial(old);
    object_free(old); // what closing the window does
    EXPECT_EQ(w->patcher, nullptr);
    EXPECT_EQ(w->pianoroll, nullptr);
    EXPECT_EQ(window(), w); // the window object itself stays with its sequencer
    // With the pianoroll's slot empty, asking about each edit command must still return, and
    // return 0.
    for (const char* command : {"cut", "copy", "paste", "clr", "selectall"}) {
        long enabled = 0;
        EXPECT_EQ(object_commandenabled(w, gensym(command), &enabled, nullptr), 0) << command;
    }

    h.send(&seq->ob, "open");
    ASSERT_NE(w->patcher, nullptr);
    EXPECT_NE(vyr::object_serial(w->patcher), old_serial);
    EXPECT_EQ(vyr::patcher_boxes(w->patcher).size(), 55u);
    vyr_rect r{};
    object_attr_get_rect(w->patcher, gensym("defrect"), &r);
    EXPECT_EQ(xywh(r), (std::array<double, 4>{100, 100, 920, 540}));
    for (vyr_object* toggle : w->track_toggles)
        EXPECT_EQ(object_attr_getchar(toggle, gensym("state")), 1);
}

TEST_F(WindowOpenTest, ClosingOrFreeingTheWindowFreesItsPatcher) {
    editor_window* w = open();
    ASSERT_TRUE(w && w->patcher);
    // Copied because w itself is gone after wclose, so w->patcher could no longer be read.
    vyr_object* patcher = w->patcher;
    h.send(&seq->ob, "wclose");
    EXPECT_EQ(seq->window, nullptr);
    EXPECT_FALSE(vyr::object_is_live(patcher));
    h.send(&seq->ob, "wclose"); // nothing left to close

    w = open();
    ASSERT_TRUE(w && w->patcher);
    patcher = w->patcher;
    // Freeing the sequencer must take the window and its patcher along. seq dangles from here on,
    // and the case does not use it again.
    h.free(&seq->ob);
    EXPECT_FALSE(vyr::object_is_live(w));
    EXPECT_FALSE(vyr::object_is_live(patcher));
}

TEST_F(WindowOpenTest, TheBoxesFollowTheViewsSize) {
    editor_window* w = open();
    ASSERT_TRUE(w && w->patcher && w->view);
    // The first places are what the rule gives for the first size.
    std::vector<vyr_object*> boxes = vyr::patcher_boxes(w->patcher);
    std::vector<std::array<double, 4>> before;
    for (vyr_object* b : boxes)
        before.push_back(xywh(rect_of(b)));
    const vyr_rect first{0, 0, 920, 540};
    // The size the window opens with. Laying out again at this size must move nothing, which ties
    // the places given at creation to the resize rule.
    object_attr_set_rect(w->view, cs()->s_rect, &first);
    for (size_t i = 0; i < boxes.size(); ++i) {
        std::array<double, 4> after = xywh(rect_of(boxes[i]));
        // A scroll bar keeps itself 18 thick whenever its rectangle is set.
        if (boxes[i] == w->hscroll) after[3] = 16;
        // For both bars only the thickness is replaced, by the 16 they had at creation, so
        // position and length are still compared.
        if (boxes[i] == w->vscroll) after[2] = 16;
        EXPECT_EQ(after, before[i]) << "box " << i;
    }

    // What follows the edges can be worked out from 550 by 250: toggles at 250 - 35 = 215, the
    // horizontal bar at 250 - 18 = 232, the roll 550 - 18 = 532 wide and 215 - 40 = 175 high, the
    // vertical bar 232 - 40 = 192 high.
    const vyr_rect small{0, 0, 550, 250};
    object_attr_set_rect(w->view, cs()->s_rect, &small);
    EXPECT_EQ(rect_of(w->labels[0]).x, 125);
    EXPECT_EQ(rect_of(w->labels[7]).x, 475);
    EXPECT_EQ(rect_of(w->edit_fields[0]).x, 118);
    EXPECT_EQ(rect_of(w->edit_fields[7]).x, 468);
    for (vyr_object* toggle : w->track_toggles)
        EXPECT_EQ(rect_of(toggle).y, 215);
    EXPECT_EQ(rect_of(w->track_label).y, 215);
    EXPECT_EQ(xywh(rect_of(w->pianoroll)), (std::array<double, 4>{0, 40, 532, 175}));
    EXPECT_EQ(rect_of(w->hscroll).y, 232);
    EXPECT_EQ(rect_of(w->hscroll).width, 532);
    EXPECT_EQ(rect_of(w->vscroll).x, 532);
    EXPECT_EQ(rect_of(w->vscroll).height, 192);
    EXPECT_EQ(xywh(rect_of(w->panel)), (std::array<double, 4>{0, 0, 550, 250}));
    // The read-outs stay at the top left.
    EXPECT_EQ(xywh(rect_of(w->pos_time)), (std::array<double, 4>{0, 10, 60, 20}));
    EXPECT_EQ(xywh(rect_of(w->pos_pitch)), (std::array<double, 4>{60, 10, 60, 20}));
}

} // namespace

namespace {

TEST(WindowMessages, DoubleClickIsLabelledEdit) {
    harness::module_harness h;
    ASSERT_EQ(h.load_error(), "");
    vyr_class* c = class_findbyname(common_symbols_gettable()->s_box, gensym("scrivlet"));
    ASSERT_NE(c, nullptr);
    // The class keeps a table from message name to method object, and the label is an attribute of
    // that object, not of the class.
    auto* methods = static_cast<vyr_hashtab*>(class_extra_lookup(c, gensym("methods")));
    ASSERT_NE(methods, nullptr);
    void* dblclick = nullptr;
    ASSERT_EQ(hashtab_lookup(methods, gensym("dblclick"), &dblclick), 0);
    EXPECT_EQ(object_attr_getsym(dblclick, gensym("label")), gensym("Edit"));
    // VYR_A_CANT marks a method users cannot send; VYR_A_NOTHING marks a message without
    // arguments, so open and wclose can be typed by a user.
    EXPECT_EQ(vyr::class_method_form(c, gensym("dblclick")), VYR_A_CANT);
    EXPECT_EQ(vyr::class_method_form(c, gensym("open")), VYR_A_NOTHING);
    EXPECT_EQ(vyr::class_method_form(c, gensym("wclose")), VYR_A_NOTHING);
}

} // namespace

namespace {

// Every allocation the host makes for "open" through its memory calls may fail in turn: the
// window then has fewer boxes or none, nothing crashes, and freeing it frees all it held.
TEST(WindowMemory, AnyFailedAllocationWhileOpeningLeavesAWindowThatCanBeFreed) {
    harness::module_harness h;
    ASSERT_EQ(h.load_error(), "");
    vyr_atom args[2];
    atom_setsym(&args[0], gensym("@name"));
    atom_setsym(&args[1], gensym("memorytest"));
    // Round n makes the n-th allocation fail. If opening takes 40 allocations, round 41 is the
    // first without a failure and ends the loop, so no count is written down here.
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Measured before the window is made, so the comparison at the end covers the window
        // object as well as what opening added.
        const long held = vyr::faults::bytes_in_use();
        auto* w = static_cast<editor_window*>(
            object_new_typed(cs()->s_nobox, gensym("scrivletwindow"), 2, args));
        ASSERT_NE(w, nullptr);
        // Reset only after the window exists, so that the count starts with the allocations of
        // "open".
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::sysmem_newptr, n);
        h.send(&w->ob, "open");
        // Read before the reset below, which would clear the count.
        const bool failed = vyr::faults::failures() > 0;
        vyr::faults::reset();
        if (w->patcher) {
            EXPECT_LE(vyr::patcher_boxes(w->patcher).size(), 55u);
            h.send(&w->ob, "open"); // and again, with memory to spare
        }
        object_free(w);
        // Checked before the loop may end, so the round without a failure is tested for leftover
        // memory too.
        EXPECT_EQ(vyr::faults::bytes_in_use(), held);
        if (!failed) break;
    }
}

} // namespace
