// Evaluating message lists: each message goes to the object bound to its first word; "#N"
// lines create objects.
#include "files/binbuf_eval.h"

#include "core/state.h"

#include <algorithm>
#include <string>

namespace vyr::files {

namespace {

// Runs message lines in order against live objects. eval_messages looks at the first atom of a
// line: "#N" goes to create_from_line, and any other symbol is resolved through its s_thing. A new
// object is put in the s_thing of "#X", so later lines reach it by the same lookup as any other
// name. That binding is shared by the whole process, so it is saved on entry and put back at the
// end. sym_at gives null both for a missing atom and for one that is not a symbol.
vyr_symbol* sym_at(const message& m, size_t k) {
    return k < m.size() && m[k].a_type == VYR_A_SYM ? m[k].a_w.w_sym : nullptr;
}

// Box classes come first, so a name found in both namespaces means the box class; create_from_line
// picks its namespace the same way.
vyr_class* find_class(vyr_symbol* name) {
    vyr_common_symbols& cs = *common_symbols_gettable();
    if (vyr_class* c = class_findbyname(cs.s_box, name)) return c;
    return class_findbyname(cs.s_nobox, name);
}

// A name no box of the patcher has: the class name and a number.
vyr_symbol* fresh_box_name(vyr_object* patcher, vyr_symbol* classname) {
    // Counts up from 1 until a name is free: with foo-1 and foo-2 taken, class foo gets foo-3.
    for (unsigned long k = 1;; ++k) {
        vyr_symbol* s = gensym((std::string(classname->s_name) + "-" + std::to_string(k)).c_str());
        if (!patcher_find_box(patcher, s)) return s;
    }
}

} // namespace

// Removes only the first pair whose second atom is a symbol: "5 @varname a 7" returns a and leaves
// "5 7". A "@varname" followed by a number stays among the arguments.
vyr_symbol* take_varname(std::vector<vyr_atom>& args) {
    vyr_symbol* varname = gensym("@varname");
    for (size_t k = 0; k + 1 < args.size(); ++k) {
        if (args[k].a_type == VYR_A_SYM && args[k].a_w.w_sym == varname &&
            args[k + 1].a_type == VYR_A_SYM) {
            vyr_symbol* name = args[k + 1].a_w.w_sym;
            args.erase(args.begin() + long(k), args.begin() + long(k) + 2);
            return name;
        }
    }
    return nullptr;
}

vyr_object* create_from_line(const message& m, vyr_object* patcher, bool* fresh) {
    *fresh = false;
    vyr_symbol* classname = sym_at(m, 1);
    if (!classname) {
        error("binbuf_eval: \"#N\" must be followed by a class name");
        return nullptr;
    }
    // A class name at index 1 proves there are at least two atoms, so begin() + 2 is at most
    // end().
    std::vector<vyr_atom> args(m.begin() + 2, m.end());
    vyr_symbol* name = take_varname(args);
    if (!find_class(classname)) {
        error("binbuf_eval: no class %s", classname->s_name);
        return nullptr;
    }
    uint64_t mark = Registry::get().next_serial;
    vyr_object* x = nullptr;
    if (patcher) {
        if (!name || !*name->s_name) name = fresh_box_name(patcher, classname);
        Result<vyr_object*> box = patcher_create_box(patcher, name, classname, args);
        if (!box) {
            error("binbuf_eval: %s", box.error().c_str());
            return nullptr;
        }
        // *fresh stays false here: the box belongs to the patcher, and eval_messages must not free
        // it.
        return *box;
    }
    vyr_common_symbols& cs = *common_symbols_gettable();
    vyr_symbol* ns = class_findbyname(cs.s_box, classname) ? cs.s_box : cs.s_nobox;
    x = static_cast<vyr_object*>(object_new_typed(ns, classname, long(args.size()), args.data()));
    *fresh = x && object_serial(x) > mark;
    return x;
}

void eval_messages(std::span<const message> messages, vyr_object* patcher) {
    vyr_symbol* hash_n = gensym("#N");
    vyr_symbol* hash_x = gensym("#X");
    vyr_object* saved_x = hash_x->s_thing;
    std::vector<vyr_object*> made; // objects this evaluation made and nobody holds
    for (const message& whole : messages) {
        if (whole.empty()) continue;
        vyr_symbol* first = sym_at(whole, 0);
        if (!first) {
            error("binbuf_eval: a message must start with the name of its receiver");
            continue;
        }
        if (first == hash_n) {
            bool fresh = false;
            if (vyr_object* x = create_from_line(whole, patcher, &fresh)) {
                hash_x->s_thing = x;
                // Only objects without a patcher are noted for freeing.
                if (fresh && !box_patcher(x)) made.push_back(x);
            }
            continue;
        }
        vyr_object* receiver = first->s_thing;
        if (!receiver || !object_is_live(receiver)) {
            error("binbuf_eval: no object named %s", first->s_name);
            continue;
        }
        // Commas split one line into several messages to the same receiver; after the first,
        // the receiver may have gone.
        auto begin = whole.begin() + 1;
        // "r 1 , 2" sends "1" and then "2" to r. Empty parts, as in a line holding only the
        // receiver, send nothing.
        for (bool first_part = true;; first_part = false) {
            auto end = std::find_if(begin, whole.end(),
                                    [](const vyr_atom& a) { return a.a_type == VYR_A_COMMA; });
            if (end != begin && (first_part || object_is_live(receiver)))
                send_message(receiver, std::span<const vyr_atom>(&*begin, size_t(end - begin)));
            if (end == whole.end()) break;
            begin = end + 1;
        }
    }
    hash_x->s_thing = saved_x;
    // Checked again because later lines may have freed an object or put it in a patcher.
    for (vyr_object* x : made)
        if (object_is_live(x) && !box_patcher(x)) object_free(x);
}

} // namespace vyr::files
