// Objects: zeroed records with a host header, their life, and the data other rooms hang on them.
#include "core/host_state.h"
#include "io/io.h"
#include "patcher/patcher.h"
#include "sched/sched.h"

#include <algorithm>
#include <new>

namespace vyr {

namespace {

void track(const void* x, vyr_object_state* st) {
    Registry& r = Registry::get();
    std::lock_guard lock(r.live_mutex);
    st->serial = ++r.next_serial;
    r.live[x] = {st->serial, Host::bound()};
}

// The constructor running on this thread, and the first object of its class it made: when
// the constructor throws for want of memory, that object is freed (a record is zeroed when it
// is made, so its free function sees what was set and nothing else).
struct making_frame {
    vyr_class* cls;
    vyr_object* made;
    making_frame* outer;
};
thread_local making_frame* making = nullptr;

void untrack(const void* x) {
    Registry& r = Registry::get();
    std::lock_guard lock(r.live_mutex);
    r.live.erase(x);
    r.ended.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

vyr_object_state* state_of(void* x) {
    return x ? static_cast<vyr_object*>(x)->o_state : nullptr;
}

void object_init_header(vyr_object* x, vyr_class* c) {
    x->o_class = c;
    auto st = std::make_unique<vyr_object_state>();
    track(x, st.get());
    x->o_state = st.release();
}

void object_release_header(vyr_object* x) {
    untrack(x);
    std::unique_ptr<vyr_object_state> st(x->o_state);
    x->o_state = nullptr;
}

bool object_is_live(const void* x) {
    if (!x) return false;
    Registry& r = Registry::get();
    std::lock_guard lock(r.live_mutex);
    return r.live.count(x) != 0;
}

uint64_t object_serial(void* x) {
    // Looked up, not read from the record, so that asking about a freed object is safe.
    if (!x) return 0;
    Registry& r = Registry::get();
    std::lock_guard lock(r.live_mutex);
    auto it = r.live.find(x);
    return it == r.live.end() ? 0 : it->second.serial;
}

Extension* object_extension(void* x, const void* key) {
    vyr_object_state* st = state_of(x);
    if (!st) return nullptr;
    for (auto& [k, ext] : st->extensions)
        if (k == key) return ext.get();
    return nullptr;
}

void object_set_extension(void* x, const void* key, std::unique_ptr<Extension> ext) {
    vyr_object_state* st = state_of(x);
    if (!st) return;
    for (auto& [k, e] : st->extensions)
        if (k == key) {
            e = std::move(ext);
            return;
        }
    st->extensions.emplace_back(key, std::move(ext));
}

} // namespace vyr

namespace {
// Calls c's constructor in the form it takes its arguments.
void* construct(vyr_class* c, vyr_symbol* classname, const vyr_atom* first, long argc,
                vyr_atom* argv, bool* refused);
} // namespace

extern "C" {

VYR_EXPORT void* object_alloc(vyr_class* c) {
    if (!c) return nullptr;
    auto* x = static_cast<vyr_object*>(sysmem_newptr(c->size));
    if (!x) return nullptr;
    try {
        vyr::object_init_header(x, c);
    } catch (const std::bad_alloc&) {
        // No object without its state: the caller sees the failure as for its record.
        sysmem_freeptr(x);
        return nullptr;
    }
    if (vyr::making && vyr::making->cls == c && !vyr::making->made) vyr::making->made = x;
    return x;
}

VYR_EXPORT vyr_err object_free(void* p) {
    if (!p) return VYR_ERR_NONE;
    auto* x = static_cast<vyr_object*>(p);
    // Something already freed (or never made by object_alloc) is refused before it is read.
    if (!vyr::object_is_live(x)) return VYR_ERR_INVALID_PTR;
    vyr_object_state* st = x->o_state;
    if (!st) return VYR_ERR_INVALID_PTR;
    // A destructor or a listener may free the object again while it is going; once is enough.
    if (st->freeing) return VYR_ERR_NONE;
    st->freeing = true;
    vyr::notify_freeing(x);
    if (x->o_class && x->o_class->freefn) {
        using freefn_t = void (*)(void*);
        vyr::method_cast<freefn_t>(x->o_class->freefn)(x);
    }
    vyr::notify_forget(x);
    vyr::io_forget(x);
    vyr::patcher_forget(x);
    vyr::sched_forget(x);
    vyr::globalnames_forget(x);
    // Extensions go after the destructor, which may still use them (jbox_free).
    st->extensions.clear();
    vyr::object_release_header(x);
    sysmem_freeptr(x);
    return VYR_ERR_NONE;
}

VYR_EXPORT void freeobject(vyr_object* x) {
    object_free(x);
}

VYR_EXPORT vyr_symbol* object_classname(void* x) {
    if (!x) return nullptr;
    vyr_class* c = static_cast<vyr_object*>(x)->o_class;
    return c ? c->name : nullptr;
}

VYR_EXPORT void* object_new_typed(vyr_symbol* name_space, vyr_symbol* classname, long argc,
                                  vyr_atom* argv) {
    if (!classname) return nullptr;
    vyr_class* c = class_findbyname(name_space, classname);
    if (!c) {
        error("%s: no such class", classname->s_name);
        return nullptr;
    }
    if (!c->newfn) {
        error("%s: cannot be created", classname->s_name);
        return nullptr;
    }
    if (argc < 0 || !argv) argc = 0;
    const vyr_atom* first = argc > 0 ? &argv[0] : nullptr;
    void* x = nullptr;
    bool refused = false; // a class whose constructor no message can call
    vyr::making_frame frame{c, nullptr, vyr::making};
    vyr::making = &frame;
    try {
        x = construct(c, classname, first, argc, argv, &refused);
    } catch (const std::bad_alloc&) {
        vyr::making = frame.outer;
        if (frame.made && vyr::object_is_live(frame.made)) object_free(frame.made);
        error("%s: out of memory: no object made", classname->s_name);
        return nullptr;
    }
    vyr::making = frame.outer;
    if (!x && !refused) error("%s: could not create the object", classname->s_name);
    return x;
}

} // extern "C"

namespace {

void* construct(vyr_class* c, vyr_symbol* classname, const vyr_atom* first, long argc,
                vyr_atom* argv, bool* refused) {
    void* x = nullptr;
    switch (c->ctor_form) {
    case VYR_A_NOTHING:
        x = vyr::method_cast<void* (*)()>(c->newfn)();
        break;
    case VYR_A_LONG:
    case VYR_A_DEFLONG:
        x = vyr::method_cast<void* (*)(vyr_long)>(c->newfn)(first ? atom_getlong(first) : 0);
        break;
    case VYR_A_FLOAT:
    case VYR_A_DEFFLOAT:
        x = vyr::method_cast<void* (*)(double)>(c->newfn)(first ? atom_getfloat(first) : 0.0);
        break;
    case VYR_A_SYM:
    case VYR_A_DEFSYM:
        x = vyr::method_cast<void* (*)(vyr_symbol*)>(c->newfn)(first ? atom_getsym(first)
                                                                     : gensym(""));
        break;
    case VYR_A_GIMME:
        x = vyr::method_cast<void* (*)(vyr_symbol*, long, vyr_atom*)>(c->newfn)(classname, argc,
                                                                                argv);
        break;
    default:
        error("%s: cannot be created by message", classname->s_name);
        *refused = true;
        return nullptr;
    }
    return x;
}

} // namespace
