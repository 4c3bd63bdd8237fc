// Real-time running: clocks on the scheduler thread at their wall-clock times, deferred work on
// the main thread, and module code never on two threads at once.
#include "core/host_state.h"
#include "sched/realtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A box that notes where and when its routines run, and whether two ever overlap.
struct watcher {
    vyr_object ob;
    vyr_clock* clock;
    std::atomic<int> inside;
    std::atomic<bool> overlapped;
    int rearm_left; // times the clock sets itself again
    double period;
    std::vector<double>* fired_at;    // logical times of the firings
    std::vector<int64_t>* fired_wall; // wall clock of the firings
    std::vector<std::thread::id>* fired_on;
    std::vector<std::thread::id>* deferred_on;
    long messages;
};

struct Entry {
    watcher* w;
    explicit Entry(watcher* x) : w(x) {
        if (w->inside.fetch_add(1) != 0) w->overlapped = true;
    }
    ~Entry() { w->inside.fetch_sub(1); }
};

void deferred(void* owner, vyr_symbol*, long, vyr_atom*) {
    auto* w = static_cast<watcher*>(owner);
    Entry e(w);
    w->deferred_on->push_back(std::this_thread::get_id());
}

void tick(watcher* w) {
    Entry e(w);
    w->fired_at->push_back(gettime_forobject(w));
    w->fired_wall->push_back(vyr::steady_now_ns());
    w->fired_on->push_back(std::this_thread::get_id());
    defer(w, deferred, gensym("d"), 0, nullptr);
    if (w->rearm_left-- > 0) clock_fdelay(w->clock, w->period);
}

