// The scrivletwindow record: a sequencer's editor, a host patcher built around a pianoroll box.
#pragma once

#include <cstdint>
#include <vyr/vyr.h>

enum { WINDOW_FIELD_COUNT = 8, WINDOW_TRACK_COUNT = 32, WINDOW_TRACK_FIELD = 5 };

struct editor_window {
    vyr_object ob;
    vyr_object* patcher; // owned; freed with the window
    vyr_object* view;    // the patcher's first view, listened to
    vyr_object* panel;
    vyr_object* pianoroll;
    vyr_object* pos_pitch;
    vyr_object* pos_time;
    vyr_object* edit_fields[WINDOW_FIELD_COUNT]; // time, pitch, velocity ... X2
    vyr_object* labels[WINDOW_FIELD_COUNT];
    vyr_object* track_toggles[WINDOW_TRACK_COUNT]; // track 1 first
    vyr_object* track_label;
    vyr_object* hscroll;
    vyr_object* vscroll;
    vyr_symbol* name; // the shared event list's name, handed to the pianoroll
    uint8_t updating; // set while the window itself writes the edit fields
    vyr_atom event_values[WINDOW_FIELD_COUNT];
    uint8_t scroll_lock; // mirror of the pianoroll's scroll lock
};

// Registers the scrivletwindow class in the non-box namespace (run once by ext_main).
void window_register_class();
