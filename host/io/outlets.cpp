// Outlets: each new outlet goes to the left of the existing ones. Sending goes depth-first to
// every connected inlet in the order the connections were made; a traced owner's messages are
// reported as they leave, before delivery.
#include "core/host_state.h"
#include "io/io.h"

#include <algorithm>

namespace vyr {

namespace {

// Deeper chains than this are cut, not followed until the stack runs out.
constexpr int max_delivery_depth = 1000;
// Deliveries one message from outside may set off: a loop that fans out (two boxes connected
// to each other and to themselves) stays shallow while its work doubles at every level.
constexpr long max_deliveries = 1000000;

long outlet_index(const Outlet* o) {
    vyr_object_state* st = state_of(o->owner);
    if (!st) return -1;
    for (size_t i = 0; i < st->outlets.size(); ++i)
        if (st->outlets[i].get() == o) return static_cast<long>(i);
    return -1;
}

void deliver_to_inlet(vyr_object* to, long inlet, vyr_symbol* s, long argc, const vyr_atom* argv) {
    if (inlet == 0) {
        if (!dispatch_typed(to, s, argc, argv)) report_not_understood(to, s);
        return;
    }
    vyr_common_symbols& k = common();
    Inlet* in = find_inlet(to, inlet);
    if (!in) return;
    bool number = (s == k.s_int || s == k.s_float || s == k.s_list) && argc > 0 &&
                  (argv[0].a_type == VYR_A_LONG || argv[0].a_type == VYR_A_FLOAT);
    if (!number) {
        object_error(to, "inlet %ld: expects a number, not \"%s\"", inlet, s->s_name);
        return;
    }
    vyr_atom n;
    atom_setlong(&n, atom_getlong(&argv[0]));
    if (!dispatch_typed(to, in->selector, 1, &n)) report_not_understood(to, in->selector);
}

} // namespace

namespace {

// True when sending through o does nothing: nothing connected and no trace hook anywhere.
// Checked before a message is even put together, since most of a sequencer's eight outlets
// are like that at every event.
bool outlet_idle(const Outlet* o) {
    return !o || (o->connections.empty() && !any_trace_hook.load(std::memory_order_relaxed));
}

// Posts the error that ends what one message from outside set off, naming the box.
void report(vyr_object* owner, vyr_symbol* s, const char* why, const char* what) {
    vyr_symbol* name = box_name(owner);
    object_error(owner, "%s at box %s: \"%s\" dropped%s", why, name ? name->s_name : "(unnamed)",
                 s->s_name, what);
}

void deliver_nested(HostState& h, Outlet* o, vyr_symbol* s, long argc, const vyr_atom* argv);

// Kept out of outlet_send, so that an outlet with nothing connected (most of a sequencer's
// eight, at every event) costs no frame for the snapshot.
[[gnu::noinline]] void deliver(HostState& h, Outlet* o, vyr_symbol* s, long argc,
                               const vyr_atom* argv) {
    if (h.delivery_depth > 0) return deliver_nested(h, o, s, argc, argv);
    // The outermost send: what a message from outside sets off starts here, and one error at
    // most tells where it was cut (a cut for depth only when the budget did not stop it all).
    h.deliveries = 0;
    h.delivery_stopped = false;
    h.depth_cut = {};
    deliver_nested(h, o, s, argc, argv);
    const HostState::cut c = h.depth_cut;
    if (c.owner && !h.delivery_stopped && object_is_live(c.owner) &&
        object_serial(c.owner) == c.serial)
        report(c.owner, c.selector, "message depth over 1000", "");
}

void deliver_nested(HostState& h, Outlet* o, vyr_symbol* s, long argc, const vyr_atom* argv) {
    if (h.delivery_stopped) return;
    // Too deep: this message goes no further; the others go on.
    if (h.delivery_depth >= max_delivery_depth) {
        if (!h.depth_cut.owner) h.depth_cut = {o->owner, object_serial(o->owner), s};
        return;
    }
    h.deliveries += long(o->connections.size());
    if (h.deliveries > max_deliveries) {
        h.delivery_stopped = true;
        return report(o->owner, s, "more than 1000000 deliveries from one message",
                      ", delivery stopped");
    }
    constexpr size_t on_stack = 8;
    const size_t count = o->connections.size();
    const size_t natoms = static_cast<size_t>(argc > 0 ? argc : 0);
    if (count == 1 && natoms <= on_stack) {
        // One receiver, as in a playback loop: nothing is delivered after it, so there is no
        // snapshot to take and nothing to check; its atoms are still its own copy.
        const Connection c = o->connections.front();
        vyr_atom atoms[on_stack];
        if (natoms == 1)
            atoms[0] = argv[0]; // the usual number, without a block copy's start-up
        else if (natoms)
            std::copy(argv, argv + natoms, atoms);
        ++h.delivery_depth;
        deliver_to_inlet(c.to, c.inlet, s, static_cast<long>(natoms), natoms ? atoms : nullptr);
        --h.delivery_depth;
        return;
    }
    // A receiver may connect, disconnect or free boxes: deliver along a snapshot, skipping
    // receivers that went away or were disconnected meanwhile. Playback sends through an
    // outlet or two per event, so the snapshot and the atoms stay on the stack when small.
    struct target {
        vyr_object* to;
        long inlet;
        uint64_t serial;
    }; // left uninitialised on the stack: only the entries filled below are read
    target small_targets[on_stack];
    vyr_atom small_atoms[on_stack];
    std::vector<target> large_targets;
    std::vector<vyr_atom> large_atoms;
    target* targets = small_targets;
    vyr_atom* atoms = small_atoms;
    if (count > on_stack) {
        large_targets.resize(count);
        targets = large_targets.data();
    }
    if (natoms > on_stack) {
        large_atoms.resize(natoms);
        atoms = large_atoms.data();
    }
    // The serials serve the checks before the second and later deliveries.
    for (size_t i = 0; i < count; ++i)
        targets[i] = {o->connections[i].to, o->connections[i].inlet,
                      i ? object_serial(o->connections[i].to) : 0};
    if (natoms) std::copy(argv, argv + natoms, atoms);
    const uint64_t owner_serial = count > 1 ? object_serial(o->owner) : 0;
    vyr_object* owner = o->owner;
    ++h.delivery_depth;
    for (size_t i = 0; i < count; ++i) {
        const target& c = targets[i];
        // Only a delivery can free or disconnect anything: the first needs no checks.
        if (i > 0) {
            if (h.delivery_stopped) break;
            if (!object_is_live(owner) || object_serial(owner) != owner_serial) break;
            if (!object_is_live(c.to) || object_serial(c.to) != c.serial) continue;
            bool connected = std::any_of(
                o->connections.begin(), o->connections.end(),
                [&c](const Connection& k) { return k.to == c.to && k.inlet == c.inlet; });
            if (!connected) continue;
        }
        deliver_to_inlet(c.to, c.inlet, s, static_cast<long>(natoms), natoms ? atoms : nullptr);
    }
    --h.delivery_depth;
}

} // namespace

void outlet_send(Outlet* o, vyr_symbol* s, long argc, const vyr_atom* argv) {
    if (outlet_idle(o) || !o->owner || !s) return;
    HostState& h = host_state();
    if (h.trace_hook && h.traced.count(o->owner))
        h.trace_hook(o->owner, outlet_index(o), s,
                     std::span<const vyr_atom>(argv, static_cast<size_t>(argc > 0 ? argc : 0)));
    if (!o->connections.empty()) deliver(h, o, s, argc, argv);
}

long object_outlet_count(void* x) {
    vyr_object_state* st = state_of(x);
    return st ? static_cast<long>(st->outlets.size()) : 0;
}

void* object_outlet(void* x, long index) {
    vyr_object_state* st = state_of(x);
    if (!st || index < 0 || index >= static_cast<long>(st->outlets.size())) return nullptr;
    return st->outlets[static_cast<size_t>(index)].get();
}

} // namespace vyr

