// Classes: creation, method tables in the order methods were added, registration by namespace.
#include "core/host_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace vyr {

namespace {

// The record of a method object: the entry of a class's "methods" table.
struct MethodObject {
    // Stays the first member: an object's address is read as a vyr_object to reach its class, as
    // object_run_command does.
    vyr_object ob;
    vyr_symbol* name;
};

} // namespace

// The result points into the class's own methods map, so adding the same name again changes what
// an earlier result shows.
const MethodEntry* find_method(vyr_class* c, vyr_symbol* name) {
    if (!c || !name) return nullptr;
    MethodEntry* const* m = c->method_index.find(containers::key_of(name));
    return m ? *m : nullptr;
}

std::vector<vyr_symbol*> class_method_names(vyr_class* c) {
    return c ? c->method_order : std::vector<vyr_symbol*>{};
}

// -1 stands for a null class, a null name or a method the class lacks.
int class_method_form(vyr_class* c, vyr_symbol* name) {
    const MethodEntry* m = find_method(c, name);
    return m ? m->form : -1;
}

std::vector<RegisteredClass> registered_classes() {
    std::vector<RegisteredClass> out;
    for (auto& [key, c] : Registry::get().registered)
        out.push_back({c, c->name, key.first == common().s_box, c->module});
    // Sorts by name, and for equal names puts a box ahead of the others, since true > false;
    // class_findbyname prefers boxes in the same way.
    std::sort(out.begin(), out.end(), [](const RegisteredClass& a, const RegisteredClass& b) {
        const int order = std::strcmp(a.name->s_name, b.name->s_name);
        return order != 0 ? order < 0 : a.box > b.box;
    });
    return out;
}

std::vector<vyr_symbol*> class_command_names(vyr_class* c) {
    std::vector<vyr_symbol*> out;
    if (c)
        for (const Command& cmd : c->commands)
            out.push_back(cmd.name);
    return out;
}

// Takes the class from the object's head, so x must start with a vyr_object. A command stored with
// a null handler is passed over and ends in the same error as an unknown name.
Result<long> object_run_command(void* x, vyr_symbol* cmd) {
    if (!x) return fail("no object");
    vyr_class* c = static_cast<vyr_object*>(x)->o_class;
    for (const Command& command : c->commands)
        if (command.name == cmd && command.handler)
            return method_cast<long (*)(void*)>(command.handler)(x);
    return fail(std::string(c->name->s_name) + " has no command " + (cmd ? cmd->s_name : "\"\""));
}

// Keys are compared by address, not by content. The class keeps ownership of the extension it
// returns.
Extension* class_extension(vyr_class* c, const void* key) {
    if (!c) return nullptr;
    for (auto& [k, ext] : c->extensions)
        if (k == key) return ext.get();
    return nullptr;
}

void class_set_extension(vyr_class* c, const void* key, std::unique_ptr<Extension> ext) {
    if (!c) return;
    for (auto& [k, e] : c->extensions)
        if (k == key) {
            // Destroys the extension held under this key before, so pointers to it from
            // class_extension end here.
            e = std::move(ext);
            return;
        }
    c->extensions.emplace_back(key, std::move(ext));
}

// Created on first use and then shared by all classes. It goes through class_new but is not
// registered here.
vyr_class* method_object_class() {
    static vyr_class* c = [] {
        vyr_class* m = class_new("method", nullptr, nullptr, sizeof(MethodObject), nullptr, 0);
        return m;
    }();
    return c;
}

} // namespace vyr

using vyr::Registry;

