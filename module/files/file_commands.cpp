// File messages: choose the file (by name or dialog), its folder and type, then hand over to
// the MIDI reader or writer or the message-list format. "read", "import", "write" and
// "export" run later on the main thread; "writevyr" at once.
#include "files/file_commands.h"
#include "files/file_io.h"
#include "files/message_list.h"
#include "files/midi_reader.h"
#include "files/midi_writer.h"

#include "sequencer/sequencer.h"
#include "sequencer/window_messages.h"

#include "module_globals.h"
#include "names.h"

#include <cstring>
#include <new>
#include <strings.h>

namespace {

using file_name = char[VYR_MAX_FILENAME];

vyr_symbol* sym_of(const vyr_atom& a) {
    return a.a_type == VYR_A_SYM ? a.a_w.w_sym : nullptr;
}
bool is_long(long argc, const vyr_atom* argv, long k) {
    return k < argc && argv[k].a_type == VYR_A_LONG;
}

// Copies a given name into the name buffer; a name the buffer cannot hold is refused.
bool take_name(sequencer* x, vyr_symbol* selector, const char* text, file_name& out) {
    size_t n = std::strlen(text);
    if (n >= VYR_MAX_FILENAME) {
        object_error(x, "%s: file name longer than %d characters", selector->s_name,
                     VYR_MAX_FILENAME - 1);
        return false;
    }
    if (holds_control_character(std::string_view(text, n))) {
        object_error(x, "%s: a file name cannot hold a control character (a newline, a tab)",
                     selector->s_name);
        return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
}

// The type of a file given by name: its extension first, so that a broken MIDI file is
// called one rather than read as text; what the host found in it when the extension says
// nothing. A MIDI file under a text name (which "write" makes of any name) stays MIDI.
vyr_fourcc type_by_name(const char* name, vyr_fourcc by_content) {
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strchr(dot, '/') || by_content == VYR_TYPE_MIDI) return by_content;
    auto is = [dot](const char* ext) { return strcasecmp(dot + 1, ext) == 0; };
    if (is("mid") || is("midi") || is("kar") || is("smf")) return VYR_TYPE_MIDI;
    if (is("txt") || is("vyr")) return VYR_TYPE_TEXT;
    if (is("vyrb")) return VYR_TYPE_BINARY;
    return by_content;
}

// Running out of memory anywhere below a file command is one error under the sequencer; the
// file being read is closed, a file being written discarded, and the sequencer left idle.
template <typename Work> void guarded(sequencer* x, const char* what, Work&& work) {
    try {
        work();
    } catch (const std::bad_alloc&) {
        // A file being written is discarded, so that the one that was there stays.
        module_file().discard();
        if (g_module.loading_target == x) g_module.loading_target = nullptr;
        x->loading = 0;
        sequencer_reset(x);
        object_error(x, "out of memory: %s", what);
    }
}

void read_command(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    bool half_ms = false;
    file_name name = "";
    const vyr_fourcc types[3] = {VYR_TYPE_MIDI, VYR_TYPE_TEXT, VYR_TYPE_BINARY};
    if (is_long(argc, argv, 0)) {
        half_ms = argv[0].a_w.w_long != 0;
    } else if (argc > 0 && sym_of(argv[0])) {
        if (!take_name(x, s, sym_of(argv[0])->s_name, name)) return;
        if (is_long(argc, argv, 1)) half_ms = argv[1].a_w.w_long != 0;
    }
    short folder = 0;
    vyr_fourcc type = 0;
    if (name[0]) {
        file_name given;
        std::memcpy(given, name, sizeof name);
        if (locatefile_extended(name, &folder, &type, types, 3) != 0) {
            char searched[1024] = "";
            locatefile_searched(searched, sizeof searched);
            object_error(x, "can't find %s (searched %s)", given, searched);
            return;
        }
        type = type_by_name(given, type);
    } else if (open_dialog(name, &folder, &type, types, 3) != 0) {
        return;
    }
    file_io& f = module_file();
    if (short err = f.open(name, folder, 0)) {
        object_error(x, "can't open %s, error %d: %s", name, int(err), sysfile_errorstring(err));
        return;
    }
    if (type == VYR_TYPE_MIDI) {
        midi_read(x, name, half_ms);
        return;
    }
    f.close();
    if (type == VYR_TYPE_TEXT || type == VYR_TYPE_BINARY)
        message_list_read(x, name, folder, type == VYR_TYPE_BINARY);
}

void write_command(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    file_name name = "";
    short folder = 0;
    const vyr_fourcc types[2] = {VYR_TYPE_MIDI, VYR_TYPE_TEXT};
    if (argc > 0 && sym_of(argv[0])) {
        if (!take_name(x, s, sym_of(argv[0])->s_name, name)) return;
        folder = defvolume();
    } else {
        std::strcpy(name, "Untitled.mid");
        vyr_fourcc type = VYR_TYPE_MIDI;
        saveas_autoextension(1);
        if (saveasdialog_extended(name, &folder, &type, types, 2) != 0) return;
        if (type != VYR_TYPE_MIDI) {
            message_list_write(x, name, folder);
            return;
        }
    }
    midi_write(x, name, folder, midi_highest_chunk(x) > 1, false);
}

void export_command(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    bool half_ms = false, split = true;
    file_name name = "";
    const vyr_fourcc types[1] = {VYR_TYPE_MIDI};
    if (is_long(argc, argv, 0)) {
        half_ms = argv[0].a_w.w_long != 0;
        if (is_long(argc, argv, 1)) split = argv[1].a_w.w_long != 0;
    } else if (argc > 0 && sym_of(argv[0])) {
        if (!take_name(x, s, sym_of(argv[0])->s_name, name)) return;
        if (is_long(argc, argv, 1)) half_ms = argv[1].a_w.w_long != 0;
        if (is_long(argc, argv, 2)) split = argv[2].a_w.w_long != 0;
    }
    if (name[0]) {
        midi_write(x, name, 0, split, half_ms);
        return;
    }
    short folder = 0;
    vyr_fourcc type = VYR_TYPE_MIDI;
    if (saveasdialog_extended(name, &folder, &type, types, 1) != 0) return;
    midi_write(x, name, folder, split, half_ms);
}

void do_read(void* owner, vyr_symbol* s, long argc, vyr_atom* argv) {
    auto* x = static_cast<sequencer*>(owner);
    guarded(x, "the file is not read", [&] { read_command(x, s, argc, argv); });
    sequencer_prepare_edits(x);
}

void do_write(void* owner, vyr_symbol* s, long argc, vyr_atom* argv) {
    auto* x = static_cast<sequencer*>(owner);
    guarded(x, "the file is not written", [&] { write_command(x, s, argc, argv); });
}

void do_export(void* owner, vyr_symbol* s, long argc, vyr_atom* argv) {
    auto* x = static_cast<sequencer*>(owner);
    guarded(x, "the file is not written", [&] { export_command(x, s, argc, argv); });
}

} // namespace

void files_read(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    defer_low(x, do_read, s, argc, argv);
}

void files_write(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    defer(x, do_write, s, argc, argv);
}

void files_export(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    defer(x, do_export, s, argc, argv);
}

namespace {

void writevyr_command(sequencer* x, vyr_symbol* s) {
    file_name name = "";
    short folder = 0;
    if (!s || !s->s_name[0]) {
        std::strcpy(name, "Untitled");
        vyr_fourcc type = VYR_TYPE_TEXT;
        const vyr_fourcc types[1] = {VYR_TYPE_TEXT};
        if (saveasdialog_extended(name, &folder, &type, types, 1) != 0) return;
    } else {
        if (!take_name(x, gensym("writevyr"), s->s_name, name)) return;
        folder = defvolume();
    }
    message_list_write(x, name, folder);
}

} // namespace

void files_writevyr(sequencer* x, vyr_symbol* s) {
    guarded(x, "the file is not written", [&] { writevyr_command(x, s); });
}

void files_save(sequencer* x, vyr_binbuf* b) {
    message_list_save(x, b, saved_into::patcher);
}
