// Global names: objects bound under a name, and the objects that reference a name. Binding
// tells every referrer ("globalsymbol_binding"), so that an object can ask for a name before
// its owner exists.
#include "core/host_state.h"

#include <algorithm>

namespace vyr {

vyr_err call_notify(vyr_object* listener, vyr_symbol* sendername, vyr_symbol* msg, void* sender,
                    void* data);

namespace {

// Keeps the reverse index from object to names, each name once, so that globalnames_forget need
// not search the whole table.
void index_add(HostState& h, vyr_object* x, vyr_symbol* s) {
    auto& names = h.names_of[x];
    if (std::find(names.begin(), names.end(), s) == names.end()) names.push_back(s);
}

// Call this after changing the table entry: the name stays indexed for x while x is still bound to
// it or refers to it. An entry with neither owner nor referrers left is erased, which invalidates
// iterators and references to it held by the caller.
void index_drop_if_unused(HostState& h, vyr_object* x, vyr_symbol* s) {
    auto it = h.global_names.find(s);
    if (it != h.global_names.end()) {
        const GlobalName& g = it->second;
        bool bound = g.bound == x;
        bool refers = std::any_of(g.referrers.begin(), g.referrers.end(),
                                  [x](const auto& r) { return r.first == x; });
        if (bound || refers) return;
        if (!g.bound && g.referrers.empty()) h.global_names.erase(it);
    }
    auto n = h.names_of.find(x);
    if (n == h.names_of.end()) return;
    auto& names = n->second;
    names.erase(std::remove(names.begin(), names.end(), s), names.end());
    if (names.empty()) h.names_of.erase(n);
}

} // namespace

void globalnames_forget(vyr_object* x) {
    HostState& h = host_state();
    auto n = h.names_of.find(x);
    if (n == h.names_of.end()) return;
    // A copy, because index_drop_if_unused removes names from the indexed vector, and finally the
    // vector itself, during the loop.
    std::vector<vyr_symbol*> names = n->second;
    for (vyr_symbol* s : names) {
        auto it = h.global_names.find(s);
        if (it == h.global_names.end()) continue;
        GlobalName& g = it->second;
        // A bound object that goes away leaves its name free, not dangling.
        if (g.bound == x) {
            g.bound = nullptr;
            // The symbol is cleared only if it still points to x, so that a value set by someone
            // else survives.
            if (s->s_thing == x) s->s_thing = nullptr;
        }
        g.referrers.erase(std::remove_if(g.referrers.begin(), g.referrers.end(),
                                         [x](const auto& r) { return r.first == x; }),
                          g.referrers.end());
        index_drop_if_unused(h, x, s);
    }
    h.names_of.erase(x);
}

// At the end of a host, objects still bound under a name belong to no one else: free them.
void globalnames_release(HostState& h) {
    // Freeing an object can run code that binds others, so the table is gathered afresh each
    // round; the limit of eight keeps objects that go on binding from holding up the end of the
    // host.
    for (int round = 0; round < 8 && !h.global_names.empty(); ++round) {
        std::vector<vyr_object*> bound;
        for (auto& [s, g] : h.global_names)
            if (g.bound) bound.push_back(g.bound);
        if (bound.empty()) break;
        // The list is collected first because freeing changes the table. An object bound under two
        // names appears twice in it, and the liveness check skips the second.
        for (vyr_object* x : bound)
            if (object_is_live(x)) object_free(x);
    }
    for (auto& [s, g] : h.global_names)
        if (g.bound && s->s_thing == g.bound) s->s_thing = nullptr;
    h.global_names.clear();
    h.names_of.clear();
}

} // namespace vyr

using vyr::GlobalName;
using vyr::HostState;

