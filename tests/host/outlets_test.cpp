// Messages leave outlets depth-first, to connections in the order they were made; tracing
// sees them before delivery.
#include "recorder.h"
#include "test_boxes.h"

#include <gtest/gtest.h>

using vyr::testing::recorder;

namespace {

// Calls recorder_class() before asking for the box, since make_box finds the class by its name.
// The log is attached only after creation, and a failed creation returns null to the caller.
recorder* box(vyr::Host& host, const char* name, std::vector<std::string>* log) {
    vyr::testing::recorder_class();
    auto* x =
        reinterpret_cast<recorder*>(vyr::testing::make_box(host.top_patcher(), name, "recorder"));
    if (x) x->log = log;
    return x;
}

// Forwards what it gets at its left inlet out of its outlet, logging under its name.
struct relay {
    // Must stay the first member: the tests cast between vyr_object* and relay*, and pass &r->ob
    // wherever a box is expected.
    vyr_object ob;
    std::vector<std::string>* log; // or, when null, only counted in `received`
    const char* name;
    void* outlet;
    long* received;
};

vyr_class* relay_class();

void* relay_new(vyr_symbol*, long, vyr_atom*) {
    auto* r = static_cast<relay*>(object_alloc(relay_class()));
    r->outlet = outlet_new(r, nullptr);
    return r;
}

// Records the arrival before sending anything on, so the log shows the order of arrival. Sending n
// + 1 makes each entry tell how many relays the value has passed: 1 into the first box reaches the
// third as 3.
void relay_int(relay* r, vyr_long n) {
    if (r->log)
        r->log->push_back(std::string(r->name) + " " + std::to_string(n));
    else
        ++*r->received;
    outlet_int(r->outlet, n + 1);
}

// The function-local static builds and registers the class once, however often this is called.
// relay_new can call it again because an instance is created only after the class is registered.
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
    auto* r = reinterpret_cast<relay*>(vyr::testing::make_box(host.top_patcher(), name, "relay"));
    r->log = log;
    // Only the pointer is kept, so the caller's string must outlive every message the box handles.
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
    // Only "a" is traced, so the outputs of "b" and "c" leave no trace lines in the log.
    host.set_traced(&a->ob, true);
    EXPECT_EQ(vyr::patcher_connect(&a->ob, 0, &b->ob, 0).error(), "");
    EXPECT_EQ(vyr::patcher_connect(&a->ob, 0, &d->ob, 0).error(), "");
    EXPECT_EQ(vyr::patcher_connect(&b->ob, 0, &c->ob, 0).error(), "");
    // "a" logs 1 and sends 2, which is traced and then reaches "b". "b" sends 3 to "c" before "a"
    // goes on to its second connection, "d". Breadth-first delivery would put "d 2" ahead of "c
    // 3".
    vyr::send_message(&a->ob, vyr::parse_atoms("1"));
    EXPECT_EQ(log, (std::vector<std::string>{"a 1", "trace a 0 int 2", "b 2", "c 3", "d 2"}));
}

TEST(Outlets, NewOutletsGoLeftAndIntegerInletsDeliverInN) {
    vyr::Host host;
    std::vector<std::string> log;
    recorder* x = box(host, "x", &log);
    recorder* y = box(host, "y", &log);
    void* right = x->outlet;
    // Adding an outlet shifts the existing one from index 0 to 1. The connection below is made
    // afterwards, so its outlet 1 means `right`.
    void* left = outlet_new(x, nullptr);
    EXPECT_EQ(vyr::object_outlet(x, 0), left);
    EXPECT_EQ(vyr::object_outlet(x, 1), right);
    EXPECT_EQ(vyr::patcher_connect(&x->ob, 1, &y->ob, 1).error(), "");
    // The fraction is cut off, not rounded: 4.75 arrives at inlet 1 as 4.
    outlet_float(right, 4.75);
    outlet_int(left, 3); // not connected
    EXPECT_EQ(log, std::vector<std::string>{"in1 4"});
    // Indices count from 0 and both boxes have two of each, so 2 is the first index out of range.
    EXPECT_EQ(vyr::patcher_connect(&x->ob, 2, &y->ob, 0).error(), "recorder has no outlet 2");
    EXPECT_EQ(vyr::patcher_connect(&x->ob, 0, &y->ob, 2).error(), "recorder has no inlet 2");
}

