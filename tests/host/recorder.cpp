// A test class that records every message and notification it gets.
#include "recorder.h"

namespace vyr::testing {

namespace {

// A recorder made with a null log drops its lines, so it can stand as a plain source of
// notifications while another recorder listens.
void add(recorder* x, std::string line) {
    if (x->log) x->log->push_back(std::move(line));
}

void* rec_new(vyr_symbol*, long argc, vyr_atom* argv) {
    auto* x = static_cast<recorder*>(object_alloc(recorder_class()));
    x->outlet = outlet_new(x, nullptr);
    intin(x, 1);
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

void rec_bang(recorder* x) {
    add(x, "bang");
}
void rec_int(recorder* x, vyr_long n) {
    add(x, "int " + std::to_string(n));
}
void rec_in1(recorder* x, vyr_long n) {
    add(x, "in1 " + std::to_string(n));
}
void rec_sym(recorder* x, vyr_symbol* s) {
    add(x, std::string("sym ") + s->s_name);
}
// Serves both "list" and "anything", so the selector leads the line to tell them apart. The space
// is added even when no atoms follow.
void rec_list(recorder* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    add(x, std::string(s->s_name) + " " +
               atoms_text(std::span<const vyr_atom>(argv, static_cast<size_t>(argc))));
}
// Lines read "notify", the sender's name, then the message, with an empty name for a null sender.
// A change to the number attribute ends in " number".
vyr_err rec_notify(recorder* x, vyr_symbol* sendername, vyr_symbol* msg, void*, void* data) {
    std::string line =
        std::string("notify ") + (sendername ? sendername->s_name : "") + " " + msg->s_name;
    // Only for this message is data taken as an object that answers getname. With other messages
    // it is left alone, and a null is never asked.
    if (msg == common().s_attr_modified && data) {
        auto* name = static_cast<vyr_symbol*>(
            object_method_imp(data, common().s_getname, nullptr, nullptr, nullptr, nullptr));
        line += std::string(" ") + (name ? name->s_name : "?");
    }
    add(x, line);
    return VYR_ERR_NONE;
}
// Returns the sum of its first two arguments taken as integers, so 2 and 3 give 5. A caller can
// thus check that arguments and result both came through whole.
void* rec_internal(recorder* x, void* a, void* b, void*, void*) {
    add(x, "internal");
    return reinterpret_cast<void*>(reinterpret_cast<intptr_t>(a) + reinterpret_cast<intptr_t>(b));
}

vyr_err rec_set_word(recorder* x, void*, long argc, vyr_atom* argv) {
    // A custom setter that stores the word upper-cased.
    std::string w = argc > 0 ? atom_getsym(argv)->s_name : "";
    // The cast to unsigned char matters, because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : w)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The field holds a symbol, so the changed text must be interned again: "abc" is stored as the
    // symbol "ABC", and no arguments store the empty symbol.
    x->word = gensym(w.c_str());
    return VYR_ERR_NONE;
}

} // namespace

// The static initializer builds and registers the class on the first call, and later calls return
// the same pointer.
vyr_class* recorder_class() {
    static vyr_class* c = [] {
        vyr_class* k = class_new("recorder", as_method(rec_new), nullptr, sizeof(recorder), nullptr,
                                 VYR_A_GIMME, 0);
        class_addmethod(k, as_method(rec_bang), "bang", 0);
        class_addmethod(k, as_method(rec_int), "int", VYR_A_LONG, 0);
        class_addmethod(k, as_method(rec_in1), "in1", VYR_A_LONG, 0);
        class_addmethod(k, as_method(rec_sym), "word", VYR_A_DEFSYM, 0);
        class_addmethod(k, as_method(rec_list), "list", VYR_A_GIMME, 0);
        class_addmethod(k, as_method(rec_list), "anything", VYR_A_GIMME, 0);
        class_addmethod(k, as_method(rec_notify), "notify", VYR_A_CANT, 0);
        class_addmethod(k, as_method(rec_internal), "internal", VYR_A_CANT, 0);
        class_addattr(k, attr_offset_new("number", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(recorder, number)));
        void* real = attr_offset_new("real", gensym("float64"), 0, nullptr, nullptr,
                                     offsetof(recorder, real));
        attr_addfilter_clip(real, 10, 100, 1, 1);
        class_addattr(k, real);
        class_addattr(k, attr_offset_new("word", gensym("symbol"), 0, nullptr,
                                         as_method(rec_set_word), offsetof(recorder, word)));
        // Always two floats, so the count offset is 0. The values attribute below holds up to four
        // doubles and keeps its current length in the count field.
        class_addattr(k, attr_offset_array_new("range", gensym("float32"), 2, 0, nullptr, nullptr,
                                               0, offsetof(recorder, range)));
        class_addattr(k,
                      attr_offset_array_new("values", gensym("float64"), 4, 0, nullptr, nullptr,
                                            offsetof(recorder, count), offsetof(recorder, values)));
        class_addattr(k, attr_offset_new("flag", gensym("char"), VYR_ATTR_SET_OPAQUE_USER, nullptr,
                                         nullptr, offsetof(recorder, flag)));
        // These find the attribute by name, so they must follow the class_addattr that added
        // number.
        class_attr_addattr_parse(k, "number", "default", gensym("long"), 0, "7");
        class_attr_addattr_parse(k, "number", "label", gensym("symbol"), 0, "The Number");
        class_register(common().s_box, k);
        return k;
    }();
    return c;
}

recorder* make_recorder(std::vector<std::string>* log) {
    // Registers the class first, since object_new_typed looks it up by name.
    recorder_class();
    auto* x =
        static_cast<recorder*>(object_new_typed(common().s_box, gensym("recorder"), 0, nullptr));
    // Set only after construction. The vector stays the caller's and must outlive the recorder's
    // last message, because only its address is kept.
    x->log = log;
    return x;
}

} // namespace vyr::testing