void poke(watcher* w) {
    Entry e(w);
    ++w->messages;
    // Long enough inside that a firing on the other thread would overlap it.
    for (int i = 0; i < 2000; ++i) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

vyr_class* watcher_class() {
    static vyr_class* c = [] {
        vyr_class* k = class_new("watcher", nullptr, nullptr, sizeof(watcher), nullptr, 0);
        class_addmethod(k, vyr::as_method(poke), "poke", VYR_A_NOTHING, 0);
        return k;
    }();
    return c;
}

struct Fixture : ::testing::Test {
    vyr::Host host;
    std::vector<double> fired_at;
    std::vector<int64_t> fired_wall;
    std::vector<std::thread::id> fired_on, deferred_on;
    watcher* w = nullptr;
    vyr::realtime::HostLock lock{host}; // as vyr's main thread does

    void SetUp() override {
        w = static_cast<watcher*>(object_alloc(watcher_class()));
        w->clock = clock_new(w, vyr::as_method(tick));
        w->fired_at = &fired_at;
        w->fired_wall = &fired_wall;
        w->fired_on = &fired_on;
        w->deferred_on = &deferred_on;
    }
    void TearDown() override {
        host.set_realtime(false);
        object_free(w->clock);
        object_free(w);
    }
};

using RealTime = Fixture;

TEST_F(RealTime, ClocksFireOnTheSchedulerThreadAtTheirDueTimesNotBefore) {
    host.set_realtime(true);
    const double t0 = host.now();
    w->period = 15;
    w->rearm_left = 4;
    clock_fdelay(w->clock, 15);
    EXPECT_TRUE(host.run(5000));
    ASSERT_EQ(fired_at.size(), 5u);
    const vyr::TimeMap& time = vyr::realtime::time_map(host);
    for (size_t i = 0; i < fired_at.size(); ++i) {
        // Logical time is the due time exactly, whenever the thread woke.
        EXPECT_DOUBLE_EQ(fired_at[i], t0 + 15.0 * static_cast<double>(i + 1));
        EXPECT_GE(fired_wall[i], time.steady_ns(fired_at[i]));
        EXPECT_NE(fired_on[i], std::this_thread::get_id());
    }
    // Deferred work queued by the clocks ran here, on the main thread.
    ASSERT_EQ(deferred_on.size(), 5u);
    for (std::thread::id id : deferred_on)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_GE(host.now(), fired_at.back());
}

TEST_F(RealTime, ModuleCodeNeverRunsOnTwoThreadsAtOnce) {
    // A clock re-arming every millisecond on the scheduler thread against a stream of messages
    // from this thread, each delivered under the lock as input.
    host.set_realtime(true);
    w->period = 1;
    w->rearm_left = 1000000;
    clock_fdelay(w->clock, 1);
    std::thread other([this] {
        // A second sender, as a window's events would be.
        for (int i = 0; i < 200; ++i) {
            vyr::realtime::InputLock input(host);
            object_method_typed(w, gensym("poke"), 0, nullptr, nullptr);
        }
    });
    for (int i = 0; i < 200; ++i) {
        {
            vyr::realtime::InputLock input(host);
            object_method_typed(w, gensym("poke"), 0, nullptr, nullptr);
        }
        host.advance(0.1);
    }
    other.join();
    host.advance(5);
    clock_unset(w->clock);
    EXPECT_EQ(w->messages, 400);
    EXPECT_GT(fired_at.size(), 3u);
    EXPECT_FALSE(w->overlapped.load());
    // Logical time never went back, whichever thread moved it.
    for (size_t i = 1; i < fired_at.size(); ++i)
        EXPECT_GE(fired_at[i], fired_at[i - 1]);
}

TEST_F(RealTime, StoppingKeepsPendingClocksForVirtualTimeOrALaterStart) {
    host.set_realtime(true);
    const double set_at = host.now();
    clock_fdelay(w->clock, 60000);
    host.advance(1);
    host.set_realtime(false);
    EXPECT_FALSE(host.realtime());
    EXPECT_TRUE(host.clocks_pending());
    host.advance(60000); // virtual again: at once
    ASSERT_EQ(fired_at.size(), 1u);
    EXPECT_DOUBLE_EQ(fired_at[0], set_at + 60000);
    // Started again, time goes on from where it stands.
    w->rearm_left = 0;
    const double again_at = host.now();
    clock_fdelay(w->clock, 10);
    host.set_realtime(true);
    EXPECT_TRUE(host.run(5000));
    ASSERT_EQ(fired_at.size(), 2u);
    EXPECT_DOUBLE_EQ(fired_at[1], again_at + 10);
}

TEST_F(RealTime, RunGivesUpAtItsLimitWhileClocksStayPending) {
    host.set_realtime(true);
    clock_fdelay(w->clock, 60000);
    const int64_t before = vyr::steady_now_ns();
    EXPECT_FALSE(host.run(20));
    EXPECT_GE(vyr::steady_now_ns() - before, 20000000);
    EXPECT_TRUE(fired_at.empty());
    EXPECT_TRUE(host.clocks_pending());
}

TEST_F(RealTime, AForeignMainLoopIsWokenForDeferredWorkAndRunsItOnItsOwnThread) {
    host.set_realtime(true);
    std::atomic<int> wakeups{0};
    vyr::realtime::set_main_wakeup(host, [&wakeups] { wakeups.fetch_add(1); });
    w->period = 5;
    w->rearm_left = 2;
    clock_fdelay(w->clock, 5);
    size_t ran = 0;
    {
        // As a toolkit's loop: it waits without the lock and runs deferred work when woken.
        vyr::realtime::Unlocked idle(host);
        const int64_t give_up = vyr::steady_now_ns() + 5000000000;
        while (ran < 3 && vyr::steady_now_ns() < give_up) {
            if (wakeups.exchange(0) > 0)
                vyr::realtime::run_deferred(host);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            vyr::realtime::InputLock look(host);
            ran = deferred_on.size();
        }
    }
    vyr::realtime::set_main_wakeup(host, {});
    ASSERT_EQ(ran, 3u);
    for (std::thread::id id : deferred_on)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(fired_at.size(), 3u);
}

} // namespace
