// Clocks fire in time order (equal times in the order they were set), and deferred work runs
// after each clock.
#include "memory/fault_injection.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

namespace {

// Moves the host's time and work queues by hand and compares a text log of what ran with the order
// expected. When a ticker's clock fires, tick logs the time, defers work for the same ticker and
// may set the clock again. The tests move time with advance or run, and use drain to run deferred
// work by itself. Tickers keep only a pointer to the log, so each test declares the log, and the
// Host before it, ahead of making any ticker.
struct ticker {
    // The object header comes first, so the pointer object_alloc returns can be used as a ticker.
    vyr_object ob;
    std::vector<std::string>* log;
    // Borrowed: make_ticker stores the pointer without copying the text, so the string must
    // outlive the ticker.
    const char* name;
    vyr_clock* clock;
    double rearm; // set the clock again after firing, when positive
};

vyr_class* ticker_class() {
    static vyr_class* c = class_new("ticker", nullptr, nullptr, sizeof(ticker), nullptr, 0);
    return c;
}

void deferred(void* owner, vyr_symbol* s, long argc, vyr_atom* argv) {
    auto* t = static_cast<ticker*>(owner);
    // The atoms' text follows a space, so work deferred with no atoms logs a trailing space, as in
    // "deferred h1 ".
    t->log->push_back(std::string("deferred ") + s->s_name + " " +
                      vyr::atoms_text(std::span<const vyr_atom>(argv, static_cast<size_t>(argc))));
}

void deferred_low(void* owner, vyr_symbol* s, long, vyr_atom*) {
    static_cast<ticker*>(owner)->log->push_back(std::string("low ") + s->s_name);
}

void tick(ticker* t) {
    char buf[64];
    // %g prints 30 as "30" with no decimals, which lets the expected lines be built with
    // std::to_string on whole numbers.
    snprintf_zero(buf, sizeof buf, "%s at %g", t->name, gettime_forobject(t));
    t->log->push_back(buf);
    vyr_atom a;
    atom_setlong(&a, 1);
    defer(t, deferred, gensym(t->name), 1, &a);
    // The delay counts from the time of this firing: with rearm 100, a clock first due at 100
    // fires again at 200, then 300.
    if (t->rearm > 0) clock_fdelay(t->clock, t->rearm);
}

ticker* make_ticker(std::vector<std::string>* log, const char* name) {
    auto* t = static_cast<ticker*>(object_alloc(ticker_class()));
    t->name = name;
    t->log = log;
    // The ticker is the clock's owner and becomes the argument of tick when the clock fires.
    t->clock = clock_new(t, vyr::as_method(tick));
    return t;
}

void free_ticker(ticker* t) {
    // The clock goes first, because its pointer is read from the ticker and is gone once the
    // ticker is freed.
    object_free(t->clock);
    object_free(t);
}

} // namespace

TEST(Clocks, FireInTimeOrderAndEqualTimesInTheOrderSet) {
    vyr::Host host;
    std::vector<std::string> log;
    ticker* a = make_ticker(&log, "a");
    ticker* b = make_ticker(&log, "b");
    ticker* c = make_ticker(&log, "c");
    clock_delay(a->clock, 30);
    clock_delay(b->clock, 10);
    clock_delay(c->clock, 30);
    clock_delay(b->clock, 30); // set again: b is now the last of the three at 30
    // One short of the due time. The empty log also proves that b's earlier setting at 10 was
    // dropped when b was set again.
    host.advance(29);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(host.now(), 29);
    host.advance(1);
    // Setting b again moved it behind c, so the order is a, c, b. Each clock's deferred work runs
    // before the next clock, even when both are due at 30.
    EXPECT_EQ(log, (std::vector<std::string>{"a at 30", "deferred a 1", "c at 30", "deferred c 1",
                                             "b at 30", "deferred b 1"}));
    for (ticker* t : {a, b, c})
        free_ticker(t);
}

TEST(Clocks, RunStopsWhenNothingIsPendingOrAtItsLimit) {
    vyr::Host host;
    std::vector<std::string> log;
    ticker* t = make_ticker(&log, "t");
    t->rearm = 100;
    clock_delay(t->clock, 100);
    // The clock fires at 100, 200 and 300 and is then pending for 400, past the limit, so run
    // reports false and time stops at 350.
    EXPECT_FALSE(host.run(350));
    EXPECT_EQ(host.now(), 350);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& l) { return l.starts_with("t at"); }),
              3);
    // This only prevents another setting; the clock already set for 400 still fires, and after it
    // the queue is empty.
    t->rearm = 0;
    EXPECT_TRUE(host.run(1000));
    EXPECT_EQ(host.now(), 400); // the last clock's time: nothing was pending after it
    clock_delay(t->clock, 5);
    clock_unset(t->clock);
    EXPECT_TRUE(host.run(1000));
    free_ticker(t);
}

TEST(Clocks, AnOwnerThatGoesAwayTakesItsPendingClockAndDeferredWork) {
    vyr::Host host;
    std::vector<std::string> log;
    ticker* t = make_ticker(&log, "t");
    clock_delay(t->clock, 10);
    defer(t, deferred, gensym("x"), 0, nullptr);
    // Kept aside because t cannot be read once freed; the clock itself outlives its owner and is
    // freed separately below.
    vyr_clock* clock = t->clock;
    object_free(t);
    EXPECT_FALSE(host.clocks_pending());
    // Goes past the due time of 10, so either a leftover clock or leftover deferred work would
    // show in the log.
    host.advance(20);
    EXPECT_TRUE(log.empty());
    object_free(clock);
}

