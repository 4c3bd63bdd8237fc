// "open": builds the patcher on first use, then shows it and takes over its view's commands.
#include <cstdio>

#include "window/window_internal.h"

namespace {

// Only the first successful open builds a patcher: window_open calls window_create_patcher while
// x->patcher is null, stores the result and then has the content laid out, since
// window_build_layout receives only x. After that, each open brings the patcher to the front,
// makes x the owner of its first view if it has one, and refreshes the pianoroll if there is one.
constexpr double window_x = 100, window_y = 100, window_width = 920, window_height = 540;

} // namespace

vyr_object* window_create_patcher(editor_window* x) {
    vyr_common_symbols* cs = g_window_words.common;
    vyr_dictionary* d = dictionary_new();

    vyr_rgba bg{};
    jcolor_getcolor(gensym("toolbar_background_active"), &bg);
    char text[256];
    // With the constants above the text begins "@defrect 100.000000 100.000000 920.000000
    // 540.000000"; only the three colour parts vary from run to run.
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title \"scrivlet\" @presentation 0 "
                  "@toolbarvisible 0 @bgcolor %f %f %f 1.",
                  window_x, window_y, window_width, window_height, bg.red, bg.green, bg.blue);

    long argc = 0;
    vyr_atom* argv = nullptr;
    // A null argv makes the parser allocate the array, so it is released below once
    // attr_args_dictionary has read it.
    atom_setparse(&argc, &argv, text);
    if (d) attr_args_dictionary(d, static_cast<short>(argc), argv);
    sysmem_freeptr(argv);

    vyr_atom dict_atom{};
    atom_setobj(&dict_atom, d);
    auto* p = static_cast<vyr_object*>(object_new_typed(cs->s_nobox, cs->s_patcher, 1, &dict_atom));
    if (p) {
        object_attr_setlong(p, cs->s_locked, 1); // boxes answer clicks
        // The window brings its own scroll bars.
        object_attr_setchar(p, cs->s_enablehscroll, 0);
        object_attr_setchar(p, cs->s_enablevscroll, 0);
        object_method_parse(p, cs->s_window, "constrain 550 250 2000 2000", nullptr);
        object_attach_byptr_register(x, p, cs->s_box);
    }
    if (d) object_free(d);
    return p;
}

void window_open(editor_window* x) {
    vyr_common_symbols* cs = g_window_words.common;
    // A patcher that could not be made leaves this null, so the next open tries again.
    if (!x->patcher) {
        x->patcher = window_create_patcher(x);
        if (x->patcher) window_build_layout(x);
    }
    if (x->patcher) {
        object_method_imp(x->patcher, cs->s_front, nullptr, nullptr, nullptr, nullptr);
        // The view's edit commands come to this window, which hands them to the pianoroll.
        if (vyr_object* first = jpatcher_get_firstview(x->patcher))
            object_attr_setobj(first, cs->s_owner, x);
        x->view = static_cast<vyr_object*>(object_attr_getobj(x->patcher, cs->s_firstview));
        if (x->view) object_attach_byptr_register(x, x->view, cs->s_box);
    }
    if (x->pianoroll)
        object_method_imp(x->pianoroll, cs->s_refresh, nullptr, nullptr, nullptr, nullptr);
}
