// Sending messages: by name with typed atoms, by name with pointer arguments, and direct calls.
#include "core/host_state.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vyr {

namespace {

using m0_t = void (*)(void*);
using ml_t = void (*)(void*, vyr_long);
using mf_t = void (*)(void*, double);
using ms_t = void (*)(void*, vyr_symbol*);
using mg_t = void (*)(void*, vyr_symbol*, long, vyr_atom*);
using mcant_t = void* (*)(void*, void*, void*, void*, void*);

bool is_number(const vyr_atom& a) {
    return a.a_type == VYR_A_LONG || a.a_type == VYR_A_FLOAT;
}

// Calls a typed method with the atoms converted to its form.
void call_typed(void* x, vyr_symbol* s, const MethodEntry& m, long argc, const vyr_atom* argv) {
    // Null stands for a message without atoms; the one-argument forms below then pass a default of
    // 0, 0.0 or the empty symbol.
    const vyr_atom* first = argc > 0 ? argv : nullptr;
    // The form tells which C signature the handler has, so each case must cast to the matching
    // pointer type. Atoms after the first are dropped, except by GIMME, which takes them all.
    switch (m.form) {
    case VYR_A_NOTHING:
        vyr::method_cast<m0_t>(m.fn)(x);
        break;
    case VYR_A_LONG:
    case VYR_A_DEFLONG:
        vyr::method_cast<ml_t>(m.fn)(x, first ? atom_getlong(first) : 0);
        break;
    case VYR_A_FLOAT:
    case VYR_A_DEFFLOAT:
        vyr::method_cast<mf_t>(m.fn)(x, first ? atom_getfloat(first) : 0.0);
        break;
    case VYR_A_SYM:
    case VYR_A_DEFSYM:
        vyr::method_cast<ms_t>(m.fn)(x, first ? atom_getsym(first) : gensym(""));
        break;
    case VYR_A_GIMME: {
        // The handler gets its own copy: it may write into the atoms. A short list, as most
        // are, is copied on the stack rather than into memory of its own.
        const size_t n = argc > 0 ? static_cast<size_t>(argc) : 0;
        vyr_atom short_copy[16];
        std::vector<vyr_atom> long_copy;
        vyr_atom* copy = short_copy;
        // Sixteen atoms just fill the stack array; seventeen go to the vector, which must outlive
        // the call below because copy points into it.
        if (n > std::size(short_copy)) {
            long_copy.assign(argv, argv + n);
            copy = long_copy.data();
        } else {
            std::copy(argv, argv + n, short_copy);
        }
        vyr::method_cast<mg_t>(m.fn)(x, s, static_cast<long>(n), n ? copy : nullptr);
        break;
    }
    default:
        break;
    }
}

// Finds a method that atoms can reach. A CANT method takes untyped pointers, so it counts as
// absent here and the fallbacks get their turn.
const MethodEntry* typed_method(vyr_class* c, vyr_symbol* s) {
    const MethodEntry* m = find_method(c, s);
    return m && m->form != VYR_A_CANT ? m : nullptr;
}

} // namespace

// Typed dispatch with the host's fallbacks: an int goes to "float" (and a float to "int") when
// the class has only the other; a one-number list goes as that number; "anything" takes what
// no method takes. Returns false when nothing took the message.
bool dispatch_typed(vyr_object* x, vyr_symbol* s, long argc, const vyr_atom* argv) {
    vyr_class* c = x->o_class;
    if (const MethodEntry* m = typed_method(c, s)) {
        call_typed(x, s, *m, argc, argv);
        return true;
    }
    vyr_common_symbols& k = common();
    // Attributes come after the class's own method of that name and before the number fallbacks
    // and "anything". The message counts as taken whatever the setting leads to.
    if (Attribute* a = find_attribute(x, s)) {
        attr_set_by_message(x, a, argc, argv);
        return true;
    }
    const MethodEntry* alt = nullptr;
    if (s == k.s_int)
        alt = typed_method(c, k.s_float);
    else if (s == k.s_float)
        alt = typed_method(c, k.s_int);
    // The selector stays as sent while call_typed converts the value: int 3 reaches a method of
    // float form as 3.0.
    if (alt) {
        call_typed(x, s, *alt, argc, argv);
        return true;
    }
    // With neither number method present, the number goes as a list of one, and here the selector
    // does change: a GIMME handler sees "list" with 5, not "int" with 5.
    if ((s == k.s_int || s == k.s_float) && (alt = typed_method(c, k.s_list))) {
        call_typed(x, k.s_list, *alt, argc, argv);
        return true;
    }
    // Reached only when the class has no typed "list" method, since that would have been taken at
    // the top. The atom's type picks the first choice: a list holding 2.5 tries "float", then
    // "int". The selector passed on follows the atom, not the method found.
    if (s == k.s_list && argc == 1 && is_number(argv[0])) {
        vyr_symbol* as = argv[0].a_type == VYR_A_LONG ? k.s_int : k.s_float;
        vyr_symbol* other = as == k.s_int ? k.s_float : k.s_int;
        if ((alt = typed_method(c, as)) || (alt = typed_method(c, other))) {
            call_typed(x, as, *alt, argc, argv);
            return true;
        }
    }
    // Only the GIMME form will do, because it alone receives the selector, and one handler stands
    // in for many messages here.
    if (const MethodEntry* any = typed_method(c, k.s_anything); any && any->form == VYR_A_GIMME) {
        call_typed(x, s, *any, argc, argv);
        return true;
    }
    return false;
}

void report_not_understood(void* x, vyr_symbol* s) {
    object_error(x, "doesn't understand \"%s\"", s ? s->s_name : "");
}

} // namespace vyr

