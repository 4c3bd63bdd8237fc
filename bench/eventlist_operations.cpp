// The shared event list under load: the cost of one clone, one time edit and one look at a
// time window should stay nearly flat from 10,000 to 1,000,000 events.
#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <string>

#include "../module/eventlist/event_list.h"
#include "module/module_harness.h"

namespace {

struct filled_list {
    harness::module_harness h;
    event_list* list = nullptr;
    std::deque<void*> slots; // the ids of clones made without adoption
    event_list_cloneevent_fn clone = nullptr;
    std::mt19937 random{42};

    explicit filled_list(long count) {
        static int serial = 0;
        std::string name = "benchlist" + std::to_string(++serial);
        list = reinterpret_cast<event_list*>(h.make_object("scrivleteventlist", "@name " + name));
        clone = harness::module_harness::method<event_list_cloneevent_fn>(list, "cloneevent");
        // Notes about 100 ms apart, up to half a second long.
        for (long i = 0; i < count; ++i)
            add(static_cast<double>(i * 100 + random() % 100), 60 + random() % 24,
                50 + random() % 450);
    }
    void* add(double time, double pitch, double duration) {
        const double v[EV_COUNT] = {time, pitch, 100, duration, 1, 1, 0, 0};
        void** slot = &slots.emplace_back(nullptr);
        clone(list, v, slot, 0);
        return slot;
    }
    double span() const { return static_cast<double>(slots.size()) * 100; }
};

void clone_one(benchmark::State& state) {
    filled_list f(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(f.add(f.random() % static_cast<long>(f.span()), 60, 200));
}
BENCHMARK(clone_one)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

void move_one_in_time(benchmark::State& state) {
    filled_list f(state.range(0));
    auto modify =
        harness::module_harness::method<event_list_modifyeventvalue_fn>(f.list, "modifyeventvalue");
    for (auto _ : state) {
        void* id = &f.slots[f.random() % f.slots.size()]; // a slot is its clone's id
        benchmark::DoNotOptimize(modify(
            f.list, id, EV_TIME, static_cast<double>(f.random() % static_cast<long>(f.span()))));
    }
}
BENCHMARK(move_one_in_time)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

// What a pianoroll asks for when it shows two seconds of the sequence.
void look_at_two_seconds(benchmark::State& state) {
    filled_list f(state.range(0));
    auto findregion =
        harness::module_harness::method<event_list_findregion_fn>(f.list, "findregion");
    vyr_linklist* out = linklist_new();
    linklist_flags(out, VYR_LINKLIST_DONTFREE);
    double low = 0, high = 127;
    for (auto _ : state) {
        linklist_clear(out);
        double start = static_cast<double>(f.random() % static_cast<long>(f.span()));
        double end = start + 2000;
        benchmark::DoNotOptimize(findregion(f.list, out, &start, &end, &low, &high));
    }
    object_free(out);
}
BENCHMARK(look_at_two_seconds)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
