// Hosts made one after another, nested, or on two threads at once: each thread's C calls act
// on the host bound to it, and each host keeps its own state.
#include "core/state.h"
#include "runtime.h"
#include "test_boxes.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Host, ANestedHostIsBoundWhileItLivesAndEachKeepsItsOwnState) {
    vyr::Host outer;
    outer.advance(50);
    {
        vyr::Host inner;
        EXPECT_EQ(&vyr::Host::current(), &inner);
        // The outer host already stands at 50 ms, so a 0 here shows that time is kept per host.
        // After the block the outer one still reads 50.
        EXPECT_EQ(inner.now(), 0);
        EXPECT_NE(inner.top_patcher(), outer.top_patcher());
        vyr::ConsoleCapture console(inner);
        post("to the inner host");
        EXPECT_EQ(console.lines(), std::vector<std::string>{"to the inner host"});
    }
    EXPECT_EQ(&vyr::Host::current(), &outer);
    EXPECT_EQ(outer.now(), 50);
}

TEST(Host, AHostEndedBeforeTheOneMadeOverItLeavesTheOlderOneBound) {
    vyr::Host outer;
    auto first = std::make_unique<vyr::Host>();
    auto second = std::make_unique<vyr::Host>();
    // The older of the two goes first while it is not the bound one. It must drop out without
    // disturbing the second, and ending the second must then fall back to outer, not to the host
    // already gone.
    first.reset();
    EXPECT_EQ(&vyr::Host::current(), second.get());
    second.reset();
    EXPECT_EQ(&vyr::Host::current(), &outer);
}

TEST(Host, AThreadWithNoHostHasNoneBoundAndABindingLendsOne) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    // Starts as a non-null pointer, so the null expected below can only have been stored by the
    // thread.
    vyr::Host* seen_before = &host;
    vyr::Host* seen_during = nullptr;
    std::thread other([&] {
        seen_before = vyr::Host::bound();
        // Lends the host to this thread until the lambda returns. Without it the post below would
        // have no host whose console could take the line.
        vyr::Host::Binding binding(host);
        seen_during = vyr::Host::bound();
        post("from another thread");
    });
    // The join comes before the checks, so the thread has finished with the host and with both
    // pointers when they are read.
    other.join();
    EXPECT_EQ(seen_before, nullptr);
    EXPECT_EQ(seen_during, &host);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"from another thread"});
}

namespace {

// One counter per thread: each run starts on a new thread at 0 and reports 20, where a shared
// counter would mix the two runs and be a data race.
thread_local int deferred_runs = 0;

// One host's run: a delay that restarts itself every 10 ms and prints each time, a name bound
// in its global names, and work deferred between the ticks.
std::vector<std::string> run_a_ticking_patch(const char* label) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    vyr_object* top = host.top_patcher();
    vyr_object* d = vyr::testing::make_box(top, "d", "delay", "10");
    vyr_object* p = vyr::testing::make_box(top, "p", "print", label);
    if (!d || !p) return {"no boxes"};
    // The second connection feeds the delay's output back into its own input, so each bang that
    // comes out starts the next 10 ms.
    for (vyr::Result<void> c : {vyr::patcher_connect(d, 0, p, 0), vyr::patcher_connect(d, 0, d, 0)})
        if (!c) return {c.error()};
    globalsymbol_bind(p, label, 0);
    vyr::send_message(d, vyr::parse_atoms("bang"));
    // Twenty steps of 5 ms make 100 ms, so a tick falls on each second step and the deferred calls
    // are interleaved with the ticks.
    for (int i = 0; i < 20; ++i) {
        defer(
            p, [](void*, vyr_symbol*, long, vyr_atom*) { ++deferred_runs; }, nullptr, 0, nullptr);
        host.advance(5);
    }
    // Breaks the loop, which would otherwise restart itself for as long as the host's time
    // advances.
    vyr::send_message(d, vyr::parse_atoms("stop"));
    // The name was bound in this thread's host alone, so finding the print box under it shows that
    // the other host has not disturbed it. The reference is dropped again right after.
    bool name_held = globalsymbol_reference(d, label, "print") == p;
    globalsymbol_dereference(d, label, "print");
    std::vector<std::string> lines = console.take();
    if (!name_held) lines.push_back("name lost");
    lines.push_back(std::to_string(deferred_runs) + " deferred");
    return lines;
}

} // namespace

TEST(Host, TwoHostsRunOnTwoThreadsAtOnceEachWithItsOwnClocksConsoleAndNames) {
    std::vector<std::string> left_lines, right_lines;
    std::thread left([&] { left_lines = run_a_ticking_patch("left"); });
    std::thread right([&] { right_lines = run_a_ticking_patch("right"); });
    left.join();
    right.join();
    // 100 ms of a 10 ms loop: ten ticks each, none crossing to the other host's console.
    std::vector<std::string> want_left(10, "left: bang"), want_right(10, "right: bang");
    want_left.push_back("20 deferred");
    want_right.push_back("20 deferred");
    EXPECT_EQ(left_lines, want_left);
    EXPECT_EQ(right_lines, want_right);
}

namespace {
int fired = 0;
} // namespace

TEST(Host, ClocksOfAnEndedHostNeverFire) {
    vyr_clock* leftover = nullptr;
    {
        vyr::Host first;
        vyr::ConsoleCapture console(first);
        vyr_object* d = vyr::testing::make_box(first.top_patcher(), "d", "delay");
        ASSERT_NE(d, nullptr);
        // The plus turns the lambda into a plain function pointer, which works only because it
        // captures nothing. That is why the count is kept in a variable outside the test.
        leftover = clock_new(d, vyr::as_method(+[](void*) { ++fired; }));
        clock_delay(leftover, 10);
        // The box goes with the host; its clock stays (it was not freed) but is inert.
    }
    vyr::Host second;
    second.advance(100);
    // Setting the old clock again while another host is bound must not move it over to that host:
    // the 100 ms that follow would have fired it after 1.
    clock_delay(leftover, 1);
    second.advance(100);
    EXPECT_EQ(fired, 0);
    object_free(leftover);
}

TEST(DelayBox, TheRightInletSetsTheTimeWithoutStartingAndBangUsesIt) {
    vyr::Host host;
    vyr::ConsoleCapture console(host);
    vyr_object* top = host.top_patcher();
    vyr_object* d = vyr::testing::make_box(top, "d", "delay", "100");
    vyr_object* p = vyr::testing::make_box(top, "p", "print", "out");
    ASSERT_TRUE(d && p);
    ASSERT_EQ(vyr::patcher_connect(d, 0, p, 0).error(), "");
    vyr_atom n;
    atom_setlong(&n, 30);
    // The message in1 stands for the right inlet. It replaces the 100 given when the box was made,
    // and nothing may be pending until a bang arrives.
    object_method_typed(d, gensym("in1"), 1, &n, nullptr);
    EXPECT_FALSE(host.clocks_pending());
    vyr::send_message(d, vyr::parse_atoms("bang"));
    // 29 ms and then 1 ms put the edge exactly at 30: silent just before it, one bang on it.
    host.advance(29);
    EXPECT_TRUE(console.lines().empty());
    host.advance(1);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"out: bang"});
    vyr::send_message(d, vyr::parse_atoms("2.5"));
    // Checked without advancing the time: after 2.5 and then -1, no clock may be left waiting.
    vyr::send_message(d, vyr::parse_atoms("-1"));
    EXPECT_FALSE(host.clocks_pending());
}
