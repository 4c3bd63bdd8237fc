// The scrivlet class: its whole message surface in one table, in the order users see it.
#include "files/file_commands.h"
#include "sequencer/event_store.h"
#include "sequencer/follower.h"
#include "sequencer/params.h"
#include "sequencer/recording.h"
#include "sequencer/restore_batch.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_lifecycle.h"
#include "sequencer/transport.h"
#include "sequencer/window_messages.h"

#include "module_globals.h"

#include <cstddef>

namespace {

// One message of the class: its name, its handler and its argument form (VYR_A_NOTHING for
// none).
struct message {
    const char* name;
    vyr_method handler;
    // The one argument type a row can declare; the registering loop adds the closing VYR_A_NOTHING
    // itself.
    short form;
};

// Gives the method `name` of class c an attribute, when the class's method table has it.
void mark_method(vyr_class* c, const char* name, const char* attr, const char* type,
                 const char* text) {
    // The attribute is hung on the method's own object, found by name in the table that
    // class_addmethod fills, so this has an effect only after the method was added. A missing
    // table or name is passed over silently, and the class works on without the attribute.
    auto* methods = static_cast<vyr_hashtab*>(class_extra_lookup(c, gensym("methods")));
    void* method = nullptr;
    if (!methods || hashtab_lookup(methods, gensym(name), &method) != 0 || !method) return;
    object_addattr_parse(method, attr, gensym(type), 0, text);
}

} // namespace

// Builds the class in a fixed order: the class, its methods, the attributes on methods, the
// class's own attributes, then registration. If the class cannot be made, it returns early and
// g_module.sequencer_class is left as it was.
void sequencer_register_class() {
    // VYR_A_GIMME hands sequencer_new the creation arguments as a raw atom list, which it sorts
    // itself into a name and "@" attributes. The size given is that of the whole sequencer record,
    // which begins with its vyr_object.
    vyr_class* c = class_new("scrivlet", VYR_METHOD(sequencer_new), VYR_METHOD(sequencer_free),
                             sizeof(sequencer), nullptr, VYR_A_GIMME, 0);
    if (!c) return;

    // A row's form must agree with its handler's parameters, because VYR_METHOD casts away the
    // type and the compiler cannot check the pair. Some handlers serve two names: "next" and
    // "bang" both step the transport, "import" and "read" both read a file. The rows "in1" to
    // "in7" are instances of one template, with the number fixed at compile time.
    const message messages[] = {
        // Playing and recording.
        {"next", VYR_METHOD(transport_next), VYR_A_NOTHING},
        {"int", VYR_METHOD(recording_int), VYR_A_LONG},
        {"bang", VYR_METHOD(transport_next), VYR_A_NOTHING},
        {"float", VYR_METHOD(recording_float), VYR_A_FLOAT},
        {"in1", VYR_METHOD(recording_in<1>), VYR_A_LONG},
        {"in2", VYR_METHOD(recording_in<2>), VYR_A_LONG},
        {"in3", VYR_METHOD(recording_in<3>), VYR_A_LONG},
        {"in4", VYR_METHOD(recording_in<4>), VYR_A_LONG},
        {"in5", VYR_METHOD(recording_in<5>), VYR_A_LONG},
        {"in6", VYR_METHOD(recording_in<6>), VYR_A_LONG},
        {"in7", VYR_METHOD(recording_in<7>), VYR_A_LONG},
        {"nth", VYR_METHOD(transport_nth), VYR_A_DEFLONG},
        {"list", VYR_METHOD(recording_list), VYR_A_GIMME},
        {"clear", VYR_METHOD(store_clear), VYR_A_NOTHING},
        {"start", VYR_METHOD(transport_start), VYR_A_NOTHING},
        {"record", VYR_METHOD(recording_record), VYR_A_NOTHING},
        {"stop", VYR_METHOD(transport_stop), VYR_A_NOTHING},
        {"follow", VYR_METHOD(follower_follow), VYR_A_DEFLONG},
        {"startat", VYR_METHOD(transport_startat), VYR_A_GIMME},
        {"followat", VYR_METHOD(follower_followat), VYR_A_GIMME},
        {"delay", VYR_METHOD(store_delay), VYR_A_LONG},
        // The editor window.
        {"dblclick", VYR_METHOD(sequencer_dblclick), VYR_A_CANT},
        {"open", VYR_METHOD(sequencer_open), VYR_A_NOTHING},
        {"wclose", VYR_METHOD(sequencer_wclose), VYR_A_NOTHING},
        {"notify", VYR_METHOD(store_notify), VYR_A_CANT},
        {"restore", VYR_METHOD(recording_restore), VYR_A_NOTHING},
        {"savedlines", VYR_METHOD(restore_batch_lines), VYR_A_CANT},
        // Parameters.
        {"mute", VYR_METHOD(params_mute), VYR_A_GIMME},
        {"unmute", VYR_METHOD(params_unmute), VYR_A_GIMME},
        {"unmuteall", VYR_METHOD(params_unmuteall), VYR_A_NOTHING},
        {"setparam", VYR_METHOD(params_setparam), VYR_A_GIMME},
        {"params", VYR_METHOD(follower_params), VYR_A_GIMME},
        // Files.
        {"save", VYR_METHOD(files_save), VYR_A_CANT},
        {"import", VYR_METHOD(files_read), VYR_A_GIMME},
        {"read", VYR_METHOD(files_read), VYR_A_GIMME},
        {"export", VYR_METHOD(files_export), VYR_A_GIMME},
        {"write", VYR_METHOD(files_write), VYR_A_GIMME},
        {"writevyr", VYR_METHOD(files_writevyr), VYR_A_DEFSYM},
        {"assist", VYR_METHOD(params_assist), VYR_A_CANT},
        {"dump", VYR_METHOD(store_dump), VYR_A_NOTHING},
    };
    // Each row becomes its form followed by the terminator. For a row without arguments the form
    // is already VYR_A_NOTHING, so the list ends there and the second one is harmless.
    for (const message& m : messages)
        class_addmethod(c, m.handler, m.name, m.form, VYR_A_NOTHING);
    // These come after the loop because mark_method looks the methods up by name; a renamed row
    // must be renamed here as well, or its mark is silently lost.
    mark_method(c, "dblclick", "label", "symbol", "Edit");
    mark_method(c, "dump", "undocumented", "long", "1");

    // With neither getter nor setter given, the attribute works directly on the name field at this
    // offset.
    class_addattr(c, attr_offset_new("name", gensym("symbol"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(sequencer, name)));
    class_attr_addattr_parse(c, "name", "invisible", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "name", "undocumented", gensym("long"), 0, "1");

    // Which follower answers played notes; "follower robust" as a message, "@follower robust"
    // as a creation argument, kept in the saved patch.
    class_addattr(c, attr_offset_new("follower", gensym("symbol"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     VYR_METHOD(follower_set_kind),
                                     offsetof(sequencer, follower_name)));
    class_attr_addattr_parse(c, "follower", "label", gensym("symbol"), 0, "Follower");
    // The words offered are the names of the follower_kind values, in the same order; a new kind
    // needs its word here too.
    class_attr_addattr_parse(c, "follower", "enumvals", gensym("symbol"), 0, "lookahead robust");
    // Matches the follower_name and follower that sequencer_new sets; change them together, or new
    // objects will differ from the declared default.
    class_attr_addattr_parse(c, "follower", "default", gensym("symbol"), 0, "lookahead");

    class_register(g_module.common->s_box, c);
    // sequencer_new allocates from this pointer, so it has to be set before the first scrivlet is
    // created.
    g_module.sequencer_class = c;
}