extern "C" {

VYR_EXPORT vyr_err globalsymbol_bind(void* x, const char* name, long /*flags*/) {
    auto* ob = static_cast<vyr_object*>(x);
    if (!ob || !name) return VYR_ERR_INVALID_PTR;
    HostState& h = vyr::host_state();
    vyr_symbol* s = gensym(name);
    GlobalName& g = h.global_names[s];
    // A name has one owner at a time; binding the same object again is allowed and tells the
    // referrers again.
    if (g.bound && g.bound != ob) return VYR_ERR_GENERIC;
    // What the binding needs is had first: without memory the name stays unbound.
    vyr::index_add(h, ob, s);
    // Referrers may dereference, free objects or bind again while they hear of it.
    std::vector<std::pair<vyr_object*, uint64_t>> referrers;
    // Room is reserved before the binding is made, so filling the list afterwards cannot run out
    // of memory halfway.
    referrers.reserve(g.referrers.size());
    g.bound = ob;
    s->s_thing = ob;
    for (auto& [r, count] : g.referrers)
        if (r != ob) referrers.emplace_back(r, vyr::object_serial(r));
    vyr_symbol* msg = vyr::common().s_globalsymbol_binding;
    for (auto [r, serial] : referrers) {
        // The serial tells a referrer from a new object that took over its address after it was
        // freed during an earlier notification.
        if (!vyr::object_is_live(r) || vyr::object_serial(r) != serial) continue;
        // The entry is looked up again each time, since a listener may have erased it and left g
        // dangling. If the name is no longer bound to ob, the remaining referrers are not told.
        auto it = h.global_names.find(s);
        if (it == h.global_names.end() || it->second.bound != ob) break;
        bool still = std::any_of(it->second.referrers.begin(), it->second.referrers.end(),
                                 [r = r](const auto& e) { return e.first == r; });
        if (still) vyr::call_notify(r, s, msg, ob, ob);
    }
    return VYR_ERR_NONE;
}

VYR_EXPORT void globalsymbol_unbind(void* x, const char* name, long /*flags*/) {
    auto* ob = static_cast<vyr_object*>(x);
    if (!ob || !name) return;
    HostState& h = vyr::host_state();
    vyr_symbol* s = gensym(name);
    auto it = h.global_names.find(s);
    // Only the current owner can release the name; for another object this does nothing. Referrers
    // keep their entries and hear of the next binding.
    if (it == h.global_names.end() || it->second.bound != ob) return;
    it->second.bound = nullptr;
    if (s->s_thing == ob) s->s_thing = nullptr;
    vyr::index_drop_if_unused(h, ob, s);
}

VYR_EXPORT void* globalsymbol_reference(void* x, const char* name, const char* classname) {
    auto* ob = static_cast<vyr_object*>(x);
    if (!ob || !name) return nullptr;
    HostState& h = vyr::host_state();
    vyr_symbol* s = gensym(name);
    GlobalName& g = h.global_names[s];
    auto r = std::find_if(g.referrers.begin(), g.referrers.end(),
                          [ob](const auto& e) { return e.first == ob; });
    // References are counted per object: two calls for one name need two dereferences before the
    // referrer is dropped.
    if (r == g.referrers.end())
        g.referrers.emplace_back(ob, 1);
    else
        ++r->second;
    vyr::index_add(h, ob, s);
    // The reference is recorded either way, so null means that the name is unbound or its owner is
    // of another class, not that the call failed.
    if (g.bound && (!classname || object_classname(g.bound) == gensym(classname))) return g.bound;
    return nullptr;
}

VYR_EXPORT void globalsymbol_dereference(void* x, const char* name, const char* /*classname*/) {
    auto* ob = static_cast<vyr_object*>(x);
    if (!ob || !name) return;
    HostState& h = vyr::host_state();
    vyr_symbol* s = gensym(name);
    auto it = h.global_names.find(s);
    if (it == h.global_names.end()) return;
    auto& refs = it->second.referrers;
    auto r = std::find_if(refs.begin(), refs.end(), [ob](const auto& e) { return e.first == ob; });
    if (r == refs.end()) return;
    // The referrer goes with its last reference, and only then can the index let go of the name,
    // unless the object is also bound to it.
    if (--r->second <= 0) refs.erase(r);
    vyr::index_drop_if_unused(h, ob, s);
}

} // extern "C"
