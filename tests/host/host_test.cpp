// Hosts can be made one after another or nested; the newest live one is current.
#include "core/state.h"
#include "runtime.h"

#include <gtest/gtest.h>

TEST(Host, TheNewestLiveHostIsCurrentAndEachKeepsItsOwnState) {
    vyr::Host outer;
    outer.advance(50);
    {
        vyr::Host inner;
        EXPECT_EQ(&vyr::Host::current(), &inner);
        EXPECT_EQ(inner.now(), 0);
        EXPECT_NE(inner.top_patcher(), outer.top_patcher());
        vyr::ConsoleCapture console(inner);
        post("to the inner host");
        EXPECT_EQ(console.lines(), std::vector<std::string>{"to the inner host"});
    }
    EXPECT_EQ(&vyr::Host::current(), &outer);
    EXPECT_EQ(outer.now(), 50);
}

namespace {
int fired = 0;
} // namespace

TEST(Host, ClocksOfAnEndedHostNeverFire) {
    vyr_clock* leftover = nullptr;
    {
        vyr::Host first;
        vyr::ConsoleCapture console(first);
        std::string error;
        vyr_object* d =
            vyr::patcher_create_box(first.top_patcher(), gensym("d"), gensym("delay"), {}, &error);
        ASSERT_NE(d, nullptr) << error;
        leftover = clock_new(d, vyr::as_method(+[](void*) { ++fired; }));
        clock_delay(leftover, 10);
        // The box goes with the host; its clock stays (it was not freed) but is inert.
    }
    vyr::Host second;
    second.advance(100);
    clock_delay(leftover, 1);
    second.advance(100);
    EXPECT_EQ(fired, 0);
    object_free(leftover);
}

TEST(DelayBox, TheRightInletSetsTheTimeWithoutStartingAndBangUsesIt) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    std::string error;
    vyr_object* top = host.top_patcher();
    vyr_object* d =
        vyr::patcher_create_box(top, gensym("d"), gensym("delay"), vyr::parse_atoms("100"), &error);
    vyr_object* p =
        vyr::patcher_create_box(top, gensym("p"), gensym("print"), vyr::parse_atoms("out"), &error);
    ASSERT_TRUE(d && p) << error;
    ASSERT_EQ(vyr::patcher_connect(d, 0, p, 0), "");
    vyr_atom n;
    atom_setlong(&n, 30);
    object_method_typed(d, gensym("in1"), 1, &n, nullptr);
    EXPECT_FALSE(host.clocks_pending());
    vyr::send_message(d, vyr::parse_atoms("bang"));
    host.advance(29);
    EXPECT_TRUE(console.lines().empty());
    host.advance(1);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"out: bang"});
    vyr::send_message(d, vyr::parse_atoms("2.5"));
    vyr::send_message(d, vyr::parse_atoms("-1"));
    EXPECT_FALSE(host.clocks_pending());
}
