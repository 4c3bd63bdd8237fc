// The edit commands of the window's view: all of them, and whether each is available, are the
// pianoroll's to decide, since it holds the selection.
#include <cstdint>

#include "window/window_internal.h"

long window_forward(editor_window* x, vyr_symbol* message) {
    if (!x->pianoroll) return 0;
    return static_cast<long>(reinterpret_cast<intptr_t>(
        object_method_imp(x->pianoroll, message, nullptr, nullptr, nullptr, nullptr)));
}

long window_cut(editor_window* x) {
    return window_forward(x, g_window_words.cut);
}
long window_copy(editor_window* x) {
    return window_forward(x, g_window_words.copy);
}
long window_paste(editor_window* x) {
    return window_forward(x, g_window_words.paste);
}
long window_clear(editor_window* x) {
    return window_forward(x, g_window_words.common->s_clear);
}
long window_selectall(editor_window* x) {
    return window_forward(x, g_window_words.selectall);
}

long window_command_enabled(editor_window* x, vyr_symbol* cmd, long* enabled, void* extra) {
    if (!x->pianoroll) return 0;
    return static_cast<long>(reinterpret_cast<intptr_t>(object_method_imp(
        x->pianoroll, g_window_words.common->s_getcommandenabled, cmd, enabled, extra, nullptr)));
}

long window_updatecommand(editor_window* x, vyr_symbol* cmd, long* enabled, void* extra) {
    if (enabled) *enabled = 1;
    return object_commandenabled(x, cmd, enabled, extra);
}
