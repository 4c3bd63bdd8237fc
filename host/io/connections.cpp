// Connections from an outlet to an inlet of another object, and their removal when either end
// goes away.
#include "core/host_state.h"
#include "io/io.h"

#include <algorithm>

namespace vyr {

Result<void> patcher_connect(vyr_object* from, long outlet, vyr_object* to, long inlet) {
    if (!from || !to) return fail("no such box");
    auto* o = static_cast<Outlet*>(object_outlet(from, outlet));
    if (!o)
        return fail(std::string(object_classname(from)->s_name) + " has no outlet " +
                    std::to_string(outlet));
    if (inlet < 0 || inlet >= object_inlet_count(to))
        return fail(std::string(object_classname(to)->s_name) + " has no inlet " +
                    std::to_string(inlet));
    for (const Connection& c : o->connections)
        if (c.to == to && c.inlet == inlet) return {};
    // Both sides' room first: a connection one side does not know of would outlive its box.
    auto& incoming = to->o_state->incoming;
    if (incoming.size() == incoming.capacity())
        incoming.reserve(std::max<size_t>(4, 2 * incoming.capacity()));
    o->connections.push_back({to, inlet});
    incoming.push_back(o);
    return {};
}

void patcher_disconnect(vyr_object* from, long outlet, vyr_object* to, long inlet) {
    auto* o = static_cast<Outlet*>(object_outlet(from, outlet));
    if (!o || !to || !to->o_state) return;
    auto& cs = o->connections;
    cs.erase(std::remove_if(cs.begin(), cs.end(),
                            [&](const Connection& c) { return c.to == to && c.inlet == inlet; }),
             cs.end());
    bool more = std::any_of(cs.begin(), cs.end(), [&](const Connection& c) { return c.to == to; });
    if (!more) {
        auto& in = to->o_state->incoming;
        in.erase(std::remove(in.begin(), in.end(), o), in.end());
    }
}

// Removes every connection from and to x, and its inlets and outlets.
void io_forget(vyr_object* x) {
    vyr_object_state* st = x->o_state;
    for (Outlet* o : st->incoming) {
        auto& cs = o->connections;
        cs.erase(
            std::remove_if(cs.begin(), cs.end(), [x](const Connection& c) { return c.to == x; }),
            cs.end());
    }
    st->incoming.clear();
    for (auto& o : st->outlets)
        for (const Connection& c : o->connections) {
            if (!c.to->o_state) continue;
            auto& in = c.to->o_state->incoming;
            in.erase(std::remove(in.begin(), in.end(), o.get()), in.end());
        }
    st->outlets.clear();
    st->inlets.clear();
    host_state().traced.erase(x);
}

} // namespace vyr