extern "C" {

// The registry owns the class; the caller gets a plain pointer. Names are not checked for
// duplicates, and class_findbyname finds the class only after class_register.
VYR_EXPORT vyr_class* class_new(const char* name, vyr_method newfn, vyr_method freefn, long size,
                                vyr_method /*menufn*/, short type, ...) {
    if (!name || !*name) return nullptr;
    auto c = std::make_unique<vyr_class>();
    c->name = gensym(name);
    c->newfn = newfn;
    c->freefn = freefn;
    // An object needs room for at least its vyr_object head, so a size of 0, say, is raised to
    // sizeof(vyr_object).
    c->size =
        size < static_cast<long>(sizeof(vyr_object)) ? static_cast<long>(sizeof(vyr_object)) : size;
    // The constructor's form is its first argument type; the rest of the list is not used,
    // and not read either (va_start after a short parameter is undefined).
    c->ctor_form = type;
    vyr_class* result = c.get();
    Registry& r = Registry::get();
    std::lock_guard lock(r.classes_mutex);
    r.classes.push_back(std::move(c));
    return result;
}

VYR_EXPORT vyr_err class_addmethod(vyr_class* c, vyr_method m, const char* name, ...) {
    if (!c || !m || !name) return VYR_ERR_INVALID_PTR;
    va_list ap;
    va_start(ap, name);
    // If this first form is already the terminator, nothing may be read after it. For a list of
    // one form and 0, the loop reads the 0 and stops.
    int form = va_arg(ap, int);
    // Forms after the first are not used; read up to the terminating 0.
    if (form != VYR_A_NOTHING)
        for (int i = 0; i < 16 && va_arg(ap, int) != VYR_A_NOTHING; ++i) {
        }
    va_end(ap);
    vyr_symbol* s = gensym(name);
    // Adding a name again replaces its function and form in place; its position in method_order
    // and its method object stay as they were.
    auto [it, inserted] = c->methods.try_emplace(s);
    it->second.fn = m;
    it->second.form = form;
    if (inserted) {
        // The index holds the address of the map's entry, so entries must not move while the class
        // lives.
        c->method_index.insert_or_assign(vyr::containers::key_of(s), &it->second);
        c->method_order.push_back(s);
        // The class of method objects gets none for its own methods.
        if (c != vyr::method_object_class()) {
            auto* mo = static_cast<vyr::MethodObject*>(object_alloc(vyr::method_object_class()));
            if (mo) mo->name = s;
            it->second.method_object = &mo->ob;
        }
        // The table exists only once class_extra_lookup has built it; until then method_order is
        // enough, as the table is filled from it.
        if (c->methods_table && it->second.method_object)
            hashtab_store(c->methods_table, s, it->second.method_object);
    }
    return VYR_ERR_NONE;
}

// Registering the same class again under one namespace succeeds and updates its module; a
// different class with a taken name is refused and the first one stays.
VYR_EXPORT vyr_err class_register(vyr_symbol* name_space, vyr_class* c) {
    if (!c) return VYR_ERR_INVALID_PTR;
    Registry& r = Registry::get();
    vyr_symbol* ns = name_space ? name_space : vyr::common().s_nobox;
    std::lock_guard lock(r.classes_mutex);
    auto [it, inserted] = r.registered.try_emplace({ns, c->name}, c);
    if (!inserted && it->second != c) return VYR_ERR_GENERIC;
    c->name_space = ns;
    c->module = r.loading_module;
    return VYR_ERR_NONE;
}

VYR_EXPORT void class_addflags(vyr_class* c, long flags) {
    if (c) c->flags |= flags;
}

VYR_EXPORT vyr_symbol* class_nameget(vyr_class* c) {
    return c ? c->name : nullptr;
}

VYR_EXPORT vyr_class* class_findbyname(vyr_symbol* name_space, vyr_symbol* classname) {
    Registry& r = Registry::get();
    // Locks for one lookup at a time, so the mutex is free again between the box and nobox
    // searches.
    auto find = [&](vyr_symbol* ns) -> vyr_class* {
        std::lock_guard lock(r.classes_mutex);
        auto it = r.registered.find({ns, classname});
        return it == r.registered.end() ? nullptr : it->second;
    };
    // A namespace given by name is final: a miss there does not fall back to the other two.
    if (name_space && name_space != vyr::common().s_empty) return find(name_space);
    // No namespace: boxes first, then the other classes.
    if (vyr_class* c = find(vyr::common().s_box)) return c;
    return find(vyr::common().s_nobox);
}

// Builds the table on the first request and hands out that same table afterwards; class_addmethod
// keeps it up to date.
VYR_EXPORT void* class_extra_lookup(vyr_class* c, vyr_symbol* name) {
    if (!c || name != gensym("methods")) return nullptr;
    std::lock_guard lock(Registry::get().classes_mutex);
    if (!c->methods_table) {
        c->methods_table = hashtab_new(0);
        for (vyr_symbol* s : c->method_order) {
            vyr_object* mo = c->methods[s].method_object;
            if (mo) hashtab_store(c->methods_table, s, mo);
        }
    }
    return c->methods_table;
}

VYR_EXPORT vyr_err class_addcommand(vyr_class* c, vyr_method handler, vyr_method enabler, long arg,
                                    const char* name) {
    if (!c || !name) return VYR_ERR_INVALID_PTR;
    vyr_symbol* s = gensym(name);
    for (auto& cmd : c->commands)
        if (cmd.name == s) {
            // Overwrites in place, so the command keeps its position in class_command_names.
            cmd = {s, handler, enabler, arg};
            return VYR_ERR_NONE;
        }
    c->commands.push_back({s, handler, enabler, arg});
    return VYR_ERR_NONE;
}

} // extern "C"