TEST(Clocks, ManyClocksSetAgainAndUnsetFireInDueOrderThenInTheOrderSet) {
    // A model of the queue beside the host's: random sets (many at equal times), sets again
    // and unsets of 60 clocks, then every firing compared with the model's order.
    vyr::Host host;
    std::vector<std::string> log;
    constexpr int n = 60;
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("c" + std::to_string(i));
    // All names exist before the first c_str is taken. Adding names later could move the strings
    // and leave tickers pointing at dead text.
    std::vector<ticker*> tickers;
    for (int i = 0; i < n; ++i)
        tickers.push_back(make_ticker(&log, names[static_cast<size_t>(i)].c_str()));
    std::map<int, std::pair<long, long>> model; // clock -> (due, order of setting)
    std::mt19937 random(7);
    long order = 0;
    for (int step = 0; step < 2000; ++step) {
        const int i = static_cast<int>(random() % n);
        // About one step in four unsets a clock, which may not be pending; the model then erases
        // nothing, and the host must likewise carry on.
        if (random() % 4 == 0) {
            clock_unset(tickers[static_cast<size_t>(i)]->clock);
            model.erase(i);
        } else {
            // Time stands still during this loop, so the delay equals the due time. Sixty clocks
            // over the times 0 to 39 make ties common.
            const long due = static_cast<long>(random() % 40);
            clock_delay(tickers[static_cast<size_t>(i)]->clock, due);
            model[i] = {due, ++order};
        }
    }
    std::vector<std::pair<std::pair<long, long>, int>> expected_order;
    for (auto& [i, when] : model)
        expected_order.push_back({when, i});
    // Pairs compare by due time, then by order of setting: (12, 5) comes before (12, 9), and both
    // before (13, 1). Orders are unique, so the clock's number never decides.
    std::sort(expected_order.begin(), expected_order.end());
    std::vector<std::string> expected;
    for (auto& [when, i] : expected_order) {
        expected.push_back(names[static_cast<size_t>(i)] + " at " + std::to_string(when.first));
        expected.push_back("deferred " + names[static_cast<size_t>(i)] + " 1");
    }
    EXPECT_TRUE(host.run(1000));
    EXPECT_EQ(log, expected);
    for (ticker* t : tickers)
        free_ticker(t);
}

TEST(Deferred, WorkDeferredFromAnotherThreadRunsAtTheNextDrain) {
    vyr::Host host;
    std::vector<std::string> log;
    ticker* t = make_ticker(&log, "t");
    host.drain(); // nothing queued
    // The join ensures that the work is queued before the drain below looks for it.
    std::thread([t] { defer(t, deferred, gensym("from_thread"), 0, nullptr); }).join();
    host.drain();
    EXPECT_EQ(log, std::vector<std::string>{"deferred from_thread "});
    free_ticker(t);
}

TEST(Deferred, DeferWorkRunsBeforeDeferLowWorkInQueueOrder) {
    vyr::Host host;
    std::vector<std::string> log;
    ticker* t = make_ticker(&log, "t");
    defer_low(t, deferred_low, gensym("l1"), 0, nullptr);
    defer(t, deferred, gensym("h1"), 0, nullptr);
    defer_low(t, deferred_low, gensym("l2"), 0, nullptr);
    defer(t, deferred, gensym("h2"), 0, nullptr);
    EXPECT_TRUE(log.empty()); // nothing runs until the host drains
    host.drain();
    EXPECT_EQ(log, (std::vector<std::string>{"deferred h1 ", "deferred h2 ", "low l1", "low l2"}));
    free_ticker(t);
}

TEST(Critical, RegionsAreRecursive) {
    vyr_critical c = nullptr;
    critical_new(&c);
    ASSERT_NE(c, nullptr);
    critical_enter(c);
    // The same thread enters twice, which would hang on a region that is not recursive; each enter
    // is paired with an exit.
    critical_enter(c);
    critical_exit(c);
    critical_exit(c);
    critical_free(c);
    critical_enter(nullptr); // the host's global region
    critical_exit(nullptr);
}

// Each allocation of making clocks fails in turn: a clock is made whole (it fires) or not at
// all, and none is left half made.
TEST(Clocks, AClockWithoutMemoryIsNotMadeAndTakesNothing) {
    vyr::Host host;
    std::vector<std::string> log;
    object_free(clock_new(nullptr, nullptr)); // the clock class is made once, beforehand
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const long held = vyr::faults::bytes_in_use();
        auto* t = static_cast<ticker*>(object_alloc(ticker_class()));
        ASSERT_NE(t, nullptr);
        t->name = "t";
        t->log = &log;
        // Armed only after the ticker is made, so n counts from the first allocation made for the
        // clocks.
        vyr::faults::reset();
        vyr::faults::fail_nth(vyr::faults::call::operator_new, n);
        vyr_clock* clocks[3] = {};
        for (vyr_clock*& c : clocks)
            c = clock_new(t, vyr::as_method(tick));
        // Read before the reset that follows, since the loop's end depends on this count.
        const long failures = vyr::faults::failures();
        vyr::faults::reset();
        log.clear();
        for (vyr_clock* c : clocks) {
            if (!c) continue;
            t->clock = c;
            clock_delay(c, 1);
            host.advance(1);
        }
        // Each clock that was made must fire exactly once: if one of the three could not be made,
        // two lines are expected.
        EXPECT_EQ(std::count(log.begin(), log.end(), "deferred t 1"),
                  std::count_if(std::begin(clocks), std::end(clocks), [](auto* c) { return c; }));
        for (vyr_clock* c : clocks)
            object_free(c);
        object_free(t);
        EXPECT_EQ(vyr::faults::bytes_in_use(), held);
        if (failures == 0) break; // making them needed fewer than n allocations
    }
}
