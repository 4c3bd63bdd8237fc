// Keys in a window: their written form, the keys bound to commands, typing into a number box,
// and the keys left over for the box that took the last press.
#include "window_fixture.h"

#include <string>
#include <vector>

namespace {

using vyr::window::Key;
using vyr::window::MouseKind;

// A box that takes keys and carries out a menu command of its own ("flip"), enabled while its
// `can_flip` is set.
struct keyed_box {
    vyr_box b;
    long flips;
    char can_flip;
};

std::vector<std::string>& key_log() {
    static std::vector<std::string> log;
    return log;
}

vyr_class* keyed_class = nullptr;

void* keyed_new(vyr_symbol*, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    auto* x = static_cast<keyed_box*>(object_alloc(keyed_class));
    if (!x) return nullptr;
    jbox_new(&x->b, 0, argc, argv);
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}
void keyed_free(keyed_box* x) {
    jbox_free(&x->b);
}
long keyed_key(keyed_box* x, vyr_object*, const char* name, long modifiers, const char* text) {
    key_log().push_back(std::string(vyr::box_name(&x->b.b_ob)->s_name) + " " + name + " " +
                        std::to_string(modifiers) + " '" + text + "'");
    return std::string(name) != "F5"; // one key it does not want
}
void keyed_flip(keyed_box* x) {
    ++x->flips;
}
long keyed_enabled(keyed_box* x, vyr_symbol* cmd, long*, void*) {
    return cmd == gensym("flip") && x->can_flip;
}

class WindowKeys : public window_test::WindowTest {
  protected:
    vyr_object* first = nullptr;
    vyr_object* second = nullptr;

    void SetUp() override {
        WindowTest::SetUp();
        if (!keyed_class) {
            using vyr::as_method;
            vyr_class* c = class_new("windowkeyed", as_method(keyed_new), as_method(keyed_free),
                                     sizeof(keyed_box), nullptr, VYR_A_GIMME, 0);
            jbox_initclass(c, 0);
            class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);
            class_addmethod(c, as_method(keyed_key), "key", VYR_A_CANT, 0);
            class_addmethod(c, as_method(keyed_flip), "flip", VYR_A_NOTHING, 0);
            class_addmethod(c, as_method(keyed_enabled), "getcommandenabled", VYR_A_CANT, 0);
            class_addattr(c, attr_offset_new("can_flip", gensym("char"), 0, nullptr, nullptr,
                                             offsetof(keyed_box, can_flip)));
            class_register(common_symbols_gettable()->s_box, c);
            keyed_class = c;
        }
        key_log().clear();
        first = box("@vyrclass windowkeyed @id first @patching_rect 0. 0. 100. 100.");
        second = box("@vyrclass windowkeyed @id second @patching_rect 200. 0. 100. 100. "
                     "@can_flip 1");
        ASSERT_TRUE(first && second);
        open();
    }
    void TearDown() override {
        vyr::window::remove_menu_command("flip");
        WindowTest::TearDown();
    }
    void click(double x, double y) {
        EXPECT_EQ(vyr::window::mouse(patcher, MouseKind::down, {x, y}, 0), "");
        EXPECT_EQ(vyr::window::mouse(patcher, MouseKind::up, {x, y}, 0), "");
    }
    bool press(const char* chord) {
        const std::optional<Key> k = vyr::window::key_named(chord);
        EXPECT_TRUE(k) << chord;
        return k && vyr::window::key(patcher, *k);
    }
    long flips(vyr_object* b) { return reinterpret_cast<keyed_box*>(b)->flips; }
};

TEST(KeyNames, TheWrittenFormGivesNameModifiersAndText) {
    using vyr::window::key_alt;
    using vyr::window::key_command;
    using vyr::window::key_shift;
    struct Case {
        const char* chord;
        const char* name;
        long modifiers;
        const char* text;
    };
    for (const Case& c :
         {Case{"a", "a", 0, "a"}, Case{"shift+a", "a", key_shift, "A"},
          Case{"ctrl+a", "a", key_command, ""},
          Case{"shift+ctrl+z", "z", key_command | key_shift, ""}, Case{"alt+x", "x", key_alt, ""},
          Case{"5", "5", 0, "5"}, Case{"space", "space", 0, " "}, Case{"Delete", "Delete", 0, ""},
          Case{"shift+Left", "Left", key_shift, ""}, Case{"+", "+", 0, "+"},
          Case{"ctrl++", "+", key_command, ""}}) {
        const std::optional<Key> k = vyr::window::key_named(c.chord);
        ASSERT_TRUE(k) << c.chord;
        EXPECT_EQ(k->name, c.name) << c.chord;
        EXPECT_EQ(k->modifiers, c.modifiers) << c.chord;
        EXPECT_EQ(k->text, c.text) << c.chord;
    }
    for (const char* bad : {"", "ctrl+", "a+b"})
        EXPECT_FALSE(vyr::window::key_named(bad)) << bad;
}

