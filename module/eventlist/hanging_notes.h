// Notes that have started and wait for their end: per pitch, oldest first.
#pragma once

#include "eventlist/event_list.h"

// Creates the tables of x's hanging notes.
void hanging_notes_create(event_list* x);
// Registers r, a record new to the list, as the newest hanging note of its pitch (truncated).
// 0, or -1 without memory for it.
long hanging_notes_register(event_list* x, list_event* r);
// Takes the oldest hanging note of `pitch` out of the hanging notes (it stays in the list).
// Null when none hangs.
list_event* hanging_notes_take_oldest(event_list* x, vyr_long pitch);
// Forgets r's hanging entry, if it has one (also after its pitch was edited).
void hanging_notes_forget(event_list* x, list_event* r);
// Takes back r, registered last under its pitch, without memory (forget may need some).
void hanging_notes_unregister_newest(event_list* x, list_event* r);
// Keeps r hanging under the pitch it had (`before`) when its pitch was edited to another.
void hanging_notes_pitch_edited(event_list* x, list_event* r, double before);
// Forgets every hanging entry.
void hanging_notes_forget_all(event_list* x);
// Frees the tables (the records belong to the list).
void hanging_notes_free(event_list* x);
