// Notifications: listeners attached to a source hear every object_notify of it, in the order
// they attached. Delivery works on a snapshot and re-checks each listener before calling it,
// so listeners may detach themselves or others, or free objects, while being notified.
#include "core/host_state.h"

#include <algorithm>

namespace vyr {

namespace {

// Each attachment is stored twice, as the listener in its source's listeners and the source in the
// listener's sources; attaching, detaching and notify_forget keep both sides in step.
// object_notify copies the listeners with their serials, then reaches each one's "notify" method
// through call_notify. still_live asks the registry without reading the record, and the serial
// tells an object from a later one made at the same address. object_free calls notify_freeing
// before the destructor and notify_forget after it.
bool still_live(const void* x, uint64_t serial) {
    Registry& r = Registry::get();
    std::lock_guard lock(r.live_mutex);
    auto it = r.live.find(x);
    return it != r.live.end() && it->second.serial == serial;
}

void erase_one(std::vector<vyr_object*>& v, vyr_object* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}

} // namespace

vyr_err call_notify(vyr_object* listener, vyr_symbol* sendername, vyr_symbol* msg, void* sender,
                    void* data) {
    const MethodEntry* m = find_method(listener->o_class, common().s_notify);
    // A listener whose class has no "notify" method is passed over as a success.
    if (!m || !m->fn) return VYR_ERR_NONE;
    using notify_t = vyr_err (*)(void*, vyr_symbol*, vyr_symbol*, void*, void*);
    return vyr::method_cast<notify_t>(m->fn)(listener, sendername, msg, sender, data);
}

void notify_freeing(vyr_object* x) {
    object_notify(x, common().s_free, nullptr);
}

void notify_forget(vyr_object* x) {
    vyr_object_state* st = x->o_state;
    // Attaching refuses duplicates, so x is in each of these lists at most once and one erase
    // removes it. Without these loops the other objects would keep a pointer to a freed record.
    for (vyr_object* l : st->listeners)
        if (l->o_state) erase_one(l->o_state->sources, x);
    for (vyr_object* s : st->sources)
        if (s->o_state) erase_one(s->o_state->listeners, x);
    st->listeners.clear();
    st->sources.clear();
}

} // namespace vyr

extern "C" {

VYR_EXPORT vyr_err object_attach_byptr_register(void* listener, void* source,
                                                vyr_symbol* /*name_space*/) {
    auto* l = static_cast<vyr_object*>(listener);
    auto* s = static_cast<vyr_object*>(source);
    if (!l || !s || !l->o_state || !s->o_state) return VYR_ERR_INVALID_PTR;
    auto& listeners = s->o_state->listeners;
    // Attaching the same pair twice succeeds but adds nothing, so one detach undoes it.
    if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) return VYR_ERR_NONE;
    listeners.push_back(l);
    l->o_state->sources.push_back(s);
    return VYR_ERR_NONE;
}

VYR_EXPORT vyr_err object_detach_byptr(void* listener, void* source) {
    auto* l = static_cast<vyr_object*>(listener);
    auto* s = static_cast<vyr_object*>(source);
    if (!l || !s || !l->o_state || !s->o_state) return VYR_ERR_INVALID_PTR;
    // Detaching a pair that is not attached changes nothing and still returns VYR_ERR_NONE.
    vyr::erase_one(s->o_state->listeners, l);
    vyr::erase_one(l->o_state->sources, s);
    return VYR_ERR_NONE;
}

VYR_EXPORT long object_listener_count(void* source) {
    auto* s = static_cast<vyr_object*>(source);
    if (!s || !s->o_state) return 0;
    return static_cast<long>(s->o_state->listeners.size());
}

VYR_EXPORT char object_is_attached(void* listener, void* source) {
    auto* l = static_cast<vyr_object*>(listener);
    auto* s = static_cast<vyr_object*>(source);
    if (!l || !s || !s->o_state) return 0;
    const auto& listeners = s->o_state->listeners;
    return std::find(listeners.begin(), listeners.end(), l) != listeners.end() ? 1 : 0;
}

VYR_EXPORT vyr_err object_notify(void* source, vyr_symbol* msg, void* data) {
    auto* s = static_cast<vyr_object*>(source);
    if (!s || !s->o_state) return VYR_ERR_INVALID_PTR;
    const auto& attached = s->o_state->listeners;
    if (attached.empty()) return VYR_ERR_NONE;
    // Read before the first call, because a listener may free the source.
    const uint64_t source_serial = s->o_state->serial;
    // A list notifies for every event it changes: the snapshot of its few listeners stays on
    // the stack.
    using entry = std::pair<vyr_object*, uint64_t>;
    constexpr size_t on_stack = 8;
    entry small[on_stack];
    std::vector<entry> large;
    entry* snapshot = small;
    const size_t count = attached.size();
    // Eight listeners fit in small; a ninth moves the whole snapshot to large, which must outlive
    // the loop below.
    if (count > on_stack) {
        large.resize(count);
        snapshot = large.data();
    }
    for (size_t i = 0; i < count; ++i)
        snapshot[i] = {attached[i], attached[i]->o_state->serial};
    vyr_symbol* sendername = object_classname(s);
    for (size_t i = 0; i < count; ++i) {
        auto [l, serial] = snapshot[i];
        // Only a listener's call can free or detach anything: the first needs no checks.
        if (i > 0) {
            // The source is checked first because its state is read just below; once it is gone,
            // nobody is left to notify for.
            if (!vyr::still_live(s, source_serial)) break;
            if (!vyr::still_live(l, serial)) continue;
            auto& now = s->o_state->listeners;
            // With A, B and C attached, if A detaches B, B is live but no longer listed, so it is
            // skipped and C is still called. One attached during delivery is not in the snapshot
            // and waits for the next notify.
            if (std::find(now.begin(), now.end(), l) == now.end()) continue;
        }
        // The result is dropped, so one listener's error does not stop the rest.
        vyr::call_notify(l, sendername, msg, s, data);
    }
    return VYR_ERR_NONE;
}

} // extern "C"
