// Saving a sequence as message lines, and reading such lines back into a sequencer.
#include "files/message_list.h"

#include "module_globals.h"
#include "sequencer/restore_batch.h"
#include "sequencer/sequencer.h"

#include <memory>
#include <vector>

namespace {

struct binbuf_free {
    void operator()(vyr_binbuf* b) const { freeobject(reinterpret_cast<vyr_object*>(b)); }
};
using owned_binbuf = std::unique_ptr<vyr_binbuf, binbuf_free>;

// A file of foreign lines is named line by line only up to here, then counted.
constexpr long reported_refusals = 10;

vyr_symbol* class_word() {
    return reinterpret_cast<vyr_symbol*>(g_module.file_class_word);
}

vyr_symbol* sym_of(const vyr_atom* a) {
    return a->a_type == VYR_A_SYM ? a->a_w.w_sym : nullptr;
}

// The words of a saved sequence's lines, looked up once for a whole file.
struct saved_words {
    vyr_symbol* hash_x = gensym("#X");
    vyr_symbol* setparam = gensym("setparam");
    vyr_symbol* restore = gensym("restore");
    vyr_symbol* stop = gensym("stop");
};

// The messages a saved sequence sends its sequencer: its parameter lines, "restore", event
// lines (numbers) and "stop". Anything else in a file (a file command, say) is refused, and
// so is a line holding a comma, which would send what follows it as a message of its own.
bool is_saved_sequence_line(const saved_words& w, long argc, const vyr_atom* argv) {
    if (argc < 2 || sym_of(&argv[0]) != w.hash_x) return false;
    for (long k = 1; k < argc; ++k)
        if (argv[k].a_type == VYR_A_COMMA) return false;
    if (argv[1].a_type == VYR_A_LONG || argv[1].a_type == VYR_A_FLOAT) return true;
    vyr_symbol* s = sym_of(&argv[1]);
    return s == w.setparam || s == w.restore || s == w.stop;
}

} // namespace

void message_list_save(sequencer* x, vyr_binbuf* b, saved_into where) {
    vyr_symbol* hash_x = gensym("#X");
    if (where == saved_into::patcher && x->follower != follower_kind::lookahead)
        binbuf_vinsert(b, "sssss", g_module.header_word, class_word(), x->name, gensym("@follower"),
                       x->follower_name);
    else
        binbuf_vinsert(b, "sss", g_module.header_word, class_word(), x->name);
    for (int i = 0; i < EV_COUNT; ++i) {
        const param_desc& p = x->params[i];
        binbuf_vinsert(b, "sslslllllll", hash_x, gensym("setparam"), vyr_long(i), p.name,
                       vyr_long(p.role), vyr_long(p.lower), vyr_long(p.upper),
                       vyr_long(p.default_value), vyr_long(p.span), vyr_long(p.unit),
                       vyr_long(int8_t(p.flag)));
    }
    binbuf_vinsert(b, "ss", hash_x, gensym("restore"));
    int32_t previous = 0;
    // Walked by neighbours, one step each; by index every event would cost a descent.
    for (void* item = linklist_getindex(x->events, 0); item;) {
        auto* e = static_cast<const seq_event*>(item);
        // 32-bit wrap-around as the integers are kept; times are in ascending order.
        int32_t dt = int32_t(uint32_t(e->v[EV_TIME]) - uint32_t(previous));
        previous = e->v[EV_TIME];
        binbuf_vinsert(b, "sllllllll", hash_x, vyr_long(dt), vyr_long(e->v[EV_PITCH]),
                       vyr_long(e->v[EV_VEL]), vyr_long(e->v[EV_DUR]), vyr_long(e->v[EV_CHAN]),
                       vyr_long(e->v[EV_TRACK]), vyr_long(e->v[EV_X1]), vyr_long(e->v[EV_X2]));
        void* next = nullptr;
        linklist_next(x->events, item, &next);
        item = next;
    }
    binbuf_vinsert(b, "ss", hash_x, gensym("stop"));
}

