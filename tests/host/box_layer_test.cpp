// The host's box layer: boxes made from templates, their rectangle and "oksize", defaults and
// dictionaries, redraw requests, mouse delivery and snapshots.
#include "box_layer/box_data.h"
#include "core/state.h"
#include "host/box_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <unistd.h>
#include <utility>

using box_pixels::near;
using box_pixels::rgb;

namespace {

// A test box: a rectangle filled with its colour, at least 10 wide.
struct pad {
    // Has to stay the first field: the host works on the record through its object header, and the
    // tests use the same address as a pad.
    vyr_box header;
    vyr_rgba color;
    // Carries no "paint" property, unlike color, so changing it asks for no redraw.
    vyr_long level;
};

// What the callbacks of all pads saw. It is a global because the class methods are plain
// functions, and SetUp resets it before each test.
struct pad_log {
    long oksize_calls = 0;
    vyr_pt down{};
    // -1 means that no mousedown has arrived yet.
    long down_modifiers = -1;
    void* free_when_painted = nullptr; // the next paint of any pad frees this object
};
pad_log log_of_pads;

vyr_class* pad_class = nullptr;

void* pad_new(vyr_symbol*, long argc, vyr_atom* argv) {
    // The template's attributes arrive in a dictionary among the atoms; without one no box is
    // made.
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    if (!d) return nullptr;
    auto* x = static_cast<pad*>(object_alloc(pad_class));
    // The order matters: the box part is set up first, then the attributes from the dictionary are
    // applied to it, and only then is the box declared ready.
    jbox_new(&x->header, VYR_BOX_NODRAWBOX, argc, argv);
    attr_dictionary_process(x, d);
    jbox_ready(&x->header);
    return x;
}

void pad_free(pad* x) {
    jbox_free(&x->header);
}

void pad_paint(pad* x, vyr_object* view) {
    // The field is cleared before the object is freed, so whichever pad paints first frees the
    // victim and later paints leave it alone.
    if (void* victim = std::exchange(log_of_pads.free_when_painted, nullptr)) object_free(victim);
    vyr_jgraphics* g = patcherview_get_jgraphics(view);
    vyr_rect r{};
    jbox_get_rect_for_view(&x->header.b_ob, view, &r);
    jgraphics_set_source_jrgba(g, &x->color);
    // Drawing is local to the box, so the rectangle starts at 0, 0 and only the size of r is used.
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

long pad_oksize(pad*, vyr_rect* r) {
    ++log_of_pads.oksize_calls;
    // Raises a width of 4 to 10 and leaves the height as asked.
    r->width = std::max(r->width, 10.0);
    return 1;
}

void pad_mousedown(pad*, vyr_object*, vyr_pt pt, long modifiers) {
    log_of_pads.down = pt;
    log_of_pads.down_modifiers = modifiers;
}

void register_pad() {
    // The class outlives the single test, while SetUp calls this for each one, so only the first
    // call registers it.
    if (pad_class) return;
    using vyr::as_method;
    vyr_class* c = class_new("boxtestpad", as_method(pad_new), as_method(pad_free), sizeof(pad),
                             nullptr, VYR_A_GIMME, 0);
    jbox_initclass(c, 0);
    // Asks for creation arguments in the form of a dictionary, which pad_new depends on.
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);
    class_addmethod(c, as_method(pad_paint), "paint", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pad_oksize), "oksize", VYR_A_CANT, 0);
    class_addmethod(c, as_method(pad_mousedown), "mousedown", VYR_A_CANT, 0);
    // The colour is treated as four float64 values in a row starting at its offset, so the record
    // needs its parts stored as adjacent doubles.
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr,
                                           as_method(jgraphics_attr_setrgba), 0,
                                           offsetof(pad, color)));
    class_attr_addattr_parse(c, "color", "defaultname", gensym("float64"), 0, "0 0 1 1");
    // This property is what makes a change of the colour count as a redraw request.
    class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
    class_addattr(c, attr_offset_new("level", gensym("atom_long"), 0, nullptr, nullptr,
                                     offsetof(pad, level)));
    class_attr_addattr_parse(c, "level", "default", gensym("atom_long"), 0, "3");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 30. 20.");
    class_register(common_symbols_gettable()->s_box, c);
    pad_class = c;
}

class BoxLayer : public ::testing::Test {
  protected:
    vyr::Host host;
    // Declared after host because it captures that host's console; members are destroyed in
    // reverse order, so the capture ends first.
    vyr::ConsoleCapture console{host};
    vyr_object* top = nullptr;

    void SetUp() override {
        register_pad();
        top = host.top_patcher();
        log_of_pads = {};
    }

    pad* make(const std::string& text) {
        // The text is passed as an argument and not as the format, so a percent sign in it is not
        // interpreted.
        return static_cast<pad*>(newobject_sprintf(top, "%s", text.c_str()));
    }
    static vyr_rect rect(void* x) {
        vyr_rect r{};
        object_attr_get_rect(x, gensym("patching_rect"), &r);
        return r;
    }
    static box_pixels::image read(const std::string& path) {
        box_pixels::image png(path);
        // The image has already copied its pixels, so the file can go at once.
        unlink(path.c_str());
        return png;
    }
    static std::string temp_png(const char* name) {
        return ::testing::TempDir() + "box_layer_" + std::to_string(getpid()) + "_" + name + ".png";
    }
};

} // namespace