TEST(Outlets, AReceiverFreedDuringDeliveryIsSkippedAndItsConnectionsGo) {
    vyr::Host host;
    std::vector<std::string> log;
    relay* a = make_relay(host, "a", &log);
    relay* b = make_relay(host, "b", &log);
    recorder* gone = box(host, "gone", &log);
    ASSERT_TRUE(vyr::patcher_connect(&a->ob, 0, &b->ob, 0));
    ASSERT_TRUE(vyr::patcher_connect(&a->ob, 0, &gone->ob, 0));
    // b's output frees "gone" before a's message reaches it.
    host.set_trace_hook([&](vyr_object* src, long, vyr_symbol*, std::span<const vyr_atom>) {
        // The hook runs for b's output although nothing is connected to it. The liveness test
        // keeps a later call from freeing the box twice.
        if (src == &b->ob && vyr::object_is_live(gone)) object_free(gone);
    });
    host.set_traced(&b->ob, true);
    vyr::send_message(&a->ob, vyr::parse_atoms("1"));
    // A third entry would mean that "gone" still received the 2 that "a" had left to deliver.
    EXPECT_EQ(log, (std::vector<std::string>{"a 1", "b 2"}));
    EXPECT_EQ(vyr::patcher_find_box(host.top_patcher(), gensym("gone")), nullptr);
}

// However a message from outside sets off more messages, one error says where they stop.
TEST(Outlets, DeliveryStopsAtItsDepthOrItsBudgetWithOneError) {
    struct shape {
        const char* what;
        int boxes;
        bool fan_out; // every box connected to the next and to itself
        bool ring;    // the last connected back to the first
        // An exact count where `error` is set; otherwise the budget that the count is compared
        // with loosely.
        long delivered;
        // Null where the box at which delivery stops is not fixed, so only the start and end of
        // the line are compared.
        const char* error;
    };
    // The message from outside counts as the first delivery and 1000 nested ones follow, hence
    // 1001. In the chain these reach r0 to r1000, and what r1000 sends is dropped. In the last
    // shape each delivery sets off two more, so a depth limit alone would still allow about 2 to
    // the power of 1000 deliveries.
    const shape shapes[] = {
        {"a box feeding itself", 1, false, true, 1001,
         "relay: error: message depth over 1000 at box r0: \"int\" dropped"},
        // Not a loop: it is cut for its depth, not called one.
        {"a chain of 2000 boxes", 2000, false, false, 1001,
         "relay: error: message depth over 1000 at box r1000: \"int\" dropped"},
        {"two boxes connected both ways and to themselves", 2, true, true, 1000000, nullptr},
    };
    for (const shape& c : shapes) {
        SCOPED_TRACE(c.what);
        vyr::Host host;
        vyr::ConsoleCapture console(host);
        long received = 0;
        std::vector<relay*> r;
        std::vector<std::string> names;
        for (int k = 0; k < c.boxes; ++k)
            names.push_back("r" + std::to_string(k));
        // A second loop, because the boxes keep pointers into these strings: growing the vector
        // while boxes are made could move the strings and leave the pointers dangling.
        for (int k = 0; k < c.boxes; ++k) {
            r.push_back(make_relay(host, names[size_t(k)].c_str(), nullptr));
            // Has to be set before the first message, since relay_int counts through this pointer
            // when there is no log.
            r.back()->received = &received;
        }
        for (int k = 0; k + 1 < c.boxes; ++k)
            ASSERT_TRUE(vyr::patcher_connect(&r[size_t(k)]->ob, 0, &r[size_t(k) + 1]->ob, 0));
        if (c.ring) {
            // With a single box, front and back are the same, so this connects it to itself.
            ASSERT_TRUE(vyr::patcher_connect(&r.back()->ob, 0, &r.front()->ob, 0));
        }
        if (c.fan_out) {
            for (relay* x : r)
                ASSERT_TRUE(vyr::patcher_connect(&x->ob, 0, &x->ob, 0));
        }
        vyr::send_message(&r.front()->ob, vyr::parse_atoms("0"));
        ASSERT_EQ(console.lines().size(), 1u);
        if (c.error) {
            EXPECT_EQ(console.lines()[0], c.error);
            EXPECT_EQ(received, c.delivered);
        } else {
            EXPECT_TRUE(console.lines()[0].starts_with(
                "relay: error: more than 1000000 deliveries from one message at box r"))
                << console.lines()[0];
            EXPECT_TRUE(console.lines()[0].ends_with("dropped, delivery stopped"));
            // The bounds allow one delivery over the budget, and the lower one shows that delivery
            // was not cut far too early.
            EXPECT_LE(received, c.delivered + 1);
            EXPECT_GT(received, c.delivered / 2);
        }
        // The next message from outside has its own budget.
        console.take();
        received = 0;
        vyr::send_message(&r.front()->ob, vyr::parse_atoms("0"));
        // Again exactly one error: the first stop neither silences the next message nor blocks it.
        EXPECT_EQ(console.lines().size(), 1u);
        EXPECT_GT(received, 1000);
    }
}
