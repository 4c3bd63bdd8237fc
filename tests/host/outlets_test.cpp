// Messages leave outlets depth-first, to connections in the order they were made; tracing
// sees them before delivery.
#include "recorder.h"

#include <gtest/gtest.h>

using vyr::testing::recorder;

namespace {

recorder* box(vyr::Host& host, const char* name, std::vector<std::string>* log) {
    vyr::testing::recorder_class();
    std::string error;
    auto* x = reinterpret_cast<recorder*>(
        vyr::patcher_create_box(host.top_patcher(), gensym(name), gensym("recorder"), {}, &error));
    EXPECT_NE(x, nullptr) << error;
    if (x) x->log = log;
    return x;
}

// Forwards what it gets at its left inlet out of its outlet, logging under its name.
struct relay {
    vyr_object ob;
    std::vector<std::string>* log;
    const char* name;
    void* outlet;
};

vyr_class* relay_class();

void* relay_new(vyr_symbol*, long, vyr_atom*) {
    auto* r = static_cast<relay*>(object_alloc(relay_class()));
    r->outlet = outlet_new(r, nullptr);
    return r;
}

void relay_int(relay* r, vyr_long n) {
    r->log->push_back(std::string(r->name) + " " + std::to_string(n));
    outlet_int(r->outlet, n + 1);
}

vyr_class* relay_class() {
    static vyr_class* c = [] {
        vyr_class* k = class_new("relay", vyr::as_method(relay_new), nullptr, sizeof(relay),
                                 nullptr, VYR_A_GIMME, 0);
        class_addmethod(k, vyr::as_method(relay_int), "int", VYR_A_LONG, 0);
        class_register(vyr::common().s_box, k);
        return k;
    }();
    return c;
}

relay* make_relay(vyr::Host& host, const char* name, std::vector<std::string>* log) {
    relay_class();
    auto* r = reinterpret_cast<relay*>(
        vyr::patcher_create_box(host.top_patcher(), gensym(name), gensym("relay"), {}, nullptr));
    r->log = log;
    r->name = name;
    return r;
}

} // namespace

TEST(Outlets, DeliveryIsDepthFirstInConnectionOrderAndTracedBeforeDelivery) {
    vyr::Host host;
    std::vector<std::string> log;
    host.set_trace_hook(
        [&](vyr_object* src, long outlet, vyr_symbol* s, std::span<const vyr_atom> atoms) {
            log.push_back(std::string("trace ") + vyr::box_name(src)->s_name + " " +
                          std::to_string(outlet) + " " + s->s_name + " " + vyr::atoms_text(atoms));
        });
    relay* a = make_relay(host, "a", &log);
    relay* b = make_relay(host, "b", &log);
    relay* c = make_relay(host, "c", &log);
    relay* d = make_relay(host, "d", &log);
    host.set_traced(&a->ob, true);
    EXPECT_EQ(vyr::patcher_connect(&a->ob, 0, &b->ob, 0), "");
    EXPECT_EQ(vyr::patcher_connect(&a->ob, 0, &d->ob, 0), "");
    EXPECT_EQ(vyr::patcher_connect(&b->ob, 0, &c->ob, 0), "");
    vyr::send_message(&a->ob, vyr::parse_atoms("1"));
    EXPECT_EQ(log, (std::vector<std::string>{"a 1", "trace a 0 int 2", "b 2", "c 3", "d 2"}));
}

TEST(Outlets, NewOutletsGoLeftAndIntegerInletsDeliverInN) {
    vyr::Host host;
    std::vector<std::string> log;
    recorder* x = box(host, "x", &log);
    recorder* y = box(host, "y", &log);
    void* right = x->outlet;
    void* left = outlet_new(x, nullptr);
    EXPECT_EQ(vyr::object_outlet(x, 0), left);
    EXPECT_EQ(vyr::object_outlet(x, 1), right);
    EXPECT_EQ(vyr::patcher_connect(&x->ob, 1, &y->ob, 1), "");
    outlet_float(right, 4.75);
    outlet_int(left, 3); // not connected
    EXPECT_EQ(log, std::vector<std::string>{"in1 4"});
    EXPECT_EQ(vyr::patcher_connect(&x->ob, 2, &y->ob, 0), "recorder has no outlet 2");
    EXPECT_EQ(vyr::patcher_connect(&x->ob, 0, &y->ob, 2), "recorder has no inlet 2");
}

TEST(Outlets, AReceiverFreedDuringDeliveryIsSkippedAndItsConnectionsGo) {
    vyr::Host host;
    std::vector<std::string> log;
    relay* a = make_relay(host, "a", &log);
    relay* b = make_relay(host, "b", &log);
    recorder* gone = box(host, "gone", &log);
    vyr::patcher_connect(&a->ob, 0, &b->ob, 0);
    vyr::patcher_connect(&a->ob, 0, &gone->ob, 0);
    // b's output frees "gone" before a's message reaches it.
    host.set_trace_hook([&](vyr_object* src, long, vyr_symbol*, std::span<const vyr_atom>) {
        if (src == &b->ob && vyr::object_is_live(gone)) object_free(gone);
    });
    host.set_traced(&b->ob, true);
    vyr::send_message(&a->ob, vyr::parse_atoms("1"));
    EXPECT_EQ(log, (std::vector<std::string>{"a 1", "b 2"}));
    EXPECT_EQ(vyr::patcher_find_box(host.top_patcher(), gensym("gone")), nullptr);
}

TEST(Outlets, AFeedbackLoopWithoutADelayIsCutWithAnError) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    std::vector<std::string> log;
    relay* a = make_relay(host, "a", &log);
    vyr::patcher_connect(&a->ob, 0, &a->ob, 0);
    vyr::send_message(&a->ob, vyr::parse_atoms("0"));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0], "relay: error: message loop without a delay: \"int\" dropped");
    EXPECT_EQ(log.size(), 1001u);
}
