// Registration of scrivletwindow, its constructor and destructor.
#include <cstddef>

#include "module_globals.h"
#include "window/window_internal.h"

// Sets up the host class behind the editor window, and makes and frees its instances. Registration
// interns the shared words, attaches messages, the name attribute and commands to the class, and
// leaves it in g_module.window_class, from which window_new allocates. The window's handlers read
// the words without checking them, so registration must come before any of them runs. The
// constructor only allocates the record and applies attribute arguments; it creates no patcher
// itself.
window_words g_window_words;

namespace {

void* window_new(vyr_symbol* /*classname*/, long argc, vyr_atom* argv) {
    auto* x = static_cast<editor_window*>(object_alloc(g_module.window_class));
    if (!x) return nullptr;
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

// The patcher takes its boxes with it.
void window_free(editor_window* x) {
    // window_notify clears this pointer when the patcher reports that it is being freed, so one
    // that went first is not freed twice.
    if (x->patcher) object_free(x->patcher);
}

// A word added to window_words needs its line here too; without it the pointer stays null and
// would be sent as the message.
void intern_words() {
    window_words& w = g_window_words;
    w.common = g_module.common;
    w.set = gensym("set");
    w.percentage = gensym("percentage");
    w.range = gensym("range");
    w.state = gensym("state");
    w.name = gensym("name");
    w.offset_x = gensym("offset_x");
    w.offset_y = gensym("offset_y");
    w.data_domain = gensym("data_domain");
    w.visible_domain = gensym("visible_domain");
    w.data_range = gensym("data_range");
    w.visible_range = gensym("visible_range");
    w.new_event_track = gensym("new_event_track");
    w.unlocked_interaction = gensym("unlocked_interaction");
    w.cut = gensym("cut");
    w.copy = gensym("copy");
    w.paste = gensym("paste");
    w.selectall = gensym("selectall");
    w.undo = gensym("undo");
    w.redo = gensym("redo");
    w.quantize = gensym("quantize");
    w.duplicate = gensym("duplicate");
    w.zoomfit = gensym("zoomfit");
    w.solo = gensym("solo");
}

} // namespace

void window_register_class() {
    // Must precede intern_words, which copies this pointer into g_window_words.common.
    if (!g_module.common) g_module.common = common_symbols_gettable();
    intern_words();

    vyr_class* c = class_new("scrivletwindow", VYR_METHOD(window_new), VYR_METHOD(window_free),
                             sizeof(editor_window), nullptr, VYR_A_GIMME, 0);
    if (!c) return;

    class_addmethod(c, VYR_METHOD(window_open), "open", 0);
    class_addmethod(c, VYR_METHOD(window_notify), "notify", VYR_A_CANT, 0);
    class_addmethod(c, VYR_METHOD(window_updatecommand), "updatecommand", VYR_A_CANT, 0);

    class_addattr(c, attr_offset_new("name", gensym("symbol"), VYR_ATTR_FLAGS_NONE, nullptr,
                                     nullptr, offsetof(editor_window, name)));

    // One enabler serves every command, since it passes the command's symbol on to the pianoroll.
    // Without a pianoroll it returns 0 and leaves *enabled as it was.
    vyr_method enabler = VYR_METHOD(window_command_enabled);
    class_addcommand(c, VYR_METHOD(window_cut), enabler, 0, "cut");
    class_addcommand(c, VYR_METHOD(window_copy), enabler, 0, "copy");
    class_addcommand(c, VYR_METHOD(window_paste), enabler, 0, "paste");
    // The command is called "clr", but window_clear sends the pianoroll the host's s_clear word.
    class_addcommand(c, VYR_METHOD(window_clear), enabler, 0, "clr");
    class_addcommand(c, VYR_METHOD(window_selectall), enabler, 0, "selectall");
    // The editor's own commands beyond the host's edit commands, handed on the same way.
    class_addcommand(c, VYR_METHOD(window_editor_command<&window_words::undo>), enabler, 0, "undo");
    class_addcommand(c, VYR_METHOD(window_editor_command<&window_words::redo>), enabler, 0, "redo");
    class_addcommand(c, VYR_METHOD(window_editor_command<&window_words::quantize>), enabler, 0,
                     "quantize");
    class_addcommand(c, VYR_METHOD(window_editor_command<&window_words::duplicate>), enabler, 0,
                     "duplicate");
    class_addcommand(c, VYR_METHOD(window_editor_command<&window_words::zoomfit>), enabler, 0,
                     "zoomfit");
    class_addcommand(c, VYR_METHOD(window_editor_command<&window_words::solo>), enabler, 0, "solo");

    class_register(g_module.common->s_nobox, c);
    g_module.window_class = c;
}
