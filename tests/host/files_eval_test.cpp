// Evaluating message lists, and patch files saved and loaded through them.
#include "files/patcher_file.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vyr/vyr.h>

namespace {

// A box that records the messages it receives: "NAME SELECTOR ATOMS".
struct probe {
    vyr_object ob;
    vyr_symbol* name;
};

std::vector<std::string>& heard() {
    static std::vector<std::string> lines;
    return lines;
}

void probe_hear(probe* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::string line = std::string(x->name->s_name) + " " + s->s_name;
    if (argc) line += " " + vyr::atoms_text(std::span<const vyr_atom>(argv, size_t(argc)));
    heard().push_back(line);
}
void probe_int(probe* x, vyr_long n) {
    heard().push_back(std::string(x->name->s_name) + " int " + std::to_string(n));
}

void* probe_new(vyr_symbol* name) {
    static vyr_class* c = class_findbyname(common_symbols_gettable()->s_box, gensym("evalprobe"));
    auto* x = static_cast<probe*>(object_alloc(c));
    x->name = name;
    outlet_new(x, nullptr);
    return x;
}

template <typename F> vyr_method as_method(F* f) {
    return reinterpret_cast<vyr_method>(reinterpret_cast<void (*)()>(f));
}

// The same box with a "save" of its own: its class line and one "hello" line.
void* saving_probe_new(vyr_symbol* name) {
    static vyr_class* c = class_findbyname(common_symbols_gettable()->s_box, gensym("saveprobe"));
    auto* x = static_cast<probe*>(object_alloc(c));
    x->name = name;
    return x;
}
void probe_save(probe* x, vyr_binbuf* b) {
    binbuf_vinsert(b, "sss", gensym("#N"), gensym("saveprobe"), x->name);
    binbuf_vinsert(b, "ssl", gensym("#X"), gensym("hello"), vyr_long(42));
}

void register_probe() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* name : {"evalprobe", "saveprobe"}) {
        bool saving = name[0] == 's';
        vyr_class* c = class_new(name, saving ? as_method(saving_probe_new) : as_method(probe_new),
                                 nullptr, sizeof(probe), nullptr, VYR_A_DEFSYM, 0);
        class_addmethod(c, as_method(probe_hear), "hello", VYR_A_GIMME, 0);
        class_addmethod(c, as_method(probe_hear), "list", VYR_A_GIMME, 0);
        class_addmethod(c, as_method(probe_int), "int", VYR_A_LONG, 0);
        if (saving) class_addmethod(c, as_method(probe_save), "save", VYR_A_CANT, 0);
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
        dir = std::filesystem::path(::testing::TempDir()) /
              ("eval_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void eval(const char* text) {
        vyr_binbuf* b = binbuf_new();
        ASSERT_EQ(binbuf_fromtext(b, text, -1), 0);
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
    vyr_object* p = vyr::patcher_create_box(host.top_patcher(), gensym("a"), gensym("evalprobe"),
                                            vyr::parse_atoms("alpha"), nullptr);
    ASSERT_NE(p, nullptr);
    gensym("alpha-bound")->s_thing = p;
    eval("alpha-bound hello 1 x, 7; alpha-bound 1 2; nobody hello; 5 hello;");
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
    eval("#N evalprobe made; #X hello there; #N nosuchclass; #X hello again;");
    EXPECT_EQ(heard(), (std::vector<std::string>{"made hello there", "made hello again"}));
    EXPECT_EQ(console.take(),
              (std::vector<std::string>{"error: binbuf_eval: no class nosuchclass"}));
    EXPECT_EQ(gensym("#X")->s_thing, before) << "the object made with no patcher is freed";
}

TEST_F(EvalTest, APatchSavesAndLoadsBoxesArgumentsNamesAndConnections) {
    vyr_object* top = host.top_patcher();
    vyr_object* a = vyr::patcher_create_box(top, gensym("src"), gensym("evalprobe"),
                                            vyr::parse_atoms("first"), nullptr);
    vyr_object* b = vyr::patcher_create_box(top, gensym("dst"), gensym("evalprobe"),
                                            vyr::parse_atoms("second"), nullptr);
    ASSERT_EQ(vyr::patcher_connect(a, 0, b, 0), "");
    std::string path = (dir / "p.vyrpatch").string();
    ASSERT_EQ(vyr::files::save_patch(path), "");
    EXPECT_EQ(slurp(path), "#P vyrpatch 1;\n#N evalprobe first @varname src;\n"
                           "#N evalprobe second @varname dst;\n#P connect src 0 dst 0;\n");

    vyr::Host other;
    vyr::ConsoleCapture other_console(other);
    ASSERT_EQ(vyr::files::load_patch(path), "");
    vyr_object* src = vyr::patcher_find_box(other.top_patcher(), gensym("src"));
    vyr_object* dst = vyr::patcher_find_box(other.top_patcher(), gensym("dst"));
    ASSERT_TRUE(src && dst);
    EXPECT_EQ(reinterpret_cast<probe*>(dst)->name, gensym("second"));
    outlet_int(vyr::object_outlet(src, 0), 3);
    EXPECT_EQ(heard(), (std::vector<std::string>{"second int 3"}));
    EXPECT_TRUE(other_console.take().empty());
}

TEST_F(EvalTest, ABoxWithASaveAppendsItsLinesAndGetsThemBackOnLoading) {
    ASSERT_NE(vyr::patcher_create_box(host.top_patcher(), gensym("keeper"), gensym("saveprobe"),
                                      vyr::parse_atoms("kept"), nullptr),
              nullptr);
    std::string path = (dir / "s.vyrpatch").string();
    ASSERT_EQ(vyr::files::save_patch(path), "");
    EXPECT_EQ(slurp(path), "#P vyrpatch 1;\n#N saveprobe kept @varname keeper;\n#X hello 42;\n");
    vyr::Host other;
    ASSERT_EQ(vyr::files::load_patch(path), "");
    EXPECT_EQ(heard(), (std::vector<std::string>{"kept hello 42"}));
}

TEST_F(EvalTest, APatchRefusesEveryLineThatIsNotABoxItsSavedLinesOrAConnection) {
    std::string path = (dir / "bad.vyrpatch").string();
    std::ofstream(path) << "#P vyrpatch 1;\n#X hello early;\n#N saveprobe b @varname b;\n"
                           "#X hello own;\nb hello direct;\n#P quit;\n#X hello late;\n"
                           "#P connect b 0 nobody 0;\n#N evalprobe c @varname c;\n#X hello c;\n";
    ASSERT_EQ(vyr::files::load_patch(path), "");
    EXPECT_EQ(heard(), (std::vector<std::string>{"b hello own"}));
    std::vector<std::string> lines = console.take();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "error: " + path + ":2: refused: no box for this line");
    EXPECT_EQ(lines[1], "error: " + path +
                            ":5: refused: a patch holds boxes, their saved lines and connections "
                            "only");
    EXPECT_EQ(lines[4], "error: " + path + ":8: no box named nobody");
    EXPECT_EQ(lines[5], "error: " + path + ":10: refused: box c saves no lines of its own");

    std::ofstream(dir / "nohead.vyrpatch") << "#N evalprobe x;\n";
    EXPECT_NE(vyr::files::load_patch((dir / "nohead.vyrpatch").string()), "");
}
