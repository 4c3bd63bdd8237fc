// Registration, creation and destruction of scrivleteventlist.
#include <cstddef>
#include <new>

#include "eventlist/event_list.h"
#include "eventlist/event_list_methods.h"
#include "eventlist/hanging_notes.h"
#include "module_globals.h"

// Defines the class of the shared event list: registration, construction and teardown.
// Registration interns the announcement names, adds the handlers and stores the class in g_module,
// which construction then allocates from, so it must run first. Construction applies the
// attributes, builds the containers and binds the list under its name last, so that only a
// complete list can be found by name. Failures after allocation go through the same teardown,
// which therefore accepts a half-built list.
event_list_words g_event_list_words;

// The name is what the list is bound under; changing it later would leave the old binding
// pointing at the list after it is freed, so it is set once: messages cannot set it at all,
// and the object's own calls only while it has none.
static vyr_err event_list_set_name(event_list* x, void*, long argc, vyr_atom* argv) {
    if (argc < 1 || !argv || argv[0].a_type != VYR_A_SYM) {
        object_error(x, "name: needs a symbol");
        return VYR_ERR_GENERIC;
    }
    vyr_symbol* name = argv[0].a_w.w_sym;
    // Symbols are compared by pointer. From no name, "a" is accepted; from "a", a repeated "a"
    // passes and changes nothing, while "b" or the empty symbol is refused.
    if (x->name && x->name != g_module.common->s_empty && x->name != name) {
        object_error(x, "name: cannot change from %s", x->name->s_name);
        return VYR_ERR_GENERIC;
    }
    x->name = name;
    return VYR_ERR_NONE;
}

// Compares the symbol's object with this very list, not just with null: a list refused because its
// name was taken carries the same symbol, and unbinding by name alone would cut off the other
// holder.
static bool is_bound(event_list* x) {
    return x->name && x->name->s_thing == &x->ob;
}

static void event_list_free(event_list* x) {
    // Unbinding comes before the clear, which notifies listeners, so the name no longer leads here
    // while the contents are being torn down.
    if (is_bound(x)) globalsymbol_unbind(x, x->name->s_name, 0);
    // Clearing walks the records, the identities and the hanging notes, so it needs all three; a
    // list that failed earlier holds no events and skips it.
    if (x->ordered_events && x->identity_map && x->hanging_notes) event_list_clear(x);
    if (x->pending_clones) {
        // Clones that no listener adopted are still the list's to free.
        while (void* r = linklist_chuckindex(x->pending_clones, 0))
            sysmem_freeptr(r);
    }
    object_free(x->pending_clones);
    object_free(x->identity_map);
    hanging_notes_free(x);
    object_free(x->ordered_events);
}

static void* event_list_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<event_list*>(object_alloc(g_module.event_list_class));
    if (!x) return nullptr;
    try {
        // The count is capped before narrowing to short: 40000 becomes 32767, where a bare cast
        // would typically give -25536. An @name argument reaches event_list_set_name here, before
        // any container exists, so that setter must not touch them.
        attr_args_process(x, static_cast<short>(argc > 32767 ? 32767 : argc), argv);
        x->identity_map = quickmap_new();
        x->ordered_events = linklist_new();
        // The records are plain memory that the list's own code releases with sysmem_freeptr, so
        // the container must not free its items too.
        linklist_flags(x->ordered_events, VYR_LINKLIST_DONTFREE);
        hanging_notes_create(x);
        x->pending_clones = linklist_new();
        linklist_flags(x->pending_clones, VYR_LINKLIST_DONTFREE);
    } catch (const std::bad_alloc&) {
        object_free(x); // its free takes what was made
        return nullptr;
    }
    // Running out of memory can show as a null result as well as an exception, so both are checked
    // before the list is bound.
    if (!x->identity_map || !x->ordered_events || !x->hanging_notes || !x->hanging_index ||
        !x->pending_clones) {
        object_free(x);
        return nullptr;
    }
    // Objects reach the list only by its name, so a list that cannot be bound is not made.
    if (!x->name || x->name == g_module.common->s_empty) {
        object_error(x, "needs a name (@name)");
        object_free(x);
        return nullptr;
    }
    vyr_err bound = VYR_ERR_OUT_OF_MEM;
    try {
        bound = globalsymbol_bind(x, x->name->s_name, 0);
    } catch (const std::bad_alloc&) {
        object_free(x);
        return nullptr;
    }
    if (bound != VYR_ERR_NONE) {
        object_error(x, "%s: name already in use", x->name->s_name);
        object_free(x);
        return nullptr;
    }
    return x;
}

void event_list_register_class() {
    g_event_list_words.event_create = gensym("event.create");
    g_event_list_words.event_modify = gensym("event.modify");
    g_event_list_words.event_remove = gensym("event.remove");
    g_event_list_words.events_clear = gensym("events.clear");
    g_event_list_words.class_name = gensym("scrivleteventlist");

    vyr_class* c =
        class_new("scrivleteventlist", VYR_METHOD(event_list_new), VYR_METHOD(event_list_free),
                  sizeof(event_list), nullptr, VYR_A_GIMME, VYR_A_NOTHING);
    if (!c) return;
    class_addmethod(c, VYR_METHOD(event_list_dumpevents), "dump", VYR_A_NOTHING);
    // VYR_A_CANT marks handlers taking raw pointers and numbers, which are called from C++ code
    // and not by typed messages. Their argument types go unchecked, so callers must match the
    // signatures in event_list_methods.h exactly.
    class_addmethod(c, VYR_METHOD(event_list_cloneevent), "cloneevent", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_removeevent), "removeevent", VYR_A_CANT,
                    VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_modifyevent), "modifyevent", VYR_A_CANT,
                    VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_modifyeventvalue), "modifyeventvalue", VYR_A_CANT,
                    VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_gethangingnote), "gethangingnote", VYR_A_CANT,
                    VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_getcopy), "getcopy", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_getsize), "getsize", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_getindex), "getindex", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_getid), "getid", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_getduration), "getduration", VYR_A_CANT,
                    VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_find), "find", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_findregion), "findregion", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_clearevents), "clear", VYR_A_CANT, VYR_A_NOTHING);
    class_addmethod(c, VYR_METHOD(event_list_truncate), "truncate", VYR_A_NOTHING);

    // The offset tells the attribute where the symbol is stored, while writes go through
    // event_list_set_name, which keeps the name fixed once set.
    class_addattr(c, attr_offset_new("name", gensym("symbol"), VYR_ATTR_SET_OPAQUE_USER, nullptr,
                                     VYR_METHOD(event_list_set_name), offsetof(event_list, name)));
    class_register(g_module.common->s_nobox, c);
    g_module.event_list_class = c;
}
