// trigger TYPES... (also t): one outlet per type, sent right to left, so that a message can
// reach several boxes in a set order. b sends bang, i int, f float, l and a the message as it
// came, s its symbol; a number or another word is sent as that constant. Without types: i i.
#include "core/state.h"
#include "standard_boxes/list_boxes.h"

#include <cstring>
#include <new>

namespace vyr::boxes {

namespace {

enum class OutKind { bang, integer, real, message, symbol, constant };

struct Out {
    OutKind kind = OutKind::integer;
    vyr_atom constant{};
    void* outlet = nullptr;
};

struct trigger_box {
    vyr_object ob;
    std::vector<Out> outs;
};

vyr_class* trigger_class = nullptr;
vyr_class* t_class = nullptr;

Out out_of(const vyr_atom& a) {
    Out o;
    if (a.a_type != VYR_A_SYM) {
        o.kind = OutKind::constant;
        o.constant = a;
        return o;
    }
    const char* w = a.a_w.w_sym->s_name;
    if (!std::strcmp(w, "b"))
        o.kind = OutKind::bang;
    else if (!std::strcmp(w, "i"))
        o.kind = OutKind::integer;
    else if (!std::strcmp(w, "f"))
        o.kind = OutKind::real;
    else if (!std::strcmp(w, "l") || !std::strcmp(w, "a"))
        o.kind = OutKind::message;
    else if (!std::strcmp(w, "s"))
        o.kind = OutKind::symbol;
    else {
        o.kind = OutKind::constant;
        o.constant = a;
    }
    return o;
}

// One incoming message: its selector and atoms, as the outlets convert it.
struct Incoming {
    vyr_symbol* selector; // bang, int, float, list, or the word of another message
    long argc;
    vyr_atom* argv;
};

double first_number(const Incoming& in) {
    if (in.argc > 0 && (in.argv[0].a_type == VYR_A_LONG || in.argv[0].a_type == VYR_A_FLOAT))
        return atom_getfloat(&in.argv[0]);
    return 0.0;
}

void send_out(trigger_box* x, const Out& o, const Incoming& in) {
    vyr_common_symbols& k = common();
    switch (o.kind) {
    case OutKind::bang:
        outlet_bang(o.outlet);
        break;
    case OutKind::integer:
        outlet_int(o.outlet, static_cast<vyr_long>(first_number(in)));
        break;
    case OutKind::real:
        outlet_float(o.outlet, first_number(in));
        break;
    case OutKind::message:
        if (in.selector == k.s_bang)
            outlet_bang(o.outlet);
        else if (in.selector == k.s_list)
            outlet_list(o.outlet, nullptr, static_cast<short>(in.argc), in.argv);
        else
            outlet_anything(o.outlet, in.selector, static_cast<short>(in.argc), in.argv);
        break;
    case OutKind::symbol:
        if (in.selector == k.s_bang || in.selector == k.s_int || in.selector == k.s_float ||
            in.selector == k.s_list)
            object_error(x, "s: \"%s\" is not a symbol", in.selector->s_name);
        else
            outlet_anything(o.outlet, in.selector, 0, nullptr);
        break;
    case OutKind::constant:
        if (o.constant.a_type == VYR_A_LONG)
            outlet_int(o.outlet, o.constant.a_w.w_long);
        else if (o.constant.a_type == VYR_A_FLOAT)
            outlet_float(o.outlet, o.constant.a_w.w_float);
        else
            outlet_anything(o.outlet, o.constant.a_w.w_sym, 0, nullptr);
        break;
    }
}

void fire(trigger_box* x, const Incoming& in) {
    // Right to left. The atoms are the handler's own copy; the outlets may reach this box
    // again, but its outlets never change after it was made.
    for (size_t i = x->outs.size(); i-- > 0;)
        send_out(x, x->outs[i], in);
}

void trigger_bang(trigger_box* x) {
    fire(x, {common().s_bang, 0, nullptr});
}

void trigger_int(trigger_box* x, vyr_long n) {
    vyr_atom a;
    atom_setlong(&a, n);
    fire(x, {common().s_int, 1, &a});
}

void trigger_float(trigger_box* x, double f) {
    vyr_atom a;
    atom_setfloat(&a, f);
    fire(x, {common().s_float, 1, &a});
}

void trigger_list(trigger_box* x, vyr_symbol*, long argc, vyr_atom* argv) {
    fire(x, {common().s_list, argc, argv});
}

void trigger_anything(trigger_box* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    fire(x, {s, argc, argv});
}

// Outlets a trigger may have.
constexpr size_t max_outlets = 32;

void* trigger_new(vyr_symbol* classname, long argc, vyr_atom* argv) {
    auto* x =
        static_cast<trigger_box*>(object_alloc(classname == gensym("t") ? t_class : trigger_class));
    if (!x) return nullptr;
    ::new (static_cast<void*>(&x->outs)) std::vector<Out>();
    try {
        for (long i = 0; i < argc; ++i)
            x->outs.push_back(out_of(argv[i]));
        if (x->outs.empty()) x->outs.resize(2);
    } catch (const std::bad_alloc&) {
        object_error(x, "out of memory");
        object_free(x);
        return nullptr;
    }
    if (x->outs.size() > max_outlets) {
        object_error(x, "at most %zu outlets: the rest are left out", max_outlets);
        x->outs.resize(max_outlets);
    }
    for (size_t i = x->outs.size(); i-- > 0;)
        x->outs[i].outlet = outlet_new(x, nullptr);
    return x;
}

void trigger_free(trigger_box* x) {
    x->outs.~vector();
}

vyr_class* make_class(const char* name) {
    vyr_class* c = class_new(name, as_method(trigger_new), as_method(trigger_free),
                             sizeof(trigger_box), nullptr, VYR_A_GIMME, 0);
    class_addmethod(c, as_method(trigger_bang), "bang", 0);
    class_addmethod(c, as_method(trigger_int), "int", VYR_A_LONG, 0);
    class_addmethod(c, as_method(trigger_float), "float", VYR_A_FLOAT, 0);
    class_addmethod(c, as_method(trigger_list), "list", VYR_A_GIMME, 0);
    class_addmethod(c, as_method(trigger_anything), "anything", VYR_A_GIMME, 0);
    class_register(common().s_box, c);
    return c;
}

} // namespace

void register_trigger() {
    trigger_class = make_class("trigger");
    t_class = make_class("t");
}

} // namespace vyr::boxes