TEST_F(BoxLayer, TemplateMakesABoxUnderItsIdWithTheDefaultsThenItsAttributes) {
    pad* p = make("@vyrclass boxtestpad @id pad @level 7 @patching_rect 5 6 40 30");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(vyr::patcher_find_box(top, gensym("pad")), &p->header.b_ob);
    EXPECT_EQ(p->header.b_patcher, top);
    // The template's 7 wins over the class default of 3, which shows that defaults are applied
    // before the given attributes.
    EXPECT_EQ(p->level, 7);
    EXPECT_EQ(p->color.blue, 1); // from the named default
    const vyr_rect r = rect(p);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 6);
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 30);
}

TEST_F(BoxLayer, BoxWithoutARectangleTakesItsClassDefaultAndWithoutAnIdAFreshName) {
    pad* p = make("@vyrclass boxtestpad");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->level, 3);
    EXPECT_EQ(rect(p).width, 30);
    EXPECT_EQ(rect(p).height, 20);
    EXPECT_NE(vyr::box_name(&p->header.b_ob), nullptr);
}

TEST_F(BoxLayer, BadTemplatesMakeNoBoxAndSayWhy) {
    // This box takes the id "pad", so the third case below fails on the duplicate name.
    ASSERT_NE(make("@vyrclass boxtestpad @id pad"), nullptr);
    // Empties the console so that the lines read in the loop belong to its own cases.
    console.take();
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"@id nothing @level 2", "no @vyrclass"},
        {"@vyrclass nosuchboxclass @id x", "nosuchboxclass"},
        {"@vyrclass boxtestpad @id pad", "pad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make(c.text), nullptr) << c.text;
        const std::vector<std::string> lines = console.take();
        ASSERT_FALSE(lines.empty()) << c.text;
        EXPECT_NE(lines.back().find("error"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(c.says), std::string::npos) << lines.back();
    }
    // Without a patcher to hold it no box is made, even from a good template.
    EXPECT_EQ(newobject_sprintf(nullptr, "@vyrclass boxtestpad"), nullptr);
}

TEST_F(BoxLayer, EveryResizeAsksTheClassWhatSizeItMayHave) {
    pad* p = make("@vyrclass boxtestpad @id pad");
    // Taken after creation, because making the box may already have asked for a size.
    const long before = log_of_pads.oksize_calls;
    // The width of 4 comes back as 10 from pad_oksize, while the height of 50 is accepted.
    vyr_rect r{1, 2, 4, 50};
    object_attr_set_rect(p, gensym("patching_rect"), &r);
    EXPECT_EQ(log_of_pads.oksize_calls, before + 1);
    EXPECT_EQ(rect(p).width, 10);
    EXPECT_EQ(rect(p).height, 50);
    object_attr_setvalueof(p, gensym("patching_rect"), 0, nullptr); // nothing given: all stays
    EXPECT_EQ(rect(p).x, 1);
    // A negative width and a NaN height must not reach the record: the box is still 10 by 50
    // afterwards.
    r = {0, 0, -5, NAN};
    object_attr_set_rect(p, gensym("patching_rect"), &r);
    EXPECT_EQ(rect(p).width, 10);
    EXPECT_EQ(rect(p).height, 50);
}

TEST_F(BoxLayer, ChangesOfPaintedAttributesAskForARedraw) {
    pad* p = make("@vyrclass boxtestpad @id pad");
    const uint64_t before = vyr::box::redraw_count(p);
    // level has no "paint" property, so the count stands still.
    object_attr_setlong(p, gensym("level"), 9);
    EXPECT_EQ(vyr::box::redraw_count(p), before);
    vyr_atom c[3];
    for (int i = 0; i < 3; ++i)
        atom_setfloat(&c[i], 0.5);
    // Three values set in one call ask for one redraw, not three.
    object_attr_setvalueof(p, gensym("color"), 3, c);
    EXPECT_EQ(vyr::box::redraw_count(p), before + 1);
}

TEST_F(BoxLayer, ColourSetterClampsEachPartAndKeepsWhatIsNotGiven) {
    // 2 is cut to 1 and -1 is raised to 0. Only three parts are given, so alpha keeps the 1 of the
    // default colour.
    pad* p = make("@vyrclass boxtestpad @id pad @color 2 -1 0.5");
    EXPECT_EQ(p->color.red, 1);
    EXPECT_EQ(p->color.green, 0);
    EXPECT_EQ(p->color.blue, 0.5);
    EXPECT_EQ(p->color.alpha, 1);
}

