// The standard boxes of the window templates: number, flonum, message and panel.
#include "module/module_harness.h"
#include "runtime.h"
#include "standard_boxes/box_look.h"
#include "standard_boxes/standard_boxes.h"
#include "test_boxes.h"

#include <gtest/gtest.h>

namespace {

// Checks the number, flonum, message and panel boxes by what they show, send on, announce and
// refuse. make() puts a box into the host's top patcher under a fresh id, send() delivers a
// message written as text, type() enters text as a user would, and value() reads the result back.
// Messages and typing are kept apart because only typing is announced as "modified" and only
// typing can be refused by the box's settings. The note name test at the end needs no host and
// calls the conversions directly.
class StandardBoxes : public ::testing::Test {
  protected:
    // Has to stay ahead of console, which is built from it: members are built in this order and
    // destroyed in reverse.
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    long made = 0;

    vyr_object* make(const char* cls, const std::string& args) {
        return vyr::testing::make_box(host.top_patcher(), "b" + std::to_string(++made), cls, args);
    }
    // Passing a null array makes the box allocate one, which the caller must free. If the query
    // gives no array, the answer is a zeroed atom and the failed expectations tell why.
    static vyr_atom value(vyr_object* b) {
        long argc = 0;
        vyr_atom* argv = nullptr;
        EXPECT_EQ(object_getvalueof(b, &argc, &argv), VYR_ERR_NONE);
        EXPECT_EQ(argc, 1);
        vyr_atom a = argv ? argv[0] : vyr_atom{};
        sysmem_freeptr(argv);
        return a;
    }
    static long long_of(vyr_object* b) {
        const vyr_atom a = value(b);
        return static_cast<long>(atom_getlong(&a));
    }
    static double float_of(vyr_object* b) {
        const vyr_atom a = value(b);
        return atom_getfloat(&a);
    }
    // The entry function is looked up by name on the box, and a box without one gives an error
    // instead of a call through null.
    static vyr_err type(vyr_object* b, const char* text) {
        auto fn = vyr_function<vyr::boxes::typed_entry_fn>(
            object_method_direct_getmethod(b, gensym(vyr::boxes::typed_entry_method)));
        return fn ? fn(b, text) : VYR_ERR_GENERIC;
    }
    static void send(vyr_object* b, const std::string& message) {
        vyr::send_message(b, vyr::parse_atoms(message));
    }
};

TEST_F(StandardBoxes, NumberKeepsIntegersWithinItsLimitsAndSendsThem) {
    vyr_object* a = make("number", "@minimum 1 @maximum 32");
    // This box has no limits, so it shows exactly what the first one sent.
    vyr_object* b = make("number", "");
    ASSERT_EQ(vyr::patcher_connect(a, 0, b, 0).error(), "");
    struct Case {
        const char* message;
        long shown;
    };
    // Fractions are cut off and the limits applied: 7.9 becomes 7, -3.5 is raised to the minimum
    // 1, and 99 is lowered to 32.
    for (const Case& c :
         {Case{"int 5", 5}, Case{"float 7.9", 7}, Case{"float -3.5", 1}, Case{"int 99", 32}}) {
        send(a, c.message);
        EXPECT_EQ(value(a).a_type, VYR_A_LONG);
        EXPECT_EQ(long_of(a), c.shown) << c.message;
        EXPECT_EQ(long_of(b), c.shown) << c.message;
    }
    send(a, "set 3");
    EXPECT_EQ(long_of(a), 3);
    EXPECT_EQ(long_of(b), 32); // "set" sends nothing
}

TEST_F(StandardBoxes, OnlyTheUsersChangesAreAnnouncedAsModified) {
    vyr_object* n = make("number", "");
    harness::listener::register_class();
    harness::listener l;
    l.attach(n);
    send(n, "int 4");
    send(n, "float 5");
    EXPECT_EQ(l.count("modified"), 0);
    // Typing is the only step here that counts as the user's change, so the count goes from 0 to
    // 1.
    EXPECT_EQ(type(n, "12"), VYR_ERR_NONE);
    EXPECT_EQ(l.count("modified"), 1);
    EXPECT_EQ(long_of(n), 12);
}

TEST_F(StandardBoxes, TheValueQueryFillsTheCallersArrayWhenGivenOne) {
    vyr_object* f = make("flonum", "");
    send(f, "float 2.5");
    vyr_atom mine[3] = {};
    vyr_atom* argv = mine;
    // Goes in as the room in the array, 3, and comes back as the number of atoms written, 1.
    long argc = 3;
    ASSERT_EQ(object_getvalueof(f, &argc, &argv), VYR_ERR_NONE);
    // The pointer is unchanged, so nothing was allocated and there is nothing to free.
    EXPECT_EQ(argv, mine);
    EXPECT_EQ(argc, 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(&mine[0]), 2.5);
}

TEST_F(StandardBoxes, OnlyABoxShowingNoteNamesTakesThemTyped) {
    vyr_object* plain = make("number", "");
    vyr_object* notes = make("number", "@format 5");
    EXPECT_NE(type(plain, "C3"), VYR_ERR_NONE);
    EXPECT_EQ(type(notes, "C3"), VYR_ERR_NONE);
    EXPECT_EQ(long_of(notes), 60);
    // The single line comes from the plain box; the one with the note format accepted the same
    // text silently.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"number: error: not a number: C3"});
}

TEST_F(StandardBoxes, BoxesThatIgnoreClicksTakeNoTyping) {
    vyr_object* n = make("number", "@ignoreclick 1");
    EXPECT_NE(type(n, "5"), VYR_ERR_NONE);
    EXPECT_EQ(long_of(n), 0);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"number: error: does not take typing"});
}

