// Module-wide values: written by ext_main (and the class registrations it runs), read after.
// The load target is the one exception: the message-list reader sets and clears it around one
// evaluation.
#pragma once

#include <vyr/vyr.h>

struct sequencer;

struct module_globals {
    vyr_common_symbols* common = nullptr;
    vyr_class* sequencer_class = nullptr;
    vyr_class* event_list_class = nullptr;
    vyr_class* window_class = nullptr;
    vyr_class* numbertoggle_class = nullptr;
    vyr_class* scrollbar_class = nullptr;
    vyr_symbol* binding_notification = nullptr; // "globalsymbol_binding"
    vyr_symbol* empty_symbol = nullptr;
    vyr_symbol* header_word = nullptr;          // "#N"
    vyr_object* file_class_word = nullptr;      // what "#I" held while ext_main ran
    sequencer* loading_target = nullptr;
};

// The one instance, defined in the module entry.
extern module_globals g_module;
