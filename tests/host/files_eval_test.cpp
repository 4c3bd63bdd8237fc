// Evaluating message lists, and patch files saved and loaded through them.
#include "box_layer/box_data.h"
#include "files/patcher_file.h"
#include "runtime.h"
#include "test_boxes.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vyr/vyr.h>

namespace {

// A box that records the messages it receives: "NAME SELECTOR ATOMS".
struct probe {
    // First in the struct, so that the vyr_object* the host hands out can be cast to probe*, as
    // the tests do to read name.
    vyr_object ob;
    vyr_symbol* name;
};

// One list for all probes of all hosts, in order of arrival. It lives as long as the process,
// which is why SetUp clears it before each test.
std::vector<std::string>& heard() {
    static std::vector<std::string> lines;
    return lines;
}

// Serves both "hello" and "list", so the selector goes into the line. Without atoms the separating
// space is left out too, unlike in the recorder's log.
void probe_hear(probe* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::string line = std::string(x->name->s_name) + " " + s->s_name;
    if (argc) line += " " + vyr::atoms_text(std::span<const vyr_atom>(argv, size_t(argc)));
    heard().push_back(line);
}
// Registered with a number argument instead of atoms, so a lone 7 arrives here and is heard as
// "alpha int 7", not as a list.
void probe_int(probe* x, vyr_long n) {
    heard().push_back(std::string(x->name->s_name) + " int " + std::to_string(n));
}

void* probe_new(vyr_symbol* name) {
    // Looked up once, at the first construction. By then the class must be registered, which holds
    // because the host finds this constructor through it.
    static vyr_class* c = class_findbyname(common_symbols_gettable()->s_box, gensym("evalprobe"));
    auto* x = static_cast<probe*>(object_alloc(c));
    x->name = name;
    // Gives evalprobe outlet 0, which the connection test needs on its source box. saveprobe has
    // no outlet and can only be connected to.
    outlet_new(x, nullptr);
    return x;
}

// The same box with a "save" of its own: its class line and one "hello" line.
void* saving_probe_new(vyr_symbol* name) {
    static vyr_class* c = class_findbyname(common_symbols_gettable()->s_box, gensym("saveprobe"));
    auto* x = static_cast<probe*>(object_alloc(c));
    x->name = name;
    return x;
}
void probe_save(probe* x, vyr_binbuf* b) {
    // One letter of the format per item: "sss" takes three symbols. Only class and argument are
    // written here; the name and place seen in the saved file are added by the host.
    binbuf_vinsert(b, "sss", gensym("#N"), gensym("saveprobe"), x->name);
    // A variadic call does not convert its arguments to what the format expects, so 42 is given
    // the type vyr_long explicitly.
    binbuf_vinsert(b, "ssl", gensym("#X"), gensym("hello"), vyr_long(42));
}

// A box whose "save" lines do not start with its class line.
void* headless_new(vyr_symbol* name) {
    static vyr_class* c =
        class_findbyname(common_symbols_gettable()->s_box, gensym("headlessprobe"));
    auto* x = static_cast<probe*>(object_alloc(c));
    x->name = name;
    return x;
}
void headless_save(probe*, vyr_binbuf* b) {
    binbuf_vinsert(b, "ssl", gensym("#X"), gensym("hello"), vyr_long(7));
}

void register_probe() {
    // Every test has a new Host but the classes are registered only once per process, so later
    // hosts use the ones made under the first.
    static bool done = false;
    if (done) return;
    done = true;
    vyr_class* headless = class_new("headlessprobe", VYR_METHOD(headless_new), nullptr,
                                    sizeof(probe), nullptr, VYR_A_DEFSYM, 0);
    class_addmethod(headless, VYR_METHOD(headless_save), "save", VYR_A_CANT, 0);
    class_register(common_symbols_gettable()->s_box, headless);
    for (const char* name : {"evalprobe", "saveprobe"}) {
        // The first letter tells the two names apart: only saveprobe gets the constructor without
        // an outlet and the "save" method.
        bool saving = name[0] == 's';
        vyr_class* c =
            class_new(name, saving ? VYR_METHOD(saving_probe_new) : VYR_METHOD(probe_new), nullptr,
                      sizeof(probe), nullptr, VYR_A_DEFSYM, 0);
        class_addmethod(c, VYR_METHOD(probe_hear), "hello", VYR_A_GIMME, 0);
        class_addmethod(c, VYR_METHOD(probe_hear), "list", VYR_A_GIMME, 0);
        class_addmethod(c, VYR_METHOD(probe_int), "int", VYR_A_LONG, 0);
        if (saving) class_addmethod(c, VYR_METHOD(probe_save), "save", VYR_A_CANT, 0);
        class_register(common_symbols_gettable()->s_box, c);
    }
}

struct EvalTest : ::testing::Test {
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    std::filesystem::path dir;
    void SetUp() override {
        register_probe();
        heard().clear();
        // The test's name is part of the directory as well as the process id, so no two tests of
        // this fixture share files.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("eval_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void eval(const char* text) {
        vyr_binbuf* b = binbuf_new();
        ASSERT_EQ(binbuf_fromtext(b, text, -1), 0);
        // No receiver is passed along, so each message in the text has to begin with the name of
        // one.
        binbuf_eval(b, 0, nullptr, nullptr);
        freeobject(reinterpret_cast<vyr_object*>(b));
    }
    std::string slurp(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

} // namespace

TEST_F(EvalTest, MessagesGoToTheObjectBoundToTheirFirstWord) {
    vyr_object* p = vyr::testing::make_box(host.top_patcher(), "a", "evalprobe", "alpha");
    ASSERT_NE(p, nullptr);
    gensym("alpha-bound")->s_thing = p;
    // The comma starts a new message to the same receiver, so "7" arrives as an int, and "1 2",
    // having no selector, as a list. The two messages without a usable receiver give one error
    // each and do not stop the rest.
    eval("alpha-bound hello 1 x, 7; alpha-bound 1 2; nobody hello; 5 hello;");
    // Unbound before the test ends, so that the symbol does not go on pointing at a box that is
    // gone.
    gensym("alpha-bound")->s_thing = nullptr;
    EXPECT_EQ(heard(),
              (std::vector<std::string>{"alpha hello 1 x", "alpha int 7", "alpha list 1 2"}));
    EXPECT_EQ(console.take(),
              (std::vector<std::string>{
                  "error: binbuf_eval: no object named nobody",
                  "error: binbuf_eval: a message must start with the name of its receiver"}));
}

TEST_F(EvalTest, HashNCreatesAnObjectThatTheHashXLinesReachAndRestoresHashX) {
    vyr_object* before = gensym("#X")->s_thing;
    // The failed "#N nosuchclass" leaves #X where it was, on the probe "made", so "hello again"
    // still reaches that one.
    eval("#N evalprobe made; #X hello there; #N nosuchclass; #X hello again;");
    EXPECT_EQ(heard(), (std::vector<std::string>{"made hello there", "made hello again"}));
    EXPECT_EQ(console.take(),
              (std::vector<std::string>{"error: binbuf_eval: no class nosuchclass"}));
    EXPECT_EQ(gensym("#X")->s_thing, before) << "the object made with no patcher is freed";
}

TEST_F(EvalTest, APatchSavesAndLoadsBoxesArgumentsNamesAndConnections) {
    vyr_object* top = host.top_patcher();
    vyr_object* a =
        vyr::testing::make_box(top, "src", "evalprobe", "first @patching_rect 5 6 70 22");
    // The constructor never sees the place: the host keeps it.
    vyr_object* b =
        vyr::testing::make_box(top, "dst", "evalprobe", "second @patching_rect 5 50.5 80 20");
    ASSERT_EQ(vyr::patcher_connect(a, 0, b, 0).error(), "");
    std::string path = (dir / "p.vyrpatch").string();
    ASSERT_EQ(vyr::files::save_patch(path), "");
    // Boxes are written in the order they were made, and the connection comes after them because
    // it refers to both by name.
    EXPECT_EQ(slurp(path),
              "#P vyrpatch 1;\n#N evalprobe first @varname src @patching_rect 5 6 70 22;\n"
              "#N evalprobe second @varname dst @patching_rect 5 50.5 80 20;\n"
              "#P connect src 0 dst 0;\n");

    // load_patch takes no host. The first host is still alive here, and the boxes turn up in the
    // one made last.
    vyr::Host other;
    vyr::ConsoleCapture other_console(other);
    ASSERT_EQ(vyr::files::load_patch(path), "");
    vyr_object* src = vyr::patcher_find_box(other.top_patcher(), gensym("src"));
    vyr_object* dst = vyr::patcher_find_box(other.top_patcher(), gensym("dst"));
    ASSERT_TRUE(src && dst);
    EXPECT_EQ(reinterpret_cast<probe*>(dst)->name, gensym("second"));
    const std::optional<vyr_rect> place = vyr::box::place_of(dst);
    ASSERT_TRUE(place);
    EXPECT_EQ((std::array{place->x, place->y, place->width, place->height}),
              (std::array{5.0, 50.5, 80.0, 20.0}));
    // Sends a number out of the loaded source box; hearing it under the name "second" shows that
    // the connection was restored and not just the boxes.
    outlet_int(vyr::object_outlet(src, 0), 3);
    EXPECT_EQ(heard(), (std::vector<std::string>{"second int 3"}));
    EXPECT_TRUE(other_console.take().empty());
}

TEST_F(EvalTest, ABoxWithASaveAppendsItsLinesAndGetsThemBackOnLoading) {
    ASSERT_NE(vyr::testing::make_box(host.top_patcher(), "keeper", "saveprobe",
                                     "kept @patching_rect 1 2 3 4"),
              nullptr);
    std::string path = (dir / "s.vyrpatch").string();
    ASSERT_EQ(vyr::files::save_patch(path), "");
    // The host puts @varname and @patching_rect on the class line that probe_save wrote and leaves
    // the "#X hello 42" line as it is.
    EXPECT_EQ(slurp(path), "#P vyrpatch 1;\n#N saveprobe kept @varname keeper @patching_rect 1 2 3 "
                           "4;\n#X hello 42;\n");
    vyr::Host other;
    ASSERT_EQ(vyr::files::load_patch(path), "");
    // Loading sends the "#X" line back to the new box as a message, so the probe hears its own
    // saved line.
    EXPECT_EQ(heard(), (std::vector<std::string>{"kept hello 42"}));
}

TEST_F(EvalTest, APatchRefusesEveryLineThatIsNotABoxItsSavedLinesOrAConnection) {
    std::string path = (dir / "bad.vyrpatch").string();
    std::ofstream(path) << "#P vyrpatch 1;\n#X hello early;\n#N saveprobe b @varname b;\n"
                           "#X hello own;\n#X hello twice, hello stolen;\nb hello direct;\n"
                           "#P quit;\n#X hello late;\n"
                           "#P connect b 0 nobody 0;\n#N evalprobe c @varname c;\n#X hello c;\n";
    // An empty result although seven lines are refused: each gets its own console error and the
    // load goes on. Only "hello own", directly after its box, is delivered.
    ASSERT_EQ(vyr::files::load_patch(path), "");
    EXPECT_EQ(heard(), (std::vector<std::string>{"b hello own"}));
    std::vector<std::string> lines = console.take();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "error: " + path + ":2: refused: no box for this line");
    // A comma would start a second message, as it does in eval, so the line is refused whole and
    // not even "hello twice" is heard.
    EXPECT_EQ(lines[1], "error: " + path + ":5: refused: a saved line holds a comma");
    EXPECT_EQ(lines[2], "error: " + path +
                            ":6: refused: a patch holds boxes, their saved lines and connections "
                            "only");
    // The entries between are for "#P quit" and "#X hello late", which is refused although it
    // begins like a saved line.
    EXPECT_EQ(lines[5], "error: " + path + ":9: no box named nobody");
    // evalprobe does have a "hello" method but no "save", and that decides: a box that saves no
    // lines is sent none.
    EXPECT_EQ(lines[6], "error: " + path + ":11: refused: box c saves no lines of its own");

    std::ofstream(dir / "nohead.vyrpatch") << "#N evalprobe x;\n";
    // Without the "#P vyrpatch 1;" line at the top the whole file is refused, and this time the
    // result says so.
    EXPECT_NE(vyr::files::load_patch((dir / "nohead.vyrpatch").string()), "");
}

TEST_F(EvalTest, ABoxWhoseSavedLinesDoNotStartWithItsClassIsSavedByClass) {
    vyr_object* box = vyr::testing::make_box(host.top_patcher(), "h", "headlessprobe");
    ASSERT_NE(box, nullptr);
    console.take();
    const std::filesystem::path path = dir / "headless.vyrpatch";
    ASSERT_EQ(vyr::files::save_patch(path.string()), "");
    const std::string text = slurp(path);
    // The host writes the class line itself, including a place that the test never gave.
    EXPECT_NE(text.find("#N headlessprobe @varname h @patching_rect"), std::string::npos) << text;
    // The box's own "#X hello 7" is left out altogether: on loading, it would have no class line
    // of its own in front of it.
    EXPECT_EQ(text.find("hello"), std::string::npos) << text;
    std::vector<std::string> lines = console.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("box h: its saved lines do not start with"), std::string::npos);
}