using vyr::MethodEntry;

extern "C" {

// Arguments arrive as bare pointers and are read by the method's form: an integer travels in p1
// itself, and GIMME takes its count from p1 and its atoms from p2. Only a method for s is tried,
// without the attribute and number fallbacks of dispatch_typed, and the atoms are passed without a
// copy.
VYR_EXPORT void* object_method_imp(void* x, vyr_symbol* s, void* p1, void* p2, void* p3, void* p4) {
    if (!x || !s) return nullptr;
    auto* ob = static_cast<vyr_object*>(x);
    const MethodEntry* m = vyr::find_method(ob->o_class, s);
    if (!m) {
        vyr::report_not_understood(x, s);
        return nullptr;
    }
    switch (m->form) {
    case VYR_A_CANT:
        // This is the one form whose return value reaches the caller; the others give null, so
        // null alone does not mean that the message failed.
        return vyr::method_cast<vyr::mcant_t>(m->fn)(x, p1, p2, p3, p4);
    case VYR_A_NOTHING:
        vyr::method_cast<vyr::m0_t>(m->fn)(x);
        return nullptr;
    case VYR_A_LONG:
    case VYR_A_DEFLONG:
        vyr::method_cast<vyr::ml_t>(m->fn)(x,
                                           static_cast<vyr_long>(reinterpret_cast<intptr_t>(p1)));
        return nullptr;
    case VYR_A_SYM:
    case VYR_A_DEFSYM:
        vyr::method_cast<vyr::ms_t>(m->fn)(x, p1 ? static_cast<vyr_symbol*>(p1) : gensym(""));
        return nullptr;
    case VYR_A_GIMME:
        vyr::method_cast<vyr::mg_t>(m->fn)(x, s, static_cast<long>(reinterpret_cast<intptr_t>(p1)),
                                           static_cast<vyr_atom*>(p2));
        return nullptr;
    default:
        // A float cannot travel in a pointer argument.
        object_error(x, "\"%s\" needs a typed message", s->s_name);
        return nullptr;
    }
}

VYR_EXPORT vyr_err object_method_typed(void* x, vyr_symbol* s, long argc, vyr_atom* argv,
                                       vyr_atom* rv) {
    if (!x || !s) return VYR_ERR_INVALID_PTR;
    // The result is cleared before dispatch and stays 0, as dispatch_typed hands back no value
    // from the handler.
    if (rv) atom_setlong(rv, 0);
    // A negative count or null atoms become an empty message, so dispatch_typed may read argv[0]
    // whenever argc is 1.
    if (argc < 0 || !argv) argc = 0;
    if (vyr::dispatch_typed(static_cast<vyr_object*>(x), s, argc, argv)) return VYR_ERR_NONE;
    vyr::report_not_understood(x, s);
    return VYR_ERR_GENERIC;
}

VYR_EXPORT vyr_err object_method_parse(void* x, vyr_symbol* s, const char* text, vyr_atom* rv) {
    std::vector<vyr_atom> atoms = vyr::parse_atoms(text ? text : "");
    return object_method_typed(x, s, static_cast<long>(atoms.size()),
                               atoms.empty() ? nullptr : atoms.data(), rv);
}

VYR_EXPORT void* object_method_direct_getobject(void* x, vyr_symbol* s) {
    if (!x) return nullptr;
    return vyr::find_method(static_cast<vyr_object*>(x)->o_class, s) ? x : nullptr;
}

// The function comes back without its form, so the caller has to know the signature and cast to it
// before calling.
VYR_EXPORT vyr_method object_method_direct_getmethod(void* x, vyr_symbol* s) {
    if (!x) return nullptr;
    const MethodEntry* m = vyr::find_method(static_cast<vyr_object*>(x)->o_class, s);
    return m ? m->fn : nullptr;
}

// CANT methods count here, but fallbacks do not: a class with only "float" answers 0 for "int",
// although a typed int message would be delivered.
VYR_EXPORT long object_hasmethod(void* x, vyr_symbol* s) {
    return x && vyr::find_method(static_cast<vyr_object*>(x)->o_class, s) ? 1 : 0;
}

VYR_EXPORT long object_commandenabled(void* x, vyr_symbol* cmd, long* enabled, void* /*extra*/) {
    if (!x) return 0;
    vyr_class* c = static_cast<vyr_object*>(x)->o_class;
    for (const vyr::Command& command : c->commands) {
        // Entries without an enabler are passed over, so a later entry of the same name can still
        // answer. If none does, 0 is returned and *enabled is left untouched.
        if (command.name != cmd || !command.enabler) continue;
        using enabler_t = long (*)(void*, vyr_symbol*, long*, void*);
        return vyr::method_cast<enabler_t>(command.enabler)(
            x, cmd, enabled, reinterpret_cast<void*>(static_cast<intptr_t>(command.arg)));
    }
    return 0;
}

VYR_EXPORT vyr_err object_getvalueof(void* x, long* argc, vyr_atom** argv) {
    if (!x || !argc || !argv) return VYR_ERR_INVALID_PTR;
    const MethodEntry* m =
        vyr::find_method(static_cast<vyr_object*>(x)->o_class, vyr::common().s_getvalueof);
    // The method is called with raw pointers, so one registered with a typed form is refused
    // rather than called through the wrong signature.
    if (!m || m->form != VYR_A_CANT) return VYR_ERR_GENERIC;
    using getvalueof_t = vyr_err (*)(void*, long*, vyr_atom**);
    return vyr::method_cast<getvalueof_t>(m->fn)(x, argc, argv);
}

} // extern "C"
