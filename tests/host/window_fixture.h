// A host with an open patcher window for the window layer's tests, and a box class of the
// test's own ("windowprobe") that records the pointer events it receives.
#pragma once

#include "runtime.h"
#include "standard_boxes/box_look.h"
#include "window/window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace window_test {

struct probe_box {
    vyr_box b;
    // The "ignoreclick" attribute writes this byte directly by its offset, so it must stay a char
    // to match the type given in register_probe.
    char ignoreclick;
    std::vector<std::string>* log;
};

// A null class means not yet registered. The static sits inside an inline function, so every test
// file that includes this header shares one class pointer.
inline vyr_class*& probe_class() {
    static vyr_class* c = nullptr;
    return c;
}

inline std::vector<std::string>& probe_log() {
    static std::vector<std::string> log;
    return log;
}

// The order matters: the box part is set up first, then the attributes in the creation text (such
// as "@ignoreclick 1") are applied, and only then is the box declared ready.
inline void* probe_new(vyr_symbol*, long argc, vyr_atom* argv) {
    vyr_dictionary* d = object_dictionaryarg(argc, argv);
    auto* x = static_cast<probe_box*>(object_alloc(probe_class()));
    if (!x) return nullptr;
    jbox_new(&x->b, 0, argc, argv);
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}
inline void probe_free(probe_box* x) {
    jbox_free(&x->b);
}

// Kind indexes names, so the numbers used in register_probe must follow that order. Positions are
// relative to the box and cut to whole numbers: a press at 45, 45 on a box placed at 10, 10 logs
// "down 35 35" after the box's name.
template <int Kind> void probe_event(probe_box* x, vyr_object*, vyr_pt pt, long) {
    static const char* const names[] = {"down", "drag", "up", "enter", "move", "leave"};
    probe_log().push_back(std::string(vyr::box_name(&x->b.b_ob)->s_name) + " " + names[Kind] + " " +
                          std::to_string(static_cast<int>(pt.x)) + " " +
                          std::to_string(static_cast<int>(pt.y)));
}

inline void register_probe() {
    if (probe_class()) return;
    using vyr::as_method;
    vyr_class* c = class_new("windowprobe", as_method(probe_new), as_method(probe_free),
                             sizeof(probe_box), nullptr, VYR_A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addflags(c, VYR_CLASS_FLAG_NEWDICTIONARY);
    class_addmethod(c, as_method(probe_event<0>), "mousedown", VYR_A_CANT, 0);
    class_addmethod(c, as_method(probe_event<1>), "mousedrag", VYR_A_CANT, 0);
    class_addmethod(c, as_method(probe_event<2>), "mouseup", VYR_A_CANT, 0);
    class_addmethod(c, as_method(probe_event<3>), "mouseenter", VYR_A_CANT, 0);
    class_addmethod(c, as_method(probe_event<4>), "mousemove", VYR_A_CANT, 0);
    class_addmethod(c, as_method(probe_event<5>), "mouseleave", VYR_A_CANT, 0);
    class_addattr(c, attr_offset_new("ignoreclick", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(probe_box, ignoreclick)));
    class_register(common_symbols_gettable()->s_box, c);
    // Set before any box is made, since probe_new allocates from it; it also makes later calls
    // return early.
    probe_class() = c;
}

// A patcher made from a dictionary as a window's owner makes it.
inline vyr_object* make_patcher(const char* text) {
    // The dictionary and the parsed atoms are released here; the caller owns the returned patcher
    // and frees it with object_free.
    vyr_dictionary* d = dictionary_new();
    long argc = 0;
    vyr_atom* argv = nullptr;
    atom_setparse(&argc, &argv, text);
    attr_args_dictionary(d, static_cast<short>(argc), argv);
    sysmem_freeptr(argv);
    vyr_atom a;
    atom_setobj(&a, d);
    auto* p = static_cast<vyr_object*>(
        object_new_typed(common_symbols_gettable()->s_nobox, gensym("patcher"), 1, &a));
    object_free(d);
    return p;
}

class WindowTest : public ::testing::Test {
  protected:
    // Declared before console, which is built from it and so is destroyed first.
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    vyr_object* patcher = nullptr;

    void SetUp() override {
        register_probe();
        // The log is static and would otherwise carry events over from the previous test.
        probe_log().clear();
        patcher = make_patcher("@defrect 100. 100. 920. 540. @title \"scrivlet\" @presentation 0 "
                               "@toolbarvisible 0 @bgcolor 0.2 0.4 0.6 1.");
        ASSERT_NE(patcher, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp's assertion failed, which leaves patcher null.
        if (patcher) object_free(patcher);
    }
    // SetUp leaves the window shut, so a test calls this before sending pointer events.
    void open() { object_method_imp(patcher, gensym("front"), nullptr, nullptr, nullptr, nullptr); }
    vyr_object* box(const std::string& text) {
        // Passing the text through "%s" keeps a percent sign in it from being read as a format.
        return static_cast<vyr_object*>(newobject_sprintf(patcher, "%s", text.c_str()));
    }
    vyr_rect view_rect() {
        vyr_rect r{};
        object_attr_get_rect(jpatcher_get_firstview(patcher), common_symbols_gettable()->s_rect,
                             &r);
        return r;
    }
};

} // namespace window_test