using vyr::Outlet;

extern "C" {

VYR_EXPORT void* outlet_new(void* x, const char* /*type*/) {
    auto* ob = static_cast<vyr_object*>(x);
    vyr_object_state* st = vyr::state_of(ob);
    if (!st) return nullptr;
    auto o = std::make_unique<Outlet>();
    o->owner = ob;
    Outlet* result = o.get();
    st->outlets.push_front(std::move(o));
    return result;
}

VYR_EXPORT void* intout(void* x) {
    return outlet_new(x, "int");
}

VYR_EXPORT void* outlet_bang(void* o) {
    if (vyr::outlet_idle(static_cast<Outlet*>(o))) return nullptr;
    vyr::outlet_send(static_cast<Outlet*>(o), vyr::common().s_bang, 0, nullptr);
    return nullptr;
}

VYR_EXPORT void* outlet_int(void* o, vyr_long n) {
    if (vyr::outlet_idle(static_cast<Outlet*>(o))) return nullptr;
    vyr_atom a;
    atom_setlong(&a, n);
    vyr::outlet_send(static_cast<Outlet*>(o), vyr::common().s_int, 1, &a);
    return nullptr;
}

VYR_EXPORT void* outlet_float(void* o, double f) {
    if (vyr::outlet_idle(static_cast<Outlet*>(o))) return nullptr;
    vyr_atom a;
    atom_setfloat(&a, f);
    vyr::outlet_send(static_cast<Outlet*>(o), vyr::common().s_float, 1, &a);
    return nullptr;
}

VYR_EXPORT void* outlet_list(void* o, vyr_symbol* s, short argc, vyr_atom* argv) {
    (void)s;
    vyr::outlet_send(static_cast<Outlet*>(o), vyr::common().s_list, argc, argv);
    return nullptr;
}

VYR_EXPORT void* outlet_anything(void* o, vyr_symbol* s, short argc, vyr_atom* argv) {
    vyr::outlet_send(static_cast<Outlet*>(o), s ? s : vyr::common().s_bang, argc, argv);
    return nullptr;
}

} // extern "C"