TEST_F(BoxLayer, MouseEventsArriveWithBoxLocalPointsAndModifiers) {
    // The box sits at 100, 100, yet the point 3, 4 must arrive unchanged, because delivery already
    // takes points relative to the box.
    pad* p = make("@vyrclass boxtestpad @id pad @patching_rect 100 100 30 20");
    auto* b = &p->header.b_ob;
    EXPECT_EQ(vyr::box::deliver_mouse(b, vyr::box::MouseKind::down, {3, 4}, 2), "");
    EXPECT_EQ(log_of_pads.down.x, 3);
    EXPECT_EQ(log_of_pads.down.y, 4);
    EXPECT_EQ(log_of_pads.down_modifiers, 2);
    // A box without a handler for an event ignores it.
    EXPECT_EQ(vyr::box::deliver_mouse(b, vyr::box::MouseKind::wheel, {3, 4}, 0, 1, 1), "");
    // A patcher is not a box, so delivery to it is reported as failed.
    EXPECT_NE(vyr::box::deliver_mouse(top, vyr::box::MouseKind::down, {3, 4}, 0), "");
    EXPECT_EQ(vyr::box::mouse_kind_named("drag"), vyr::box::MouseKind::drag);
    EXPECT_FALSE(vyr::box::mouse_kind_named("click"));
}

TEST_F(BoxLayer, PatcherSnapshotShowsTheFirstBoxInFront) {
    // The boxes cover 0 to 20 and 10 to 30 both ways, so the picture is 30 by 30. They overlap at
    // 15, 15, where the red box made first must win, and neither covers 25, 5.
    make("@vyrclass boxtestpad @id front @color 1 0 0 1 @patching_rect 0 0 20 20");
    make("@vyrclass boxtestpad @id back @color 0 0 1 1 @patching_rect 10 10 20 20");
    const std::string path = temp_png("patcher");
    ASSERT_EQ(vyr::box::snapshot_patcher(top, path), "");
    const box_pixels::image png = read(path);
    ASSERT_EQ(png.width(), 30);
    ASSERT_EQ(png.height(), 30);
    EXPECT_TRUE(near(png.at(15, 15), rgb{1, 0, 0}));
    EXPECT_TRUE(near(png.at(25, 25), rgb{0, 0, 1}));
    EXPECT_TRUE(near(png.at(25, 5), rgb{1, 1, 1}));
}

TEST_F(BoxLayer, PatcherSnapshotPassesOverABoxFreedByAnotherBoxsPaint) {
    pad* first = make("@vyrclass boxtestpad @id first @color 1 0 0 1 @patching_rect 0 0 20 20");
    make("@vyrclass boxtestpad @id newest @color 0 0 1 1 @patching_rect 10 10 20 20");
    // The newest box is painted first, and its paint frees the first box made.
    log_of_pads.free_when_painted = first;
    const std::string path = temp_png("freed");
    // The snapshot has to notice that a box it was still going to paint is gone. The overlap at
    // 15, 15 therefore stays blue, and 5, 5, which only the freed box covered, stays white.
    ASSERT_EQ(vyr::box::snapshot_patcher(top, path), "");
    EXPECT_EQ(vyr::patcher_find_box(top, gensym("first")), nullptr);
    const box_pixels::image png = read(path);
    EXPECT_TRUE(near(png.at(15, 15), rgb{0, 0, 1}));
    EXPECT_TRUE(near(png.at(5, 5), rgb{1, 1, 1}));
}

TEST_F(BoxLayer, BoxSnapshotIsTheBoxAloneOnWhite) {
    // The picture is 12 by 8 and starts at the box's own corner, so its position at 40, 40 plays
    // no part. Half-transparent black over white gives 0.5 in each part.
    pad* p = make("@vyrclass boxtestpad @id pad @color 0 0 0 0.5 @patching_rect 40 40 12 8");
    const std::string path = temp_png("box");
    ASSERT_EQ(vyr::box::snapshot_box(&p->header.b_ob, path), "");
    const box_pixels::image png = read(path);
    ASSERT_EQ(png.width(), 12);
    ASSERT_EQ(png.height(), 8);
    EXPECT_TRUE(near(png.at(0, 0), rgb{0.5, 0.5, 0.5}, 0.01));
    EXPECT_TRUE(near(png.at(11, 7), rgb{0.5, 0.5, 0.5}, 0.01));
    // Both a target that is not a box and a path that cannot be written come back as a failure.
    EXPECT_NE(vyr::box::snapshot_box(top, path), "");
    EXPECT_NE(vyr::box::snapshot_box(&p->header.b_ob, "/no/such/folder/x.png"), "");
}

TEST_F(BoxLayer, DictionaryArgumentIsFoundAmongTheAtoms) {
    vyr_dictionary* d = dictionary_new();
    vyr_atom argv[3];
    atom_setlong(&argv[0], 1);
    atom_setobj(&argv[1], top); // an object, but no dictionary
    atom_setobj(&argv[2], d);
    EXPECT_EQ(object_dictionaryarg(3, argv), d);
    // Only the first two atoms are offered here, a number and the patcher, so d lies out of reach
    // and the patcher must not be taken for a dictionary.
    EXPECT_EQ(object_dictionaryarg(2, argv), nullptr);
    EXPECT_EQ(object_dictionaryarg(0, nullptr), nullptr);
    object_free(d);
}
