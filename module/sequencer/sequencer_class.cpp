// The scrivlet class: its whole message surface in one table, in the order users see it.
#include "files/file_commands.h"
#include "sequencer/event_store.h"
#include "sequencer/follower.h"
#include "sequencer/params.h"
#include "sequencer/recording.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_lifecycle.h"
#include "sequencer/transport.h"
#include "sequencer/window_messages.h"

#include "module_globals.h"

#include <cstddef>

namespace {

template <typename F> vyr_method as_method(F* f) {
    return reinterpret_cast<vyr_method>(reinterpret_cast<void (*)()>(f));
}

// Gives the method `name` of class c an attribute, when the class's method table has it.
void mark_method(vyr_class* c, const char* name, const char* attr, const char* type,
                 const char* text) {
    auto* methods = static_cast<vyr_hashtab*>(class_extra_lookup(c, gensym("methods")));
    void* method = nullptr;
    if (!methods || hashtab_lookup(methods, gensym(name), &method) != 0 || !method) return;
    object_addattr_parse(method, attr, gensym(type), 0, text);
}

} // namespace

void sequencer_register_class() {
    vyr_class* c = class_new("scrivlet", as_method(sequencer_new), as_method(sequencer_free),
                             sizeof(sequencer), nullptr, VYR_A_DEFSYM, 0);
    if (!c) return;

    class_addmethod(c, as_method(transport_next), "next", 0);
    class_addmethod(c, as_method(recording_int), "int", VYR_A_LONG, 0);
    class_addmethod(c, as_method(transport_next), "bang", 0);
    class_addmethod(c, as_method(recording_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(c, as_method(recording_in<1>), "in1", VYR_A_LONG, 0);
    class_addmethod(c, as_method(recording_in<2>), "in2", VYR_A_LONG, 0);
    class_addmethod(c, as_method(recording_in<3>), "in3", VYR_A_LONG, 0);
    class_addmethod(c, as_method(recording_in<4>), "in4", VYR_A_LONG, 0);
    class_addmethod(c, as_method(recording_in<5>), "in5", VYR_A_LONG, 0);
    class_addmethod(c, as_method(recording_in<6>), "in6", VYR_A_LONG, 0);
    class_addmethod(c, as_method(recording_in<7>), "in7", VYR_A_LONG, 0);
    class_addmethod(c, as_method(transport_nth), "nth", VYR_A_DEFLONG, 0);
    class_addmethod(c, as_method(recording_list), "list", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(store_clear), "clear", 0);
    class_addmethod(c, as_method(transport_start), "start", 0);
    class_addmethod(c, as_method(recording_record), "record", 0);
    class_addmethod(c, as_method(transport_stop), "stop", 0);
    class_addmethod(c, as_method(follower_follow), "follow", VYR_A_DEFLONG, 0);
    class_addmethod(c, as_method(transport_startat), "startat", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(follower_followat), "followat", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(store_delay), "delay", VYR_A_LONG, 0);
    window_messages_register(c); // "dblclick" (labelled "Edit"), "open", "wclose"
    class_addmethod(c, as_method(store_notify), "notify", VYR_A_CANT, 0);
    class_addmethod(c, as_method(recording_restore), "restore", 0);
    class_addmethod(c, as_method(params_mute), "mute", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(params_unmute), "unmute", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(params_unmuteall), "unmuteall", 0);
    class_addmethod(c, as_method(params_setparam), "setparam", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(follower_params), "params", VYR_A_GIMME, 0);
    file_commands_register(c); // save, import, read, export, write, writevyr
    class_addmethod(c, as_method(params_assist), "assist", VYR_A_CANT, 0);
    class_addmethod(c, as_method(store_dump), "dump", 0);
    mark_method(c, "dump", "undocumented", "long", "1");

    class_addattr(c, attr_offset_new("name", gensym("symbol"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(sequencer, name)));
    class_attr_addattr_parse(c, "name", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "name", "undocumented", gensym("long"), 0, "1");

    class_register(g_module.common->s_box, c);
    g_module.sequencer_class = c;
}