TEST_F(StandardBoxes, FlonumKeepsFractions) {
    vyr_object* f = make("flonum", "@minimum 0.5");
    send(f, "float 120.25");
    EXPECT_DOUBLE_EQ(float_of(f), 120.25);
    // An integer message obeys the fractional minimum too: 0 becomes 0.5.
    send(f, "int 0");
    EXPECT_DOUBLE_EQ(float_of(f), 0.5);
    // Typing a number below the minimum is accepted and raised to it, not refused.
    EXPECT_EQ(type(f, "-3"), VYR_ERR_NONE);
    EXPECT_DOUBLE_EQ(float_of(f), 0.5);
}

TEST_F(StandardBoxes, TemplateAttributesAreTaken) {
    vyr_object* m = make("message", "@text Vel. @bgcolor 0. 0. 0. 0. @bgcolor2 0. 0. 0. 0. "
                                    "@ignoreclick 1 @fontface bold @color 0.8 0.8 0.8");
    EXPECT_EQ(object_attr_getsym(m, gensym("text")), gensym("Vel."));
    EXPECT_EQ(object_attr_getlong(m, gensym("fontface")),
              static_cast<long>(vyr::boxes::FontFace::bold));
    EXPECT_EQ(object_attr_getchar(m, gensym("ignoreclick")), 1);
    double color[4] = {};
    long argc = 0;
    vyr_atom* argv = nullptr;
    object_attr_getvalueof(m, gensym("color"), &argc, &argv);
    for (long i = 0; i < argc && i < 4; ++i)
        color[i] = atom_getfloat(&argv[i]);
    // The attribute query was given a null array, so what it allocated is freed here.
    sysmem_freeptr(argv);
    EXPECT_DOUBLE_EQ(color[3], 1.0); // three parts make an opaque colour
    EXPECT_NE(make("panel", "@rounded 0.0 @patching_rect 0. 0. 920. 540."), nullptr);
    EXPECT_TRUE(console.lines().empty());
}

// The octave is the note divided by 12, rounded down, less 2: 60 gives 5 - 2 = 3, and -1 gives -1
// - 2 = -3, hence B-3 just below C-2.
TEST(MidiNoteNames, MiddleCIsC3) {
    struct Case {
        long note;
        const char* name;
    };
    for (const Case& c : {Case{60, "C3"}, Case{61, "C#3"}, Case{0, "C-2"}, Case{11, "B-2"},
                          Case{127, "G8"}, Case{-1, "B-3"}}) {
        EXPECT_EQ(vyr::boxes::midi_note_name(c.note), c.name);
        EXPECT_EQ(vyr::boxes::midi_note_from_name(c.name), c.note);
    }
    // Flats and small letters are read, but names are written with sharps: 61 comes back as C#3.
    EXPECT_EQ(vyr::boxes::midi_note_from_name("Db3"), 61);
    EXPECT_EQ(vyr::boxes::midi_note_from_name("e4"), 76);
    // In turn: nothing at all, a letter past G, no octave, a sharp without an octave, an unknown
    // accidental, and an octave of too many digits.
    for (const char* bad : {"", "H3", "C", "C#", "Cx3", "C123"})
        EXPECT_EQ(vyr::boxes::midi_note_from_name(bad), std::nullopt) << bad;
}

} // namespace