void message_list_write(sequencer* x, const char* name, short folder) {
    // The lines go to the file as they are made: a long sequence is never held twice.
    vyr_err err = 0;
    vyr_binbuf* b = binbuf_new_textfile(name, folder, &err);
    if (b) {
        message_list_save(x, b);
        err = binbuf_finish(b);
        freeobject(reinterpret_cast<vyr_object*>(b));
    }
    if (err == VYR_ERR_OUT_OF_MEM)
        object_error(x, "out of memory: can't write %s", name);
    else if (err)
        object_error(x, "can't write %s, error %ld: %s", name, long(err), sysfile_errorstring(err));
}

void message_list_read(sequencer* x, const char* name, short folder, bool binary) {
    // Freed on every way out, a failed allocation's too.
    owned_binbuf read(binbuf_new());
    vyr_binbuf* b = read.get();
    const vyr_err err = b ? binbuf_read(b, name, folder, binary ? 1 : 0) : VYR_ERR_OUT_OF_MEM;
    // A file that cannot be read, or is not a message list, changes nothing but says so.
    if (err == VYR_ERR_OUT_OF_MEM) {
        object_error(x, "out of memory: %s not read", name);
        return;
    }
    if (err != 0) {
        object_error(x, "can't read %s", name);
        return;
    }
    long msg = 0, index = 0;
    vyr_atom first{}, second{};
    bool header = binbuf_getatom(b, &msg, &index, &first) == 0 &&
                  binbuf_getatom(b, &msg, &index, &second) == 0 && msg == 0 &&
                  sym_of(&first) == g_module.header_word && sym_of(&second) &&
                  sym_of(&second) == class_word();
    if (!header) {
        object_error(x, "%s: not a scrivlet file", name);
        return;
    }
    // Only the header (the class and the name) and the sequencer's own lines are evaluated.
    // A file that holds nothing else, as every file the writer makes, is evaluated as read;
    // otherwise the lines that pass are copied into a list of their own.
    long argc = 0;
    vyr_atom* argv = nullptr;
    binbuf_getmessage(b, 0, &argc, &argv);
    const long header_atoms = argc >= 3 && sym_of(&argv[2]) ? 3 : 2;
    bool as_read = argc == header_atoms;
    const saved_words words;
    const long count = binbuf_getmessagecount(b);
    // A saved sequence ends at its "stop": whatever follows would reach an idle sequencer and
    // play its events out of the outlets.
    auto accepted = std::vector<bool>(size_t(count), false);
    long refused = 0;
    bool ended = false;
    for (long i = 1; i < count; ++i) {
        binbuf_getmessage(b, i, &argc, &argv);
        if (!ended && is_saved_sequence_line(words, argc, argv)) {
            accepted[size_t(i)] = true;
            ended = sym_of(&argv[1]) == words.stop;
            continue;
        }
        as_read = false;
        if (++refused <= reported_refusals)
            object_error(x, "%s: line %ld refused: not a line of a saved sequence", name, i + 1);
    }
    if (refused > reported_refusals)
        object_error(x, "%s: %ld more lines refused", name, refused - reported_refusals);
    owned_binbuf passed;
    vyr_binbuf* lines = b;
    if (!as_read) {
        passed.reset(binbuf_new());
        lines = passed.get();
        if (!lines) {
            object_error(x, "out of memory: %s not read", name);
            return;
        }
        binbuf_getmessage(b, 0, &argc, &argv);
        binbuf_insert(lines, nullptr, header_atoms, argv);
        for (long i = 1; i < count; ++i) {
            binbuf_getmessage(b, i, &argc, &argv);
            if (accepted[size_t(i)]) binbuf_insert(lines, nullptr, argc, argv);
        }
        read.reset();
    }
    const bool was_recording = x->mode == transport_mode::recording;
    g_module.loading_target = x;
    x->loading = 1;
    {
        // The events of the lines are handed over when they end, even if a fault cuts the
        // evaluation short.
        restore_batch_lines(x, 1);
        const std::unique_ptr<sequencer, void (*)(sequencer*)> lines_end(
            x, [](sequencer* s) { restore_batch_lines(s, 0); });
        binbuf_eval(lines, 0, nullptr, nullptr);
    }
    g_module.loading_target = nullptr;
    x->loading = 0;
    // A file cut short after its "restore" line would leave the sequencer recording.
    if (x->mode == transport_mode::recording && !was_recording) sequencer_reset(x);
}
