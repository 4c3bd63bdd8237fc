// What the window's own files share: the words it uses and its handlers.
#pragma once

#include "window/editor_window.h"

// Interned once at registration; the host's own words come from its common symbols.
struct window_words {
    vyr_common_symbols* common;
    vyr_symbol* set;
    vyr_symbol* percentage;
    vyr_symbol* range;
    vyr_symbol* state;
    vyr_symbol* name;
    vyr_symbol* offset_x;
    vyr_symbol* offset_y;
    vyr_symbol* data_domain;
    vyr_symbol* visible_domain;
    vyr_symbol* data_range;
    vyr_symbol* visible_range;
    vyr_symbol* new_event_track;
    vyr_symbol* unlocked_interaction;
    vyr_symbol* cut;
    vyr_symbol* copy;
    vyr_symbol* paste;
    vyr_symbol* selectall;
    vyr_symbol* undo;
    vyr_symbol* redo;
    vyr_symbol* quantize;
    vyr_symbol* duplicate;
    vyr_symbol* zoomfit;
    vyr_symbol* solo;
};

extern window_words g_window_words;

void window_open(editor_window* x);
vyr_object* window_create_patcher(editor_window* x);
void window_build_layout(editor_window* x);
void window_relayout(editor_window* x, const vyr_rect& view_rect);
vyr_err window_notify(editor_window* x, vyr_symbol* sendername, vyr_symbol* msg, void* sender,
                      void* data);

long window_cut(editor_window* x);
long window_copy(editor_window* x);
long window_paste(editor_window* x);
long window_clear(editor_window* x);
long window_selectall(editor_window* x);
// Sends the pianoroll `message` without arguments and answers its answer (0 without one).
long window_forward(editor_window* x, vyr_symbol* message);
// The handler of an editor command that the pianoroll takes under the command's own name.
template <vyr_symbol* window_words::*word> long window_editor_command(editor_window* x) {
    return window_forward(x, g_window_words.*word);
}
long window_command_enabled(editor_window* x, vyr_symbol* cmd, long* enabled, void* extra);
long window_updatecommand(editor_window* x, vyr_symbol* cmd, long* enabled, void* extra);
