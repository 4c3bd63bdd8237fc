// The module's entry: registers its classes and fills the module-wide values.
#include "eventlist/event_list.h"
#include "module_globals.h"
#include "sequencer/sequencer.h"
#include "widgets/numbertoggle.h"
#include "widgets/scrollbar.h"
#include "window/editor_window.h"

module_globals g_module;

extern "C" VYR_EXPORT void ext_main(void*) {
    g_module.common = common_symbols_gettable();
    event_list_register_class();
    window_register_class();
    numbertoggle_register_class();
    scrollbar_register_class();
    sequencer_register_class();

    g_module.binding_notification = g_module.common->s_globalsymbol_binding;
    g_module.empty_symbol = g_module.common->s_empty;
    g_module.header_word = gensym("#N");
    // The host binds the module's class word to "#I" only while ext_main runs.
    g_module.file_class_word = gensym("#I")->s_thing;
    g_module.loading_target = nullptr;
}
