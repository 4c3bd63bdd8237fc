// Creating and freeing a sequencer: its name, its binding and its shared list.
#include "sequencer/sequencer_lifecycle.h"

#include "eventlist/event_list.h"
#include "module_globals.h"
#include "names.h"
#include "sequencer/event_refs.h"
#include "sequencer/params.h"
#include "sequencer/restore_batch.h"
#include "sequencer/robust_follower.h"
#include "sequencer/transport.h"

#include <new>

namespace {

constexpr const char* list_class_name = "scrivleteventlist";

vyr_symbol* patcher_receiver() {
    return gensym("#X");
}

// A name that another object holds already cannot be ours; neither can none at all.
vyr_symbol* choose_name(sequencer* x, vyr_symbol* asked) {
    vyr_symbol* empty = g_module.empty_symbol ? g_module.empty_symbol : gensym("");
    vyr_symbol* name = asked ? asked : empty;
    if (holds_control_character(name->s_name)) {
        object_error(x, "scrivlet: a name cannot hold a control character (a newline, a tab); "
                        "a name of its own is used");
        name = empty;
    } else if (name->s_thing) {
        object_error(x, "scrivlet: %s: already exists", name->s_name);
        name = empty;
    }
    if (name == empty || name == gensym("@name")) name = symbol_unique();
    return name;
}

void find_shared_list(sequencer* x) {
    vyr_symbol* nobox = g_module.common->s_nobox;
    x->shared_list =
        static_cast<event_list*>(globalsymbol_reference(x, x->name->s_name, list_class_name));
    if (!x->shared_list) {
        vyr_atom args[2];
        atom_setsym(&args[0], gensym("@name"));
        atom_setsym(&args[1], x->name);
        // Creating the list binds the name, which our "notify" hears and stores.
        x->created_list =
            static_cast<event_list*>(object_new_typed(nobox, gensym(list_class_name), 2, args));
    }
    if (!x->shared_list) {
        object_error(x, "%s: no shared event list; the editor will not see this sequence",
                     x->name->s_name);
        return;
    }
    object_attach_byptr_register(x, x->shared_list, nobox);
}

bool is_attribute_key(const vyr_atom& a) {
    return a.a_type == VYR_A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name[0] == '@';
}

// Sets the attributes given after the name ("@follower robust"). "@name" pairs are left out:
// the name comes from the first argument alone, and the shared list is bound to it.
void apply_attribute_args(sequencer* x, long argc, vyr_atom* argv) {
    vyr_symbol* name_key = gensym("@name");
    long k = 0;
    while (k < argc && !is_attribute_key(argv[k]))
        ++k;
    while (k < argc) {
        long end = k + 1;
        while (end < argc && !is_attribute_key(argv[end]))
            ++end;
        if (argv[k].a_w.w_sym != name_key && end - k <= 32767)
            attr_args_process(x, static_cast<short>(end - k), argv + k);
        k = end;
    }
}

void retry_next(void* owner) {
    transport_next(static_cast<sequencer*>(owner));
}

} // namespace

void* sequencer_new(vyr_symbol*, long argc, vyr_atom* argv) {
    if (argc < 0 || !argv) argc = 0;
    if (sequencer* target = g_module.loading_target) {
        // A message-list file is being read into `target`: its header line reaches it here.
        patcher_receiver()->s_thing = &target->ob;
        return target;
    }
    auto* x = static_cast<sequencer*>(object_alloc(g_module.sequencer_class));
    if (!x) {
        error("scrivlet: out of memory: the sequencer is not made");
        return nullptr;
    }
    x->retry_clock = clock_new(x, VYR_METHOD(retry_next));
    x->events = linklist_new();
    // Every message needs the event list and the clock: without memory for them, no sequencer.
    if (!x->retry_clock || !x->events) {
        object_free(x);
        error("scrivlet: out of memory: the sequencer is not made");
        return nullptr;
    }
    // Its free undoes whatever part of this was done.
    try {
        critical_new(&x->lock);
        params_init(x);
        linklist_flags(x->events, VYR_LINKLIST_DONTFREE);
        x->lookahead = 2;
        x->match_window = 150;
        x->octave_equivalence = 0;
        x->role2_holder = 1;
        x->role4_holder = 3;
        x->role3_holder = 2;
        x->mode = transport_mode::idle;
        x->output_busy = 0;
        x->param_run_next = -1;
        x->follower = follower_kind::lookahead;
        x->follower_name = gensym("lookahead");
        // A first argument "@name" (or any attribute key) asks for a fresh name, as none would.
        vyr_symbol* asked = argc > 0 && argv[0].a_type == VYR_A_SYM ? argv[0].a_w.w_sym : nullptr;
        x->name = choose_name(x, asked && is_attribute_key(argv[0]) ? nullptr : asked);
        // The "#X" lines that follow in a saved patcher are messages to the newest sequencer.
        patcher_receiver()->s_thing = &x->ob;
        find_shared_list(x);
        sequencer_clear(x);
        apply_attribute_args(x, argc, argv);
    } catch (const std::bad_alloc&) {
        object_free(x);
        error("scrivlet: out of memory: the sequencer is not made");
        return nullptr;
    }
    return x;
}

void sequencer_free(sequencer* x) {
    // A constructor that gave up before its name has made only its clock, list and lock.
    if (!x->name) {
        if (x->retry_clock) object_free(x->retry_clock);
        if (x->events) object_free(x->events);
        critical_free(x->lock);
        return;
    }
    restore_batch_discard(x);
    sequencer_clear(x);
    if (x->window) {
        vyr_object* window = x->window;
        object_detach_byptr(x, window);
        x->window = nullptr;
        object_free(window);
    }
    if (x->shared_list) object_detach_byptr(x, x->shared_list);
    globalsymbol_dereference(x, x->name->s_name, list_class_name);
    // The list this sequencer made lives as long as it does.
    if (x->created_list) object_free(x->created_list);
    x->created_list = nullptr;
    x->shared_list = nullptr;
    object_free(x->retry_clock);
    critical_free(x->lock);
    if (x->name->s_thing == &x->ob) x->name->s_thing = nullptr;
    // A later "#X" line must not reach a freed sequencer.
    if (patcher_receiver()->s_thing == &x->ob) patcher_receiver()->s_thing = nullptr;
    refs_discard_all(x);
    robust_follower_free(x);
    object_free(x->events);
}
