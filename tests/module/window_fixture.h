// An editor window wired by hand to stand-in boxes, for the rules of its notifications and
// commands: a piano roll and number boxes of the test's own (they record what reaches them),
// with the module's real scroll bars and track toggles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module_harness.h"
#include "window/editor_window.h"

namespace window_test {

inline vyr_common_symbols* cs() {
    return common_symbols_gettable();
}

// What reached a stand-in piano roll.
struct roll_log {
    // Holds copies of the atoms, so they can be read after the call that brought them has
    // returned.
    std::vector<std::vector<vyr_atom>> lists; // every "list", its atoms
    std::vector<std::string> messages;        // "cut", "refresh", "getcommandenabled cut"...
};

struct fake_roll {
    // Has to stay the first member, because the same pointer is used as a vyr_object and as a
    // fake_roll. The attributes below are registered by their offsets in this struct.
    vyr_object ob;
    float data_domain[2];
    float visible_domain[2];
    float data_range[2];
    float visible_range[2];
    float offset_x;
    float offset_y;
    char lockscroll;
    vyr_long new_event_track;
    vyr_symbol* name;
    // Track n is kept at index n - 1.
    char track_visible[WINDOW_TRACK_COUNT];
    // Not owned. The roll's methods skip the recording while it is null.
    roll_log* log;
};

// A number box: "float" shows the number and reports a change, as the host's own does.
struct fake_number {
    vyr_object ob;
    double value;
    // Counts every arrival, so a repeated write of the same number can be told from no write.
    long floats;
};

// Hands out a reference to one static pointer shared by all the sources that include this header.
// It is null until the class is registered, and registration fills it through the reference.
inline vyr_class*& roll_class() {
    static vyr_class* c = nullptr;
    return c;
}
inline vyr_class*& number_class() {
    static vyr_class* c = nullptr;
    return c;
}

inline void* roll_new() {
    return object_alloc(roll_class());
}
inline void roll_list(fake_roll* x, vyr_symbol*, long argc, vyr_atom* argv) {
    if (x->log) x->log->lists.emplace_back(argv, argv + argc);
}
// Copies the text into the log, so the caller may pass a temporary string. The number travels back
// in a pointer, the form in which these methods return their result, and is given even when there
// is no log.
inline void* roll_logged(fake_roll* x, const char* what, intptr_t answer) {
    if (x->log) x->log->messages.push_back(what);
    return reinterpret_cast<void*>(answer);
}
// Internal methods, so that their answers come back through object_method_imp.
inline void* roll_cut(fake_roll* x) {
    return roll_logged(x, "cut", 11);
}
inline void* roll_copy(fake_roll* x) {
    return roll_logged(x, "copy", 12);
}
inline void* roll_paste(fake_roll* x) {
    return roll_logged(x, "paste", 13);
}
inline void* roll_clear(fake_roll* x) {
    return roll_logged(x, "clear", 14);
}
inline void* roll_selectall(fake_roll* x) {
    return roll_logged(x, "selectall", 15);
}
// The editor's own commands, each answering 16 and on.
inline constexpr const char* editor_commands[] = {"undo",      "redo",    "quantize",
                                                  "duplicate", "zoomfit", "solo"};
// Each k makes a separate function with its own address to register. The answer follows from the
// place in the table: "quantize" is at 2 and answers 18, so reordering the table changes the
// answers tests expect.
template <int k> void* roll_editor_command(fake_roll* x) {
    return roll_logged(x, editor_commands[k], 16 + k);
}
inline void* roll_refresh(fake_roll* x) {
    return roll_logged(x, "refresh", 0);
}
// Only "copy" is available; the answer says so.
inline void* roll_getcommandenabled(fake_roll* x, vyr_symbol* cmd, long* enabled, void*) {
    const bool on = cmd == gensym("copy");
    if (enabled) *enabled = on;
    return roll_logged(x, (std::string("getcommandenabled ") + cmd->s_name).c_str(), on);
}

inline void* number_new() {
    return object_alloc(number_class());
}
// Notifies even when the number is unchanged, so a window that writes to a field it listens to
// hears of its own write.
inline void number_float(fake_number* x, double f) {
    x->value = f;
    ++x->floats;
    object_notify(x, cs()->s_modified, nullptr);
}
// Allocates an atom only when the caller brought none, and does not free it afterwards. The number
// loses its fraction on the way out: 60.9 is read as 60.
inline vyr_err number_getvalueof(fake_number* x, long* argc, vyr_atom** argv) {
    if (!*argv) *argv = static_cast<vyr_atom*>(sysmem_newptr(sizeof(vyr_atom)));
    *argc = 1;
    atom_setlong(*argv, static_cast<vyr_long>(x->value));
    return VYR_ERR_NONE;
}

// Classes outlive a single test, so later set-ups return at once. The roll's class pointer stands
// for both classes in that check, which is why the two are registered together here.
inline void register_stand_ins() {
    if (roll_class()) return;
    vyr_class* r = class_new("windowtestroll", VYR_METHOD(roll_new), nullptr, sizeof(fake_roll),
                             nullptr, VYR_A_NOTHING);
    class_addmethod(r, VYR_METHOD(roll_list), "list", VYR_A_GIMME, 0);
    class_addmethod(r, VYR_METHOD(roll_cut), "cut", VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_copy), "copy", VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_paste), "paste", VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_clear), "clear", VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_selectall), "selectall", VYR_A_CANT, 0);
    // The template argument and the table index must agree on each of these lines, or a command
    // would log another one's name.
    class_addmethod(r, VYR_METHOD(roll_editor_command<0>), editor_commands[0], VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_editor_command<1>), editor_commands[1], VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_editor_command<2>), editor_commands[2], VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_editor_command<3>), editor_commands[3], VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_editor_command<4>), editor_commands[4], VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_editor_command<5>), editor_commands[5], VYR_A_CANT, 0);
    class_addmethod(r, VYR_METHOD(roll_refresh), "refresh", 0);
    class_addmethod(r, VYR_METHOD(roll_getcommandenabled), "getcommandenabled", VYR_A_CANT, 0);
    // The type has to match the float fields of the struct, because the attributes read and write
    // its memory directly.
    vyr_symbol* f32 = gensym("float32");
    class_addattr(r, attr_offset_array_new("data_domain", f32, 2, 0, nullptr, nullptr, 0,
                                           offsetof(fake_roll, data_domain)));
    class_addattr(r, attr_offset_array_new("visible_domain", f32, 2, 0, nullptr, nullptr, 0,
                                           offsetof(fake_roll, visible_domain)));
    class_addattr(r, attr_offset_array_new("data_range", f32, 2, 0, nullptr, nullptr, 0,
                                           offsetof(fake_roll, data_range)));
    class_addattr(r, attr_offset_array_new("visible_range", f32, 2, 0, nullptr, nullptr, 0,
                                           offsetof(fake_roll, visible_range)));
    class_addattr(
        r, attr_offset_new("offset_x", f32, 0, nullptr, nullptr, offsetof(fake_roll, offset_x)));
    class_addattr(
        r, attr_offset_new("offset_y", f32, 0, nullptr, nullptr, offsetof(fake_roll, offset_y)));
    class_addattr(r, attr_offset_new(cs()->s_lockscroll->s_name, gensym("char"), 0, nullptr,
                                     nullptr, offsetof(fake_roll, lockscroll)));
    class_addattr(r, attr_offset_new("new_event_track", gensym("long"), 0, nullptr, nullptr,
                                     offsetof(fake_roll, new_event_track)));
    class_addattr(r, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(fake_roll, name)));
    // Names count from 1 and storage from 0: "track1visible" lies at the start of the array.
    // Adding n - 1 to a byte offset is right only because each flag is a char.
    for (int n = 1; n <= WINDOW_TRACK_COUNT; ++n) {
        const std::string attr = "track" + std::to_string(n) + "visible";
        // Takes the name from the symbol, since the local string is gone after this pass of the
        // loop.
        class_addattr(r, attr_offset_new(gensym(attr.c_str())->s_name, gensym("char"), 0, nullptr,
                                         nullptr, offsetof(fake_roll, track_visible) + (n - 1)));
    }
    class_register(cs()->s_nobox, r);
    roll_class() = r;

    vyr_class* n = class_new("windowtestnumber", VYR_METHOD(number_new), nullptr,
                             sizeof(fake_number), nullptr, VYR_A_NOTHING);
    class_addmethod(n, VYR_METHOD(number_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(n, VYR_METHOD(number_getvalueof), cs()->s_getvalueof->s_name, VYR_A_CANT, 0);
    class_register(cs()->s_nobox, n);
    number_class() = n;
}

// A window that was never opened, its slots filled with stand-ins and real bars and toggles,
// and listening to them in the order "open" would.
class WindowTest : public ::testing::Test {
  protected:
    harness::module_harness h;
    // Made by the harness and not entered in made_, so TearDown leaves it alone.
    editor_window* w = nullptr;
    fake_roll* roll = nullptr;
    // The roll points here, so entries can still be read after a test has freed the roll.
    roll_log log;
    // The same objects as the window's edit_fields, typed so that tests can read the number and
    // the count.
    fake_number* fields[WINDOW_FIELD_COUNT] = {};
    fake_number* pos_time = nullptr;
    fake_number* pos_pitch = nullptr;

    void SetUp() override {
        ASSERT_EQ(h.load_error(), "");
        register_stand_ins();
        w = reinterpret_cast<editor_window*>(h.make_object("scrivletwindow", "@name abc"));
        ASSERT_NE(w, nullptr);
        roll = make<fake_roll>("windowtestroll");
        roll->log = &log;
        w->pianoroll = &roll->ob;
        for (int k = 0; k < WINDOW_FIELD_COUNT; ++k) {
            fields[k] = make<fake_number>("windowtestnumber");
            w->edit_fields[k] = &fields[k]->ob;
        }
        pos_time = make<fake_number>("windowtestnumber");
        pos_pitch = make<fake_number>("windowtestnumber");
        w->pos_time = &pos_time->ob;
        w->pos_pitch = &pos_pitch->ob;
        // Each pair holds the address of a slot in the window, so that storing through the pointer
        // fills the slot itself.
        for (auto [bar, orientation] : {std::pair{&w->hscroll, "0"}, std::pair{&w->vscroll, "1"}}) {
            vyr::Result<vyr_object*> made =
                h.try_make_box("scrollbar", std::string("@orientation ") + orientation);
            ASSERT_TRUE(made) << made.error();
            *bar = *made;
        }
        for (int n = 1; n <= WINDOW_TRACK_COUNT; ++n) {
            w->track_toggles[n - 1] =
                h.make_box("numbertoggle", "@state 1 @number " + std::to_string(n));
            ASSERT_NE(w->track_toggles[n - 1], nullptr);
        }
        // Attached only when all slots are filled, so nothing that happens while the boxes are
        // made reaches a half-wired window. The two position boxes are not attached.
        listen(w->pianoroll);
        for (vyr_object* f : w->edit_fields)
            listen(f);
        listen(w->hscroll);
        listen(w->vscroll);
        for (vyr_object* t : w->track_toggles)
            listen(t);
    }

    void TearDown() override {
        // Runs backwards, newest first, and asks whether each object is still alive, because a
        // test may have freed the roll itself.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            if (vyr::object_is_live(*it)) object_free(*it);
        made_.clear();
    }

    template <typename T> T* make(const char* classname) {
        // The cast is not checked: T must be the struct with which the class of that name was
        // registered.
        auto* x = static_cast<T*>(object_new_typed(cs()->s_nobox, gensym(classname), 0, nullptr));
        made_.push_back(x);
        return x;
    }
    // The window is the one that hears and the box the one heard.
    void listen(vyr_object* box) { object_attach_byptr_register(w, box, cs()->s_box); }

    // The piano roll's attributes as its own code would set them (listeners hear of it).
    void roll_set(const char* attr, float a, float b) {
        // For attributes that are a pair, such as a domain or a range. Writing to the struct
        // directly would change the numbers without telling the window.
        const float pair[2] = {a, b};
        object_attr_setfloat_array(roll, gensym(attr), 2, pair);
    }
    void roll_set(const char* attr, double value) {
        object_attr_setfloat(roll, gensym(attr), value);
    }

    // Narrowed to float so that a test can compare it with numbers worked out in float.
    static float bar_value(vyr_object* bar) {
        return static_cast<float>(object_attr_getfloat(bar, gensym("value")));
    }
    static float bar_percentage(vyr_object* bar) {
        return static_cast<float>(object_attr_getfloat(bar, gensym("percentage")));
    }
    // What a user's drag of the bar ends in: the value rule, then the bar's output.
    static void drag_bar_to(vyr_object* bar, double value) {
        // Calls the method through a plain pointer, so the signature given here must match the
        // bar's own. The bar still applies its value rule: with a thumb of 25 percent on 0 to 100,
        // asking for 0 ends at 12.5.
        harness::module_harness::method<void (*)(void*, double)>(bar, "float")(bar, value);
    }

  private:
    // In order of creation. Entries stay after a test frees an object, so they must not be used
    // without asking whether it is alive.
    std::vector<void*> made_;
};

} // namespace window_test
