// Clocks: routines run later on the host's virtual clock, in due order (equal times in the
// order they were set). A clock is an object; object_free unsets it first.
#include "sched/sched.h"

#include <algorithm>
#include <new>

namespace vyr {

namespace {

void unset(vyr_clock* c) {
    if (c->set && c->host) c->host->clocks.remove(c);
    c->set = false;
}

void forget_owner(vyr_clock* c) {
    if (!c->host || !c->owner) return;
    auto it = c->host->clocks_by_owner.find(c->owner);
    if (it == c->host->clocks_by_owner.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
    if (v.empty()) c->host->clocks_by_owner.erase(it);
}

void clock_free(vyr_clock* c) {
    unset(c);
    forget_owner(c);
    if (c->host) c->host->all_clocks.erase(c);
    c->host = nullptr;
}

vyr_class* clock_class() {
    static vyr_class* c =
        class_new("clock", nullptr, vyr::as_method(clock_free), sizeof(vyr_clock), nullptr, 0);
    return c;
}

} // namespace

// An object that goes away takes its pending clocks with it: they are unset and never call it.
void sched_forget_clocks(vyr_object* x) {
    HostState& h = host_state();
    auto it = h.clocks_by_owner.find(x);
    if (it == h.clocks_by_owner.end()) return;
    std::vector<vyr_clock*> clocks = std::move(it->second);
    h.clocks_by_owner.erase(it);
    for (vyr_clock* c : clocks) {
        unset(c);
        c->owner = nullptr;
    }
}

void sched_release_clocks(HostState& h) {
    for (vyr_clock* c : h.all_clocks) {
        c->set = false;
        c->host = nullptr;
    }
    h.clocks.clear();
    h.all_clocks.clear();
    h.clocks_by_owner.clear();
}

void HostState::fire_clock(vyr_clock* c) {
    clocks.remove(c);
    c->set = false;
    // A clock that the scheduler thread fires late does not take time back.
    if (c->due > now) now = c->due;
    if (c->fn && c->owner) vyr::method_cast<void (*)(void*)>(c->fn)(c->owner);
}

} // namespace vyr

extern "C" {

VYR_EXPORT vyr_clock* clock_new(void* owner, vyr_method fn) {
    auto* c = static_cast<vyr_clock*>(object_alloc(vyr::clock_class()));
    if (!c) return nullptr;
    vyr::HostState& h = vyr::host_state();
    c->owner = owner;
    c->fn = fn;
    c->host = &h;
    try {
        h.all_clocks.insert(c);
        if (owner) h.clocks_by_owner[owner].push_back(c);
    } catch (const std::bad_alloc&) {
        object_free(c); // its free takes it out of what it got into
        return nullptr;
    }
    return c;
}

VYR_EXPORT void clock_fdelay(vyr_clock* c, double ms) {
    if (!c || !c->host || !c->owner) return;
    vyr::unset(c);
    if (!(ms > 0)) ms = 0; // negative and NaN delays mean "now"
    c->due = c->host->now + ms;
    c->order = ++c->host->clock_order;
    c->set = true;
    c->host->clocks.push(c);
    if (c->host->realtime) c->host->clock_was_set();
}

VYR_EXPORT void clock_delay(vyr_clock* c, vyr_long ms) {
    clock_fdelay(c, static_cast<double>(ms));
}

VYR_EXPORT void clock_unset(vyr_clock* c) {
    if (c) vyr::unset(c);
}

VYR_EXPORT double gettime_forobject(void* /*x*/) {
    return vyr::host_state().now;
}

} // extern "C"