TEST(KeyNames, TheEditKeysAreBoundToTheEditCommands) {
    struct Case {
        const char* chord;
        const char* command;
    };
    for (const Case& c :
         {Case{"ctrl+x", "cut"}, Case{"ctrl+c", "copy"}, Case{"ctrl+v", "paste"},
          Case{"Delete", "clr"}, Case{"BackSpace", "clr"}, Case{"ctrl+a", "selectall"},
          Case{"ctrl+A", "selectall"}, Case{"ctrl+z", "undo"}, Case{"shift+ctrl+z", "redo"},
          Case{"ctrl+y", "redo"}}) {
        const vyr::window::MenuCommand* m =
            vyr::window::command_for_key(*vyr::window::key_named(c.chord));
        ASSERT_NE(m, nullptr) << c.chord;
        EXPECT_EQ(m->name, c.command) << c.chord;
    }
    for (const char* unbound : {"x", "ctrl+shift+x", "alt+a", "Return"})
        EXPECT_EQ(vyr::window::command_for_key(*vyr::window::key_named(unbound)), nullptr)
            << unbound;
}

TEST_F(WindowKeys, AKeyNoCommandTakesGoesToTheBoxThatTookTheLastPress) {
    // Before any press, no box has the keys.
    EXPECT_FALSE(press("Left"));
    click(250, 50);
    EXPECT_TRUE(press("Left"));
    EXPECT_TRUE(press("shift+q"));
    EXPECT_FALSE(press("F5")); // the box leaves it
    click(50, 50);
    EXPECT_TRUE(press("space"));
    // A press on the empty background takes the keys from every box.
    click(600, 400);
    EXPECT_FALSE(press("Right"));
    EXPECT_EQ(key_log(), (std::vector<std::string>{"second Left 0 ''", "second q 2 'Q'",
                                                   "second F5 0 ''", "first space 0 ' '"}));
}

TEST_F(WindowKeys, AddedCommandsRunOnTheBoxThatOffersThemAsItAnswers) {
    vyr::window::add_menu_command({"flip", "Flip", {"ctrl+shift+f"}});
    // No owner offers "flip": the first box with the method carries it out, as it answers.
    EXPECT_EQ(vyr::window::command_enabled(patcher, "flip"), 0); // "first" cannot flip
    EXPECT_TRUE(press("ctrl+shift+f"));
    EXPECT_EQ(flips(first), 0);
    // The focused box comes first.
    click(250, 50);
    EXPECT_EQ(vyr::window::command_enabled(patcher, "flip"), 1);
    EXPECT_TRUE(press("ctrl+shift+f"));
    EXPECT_EQ(vyr::window::choose_command(patcher, "flip"), "");
    EXPECT_EQ(flips(second), 2);
    EXPECT_TRUE(key_log().empty()); // a bound key never reaches the box's "key"
    // A command of the same name replaces the first, keys included.
    vyr::window::add_menu_command({"flip", "Flip", {"alt+BackSpace"}});
    EXPECT_TRUE(press("alt+BackSpace"));
    EXPECT_EQ(flips(second), 3);
    EXPECT_TRUE(press("ctrl+shift+f")); // not a command any more: the focused box gets it
    EXPECT_EQ(key_log(), (std::vector<std::string>{"second f 3 ''"}));
    EXPECT_EQ(vyr::window::choose_command(patcher, "spin"), "unknown command 'spin'");
}

TEST_F(WindowKeys, TypingIntoANumberBoxIsSetByReturnAndLeftByEscape) {
    vyr_object* n = box("@vyrclass number @id edit_vel @patching_rect 400. 0. 50. 20. "
                        "@minimum 0 @maximum 127");
    ASSERT_NE(n, nullptr);
    auto value = [&] {
        long argc = 0;
        vyr_atom* argv = nullptr;
        EXPECT_EQ(object_getvalueof(n, &argc, &argv), VYR_ERR_NONE);
        const long v = argc ? atom_getlong(argv) : -1;
        sysmem_freeptr(argv);
        return v;
    };
    click(420, 10);
    for (const char* k : {"1", "2", "9", "BackSpace", "0"})
        EXPECT_TRUE(press(k)) << k;
    EXPECT_EQ(vyr::window::typing(patcher), "120");
    EXPECT_EQ(value(), 0); // nothing is set before Return
    EXPECT_TRUE(press("Return"));
    EXPECT_EQ(value(), 120);
    EXPECT_EQ(vyr::window::typing(patcher), std::nullopt);
    // Delete takes back a character while typing; it does not clear the selection.
    for (const char* k : {"4", "5", "Delete", "Escape"})
        EXPECT_TRUE(press(k)) << k;
    EXPECT_EQ(value(), 120);
    EXPECT_EQ(vyr::window::typing(patcher), std::nullopt);
    // A press elsewhere ends the typing without setting it.
    EXPECT_TRUE(press("7"));
    click(50, 50);
    EXPECT_EQ(vyr::window::typing(patcher), std::nullopt);
    EXPECT_EQ(value(), 120);
    // A refused text is an error under the patcher, and the value stays.
    click(420, 10);
    EXPECT_TRUE(press("d"));
    EXPECT_TRUE(press("Return"));
    EXPECT_EQ(value(), 120);
    EXPECT_FALSE(console.take().empty());
}

} // namespace
