// A sequencer played in real time: its clocks fire on the scheduler thread while another
// thread sends it messages, each under the host lock, and playback ends whole.
#include "sched/realtime.h"
#include "test_boxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RealTimeSequencer, PlaysOnTheSchedulerThreadWhileAnotherThreadSendsItMessages) {
    vyr::Host host;
    vyr::ConsoleCapture console{host};
    ASSERT_EQ(host.load_module(VYR_MODULE).error(), "");
    vyr::realtime::HostLock lock(host);
    std::vector<std::string> times; // what left the Time outlet, under the lock
    host.set_trace_hook(
        [&times](vyr_object*, long outlet, vyr_symbol*, std::span<const vyr_atom> atoms) {
            if (outlet == 0) times.push_back(vyr::atoms_text(atoms));
        });
    vyr_object* top = host.top_patcher();
    vyr_object* seq = vyr::testing::make_box(top, "seq", "scrivlet", "rtplayed");
    vyr_object* wait = vyr::testing::make_box(top, "wait", "delay");
    ASSERT_TRUE(seq && wait);
    ASSERT_EQ(vyr::patcher_connect(seq, 0, wait, 0).error(), "");
    ASSERT_EQ(vyr::patcher_connect(wait, 0, seq, 0).error(), "");
    auto send = [](vyr_object* to, const std::string& text) {
        return vyr::send_message(to, vyr::parse_atoms(text));
    };
    send(seq, "record");
    for (int i = 0; i < 100; ++i)
        send(seq, "list " + std::to_string(i == 0 ? 0 : 2) + " " + std::to_string(40 + i % 40) +
                      " 100 50");
    send(seq, "stop");
    host.set_traced(seq, true);
    host.set_realtime(true);
    send(seq, "start");
    // A window's or a second patch's messages, as they would come from another thread.
    std::thread other([&] {
        for (int i = 0; i < 300; ++i) {
            vyr::realtime::InputLock input(host);
            const std::string pitch = std::to_string(40 + i % 40);
            send(seq, i % 3 == 0   ? "mute 1 " + pitch + " 1"
                      : i % 3 == 1 ? std::string("unmuteall")
                                   : std::string("params 2 150 0"));
        }
    });
    EXPECT_TRUE(host.run(20000));
    other.join();
    host.set_realtime(false);
    // The whole sequence went by: the first time, one per step, and -1 after the last.
    ASSERT_EQ(times.size(), 101u);
    EXPECT_EQ(times.front(), "0");
    EXPECT_EQ(times.back(), "-1");
    EXPECT_EQ(std::count(times.begin(), times.end(), "2"), 99);
}

} // namespace
