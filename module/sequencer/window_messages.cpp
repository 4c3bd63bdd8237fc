// A sequencer owns at most one editor window, made on the first "open" or double click and
// freed by "wclose" or with the sequencer.
#include "sequencer/window_messages.h"

#include "eventlist/event_list.h"
#include "module_globals.h"
#include "sequencer/sequencer.h"

void sequencer_open(sequencer* x) {
    vyr_common_symbols* cs = g_module.common;
    if (!x->window) {
        vyr_atom args[2];
        atom_setsym(&args[0], gensym("@name"));
        atom_setsym(&args[1], x->name);
        x->window = static_cast<vyr_object*>(
            object_new_typed(cs->s_nobox, gensym("scrivletwindow"), 2, args));
        if (x->window) object_attach_byptr_register(x, x->window, cs->s_nobox);
    }
    if (x->window) object_method_imp(x->window, cs->s_open, nullptr, nullptr, nullptr, nullptr);
    sequencer_prepare_edits(x);
}

void sequencer_prepare_edits(sequencer* x) {
    if (!x->window) return;
    // Without memory each list makes its map at its first edit instead.
    linklist_prepare_lookups(x->events);
    event_list_prepare_edits(x->shared_list);
}

void sequencer_dblclick(sequencer* x) {
    sequencer_open(x);
}

void sequencer_wclose(sequencer* x) {
    if (!x->window) return;
    vyr_object* window = x->window;
    window_messages_forget(x);
    object_free(window);
}

void window_messages_forget(sequencer* x) {
    if (!x->window) return;
    object_detach_byptr(x, x->window);
    x->window = nullptr;
}
