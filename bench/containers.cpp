// How the host's containers scale: per-operation times at 10,000, 100,000 and 1,000,000 items
// should stay close to flat. Counters: "per_op" is the time of one operation; "bytes/item"
// is the memory the structure holds per item. The second argument says where the items lie: 0 in
// one array, 1 each in a block of the host's block pool, as a sequence's events and records do
// (the containers keep references to those in fewer bits).
#include "containers/ordered_list.h"
#include "containers/pair_map.h"
#include "runtime.h"

#include <vyr/vyr.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Event {
    long time;
};

// n events, in one array or each in a block of the pool; events[i] is the i-th.
class Events {
  public:
    Events(size_t n, bool pooled) : array_(pooled ? 0 : n) {
        for (size_t i = 0; i < n; ++i)
            at_.push_back(pooled ? static_cast<Event*>(sysmem_newptr(sizeof(Event))) : &array_[i]);
    }
    ~Events() {
        if (array_.empty())
            for (Event* e : at_)
                sysmem_freeptr(e);
    }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;
    Event& operator[](size_t i) { return *at_[i]; }
    size_t size() const { return at_.size(); }

  private:
    std::vector<Event> array_;
    std::vector<Event*> at_;
};

bool pooled(const benchmark::State& state) {
    return state.range(1) != 0;
}

long earlier(void* a, void* b) {
    return static_cast<Event*>(a)->time < static_cast<Event*>(b)->time;
}

// N events with times in time order, or shuffled (the times, not the places in memory).
void set_times(Events& events, bool shuffled) {
    std::vector<long> times(events.size());
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = static_cast<long>(i) * 3;
    if (shuffled) std::shuffle(times.begin(), times.end(), std::mt19937(42));
    for (size_t i = 0; i < times.size(); ++i)
        events[i].time = times[i];
}

vyr_linklist* sorted_list(Events& events) {
    vyr_linklist* l = linklist_new();
    linklist_flags(l, VYR_LINKLIST_DONTFREE);
    for (size_t i = 0; i < events.size(); ++i)
        linklist_insert_sorted(l, &events[i], earlier);
    return l;
}

void per_op(benchmark::State& state, double ops_per_iteration) {
    state.counters["per_op"] =
        benchmark::Counter(ops_per_iteration, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
}

std::vector<long> random_indices(size_t n) {
    std::vector<long> v(1 << 16);
    std::mt19937 rng(7);
    for (long& i : v)
        i = static_cast<long>(rng() % n);
    return v;
}

enum class Fill { sorted, append, append_many };

// Filling a list with n events, given in time order or shuffled: by sorted insertion, by one
// append a call (events in time order, as a file read gives them), or all in one call.
void FillList(benchmark::State& state, bool shuffled, Fill how) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, shuffled);
    std::vector<void*> items(n);
    for (size_t i = 0; i < n; ++i)
        items[i] = &events[i];
    for (auto _ : state) {
        vyr_linklist* l = linklist_new();
        linklist_flags(l, VYR_LINKLIST_DONTFREE);
        if (how == Fill::append_many) {
            linklist_append_many(l, items.data(), static_cast<long>(n));
        } else {
            for (void* e : items)
                if (how == Fill::sorted)
                    linklist_insert_sorted(l, e, earlier);
                else
                    linklist_append(l, e);
        }
        benchmark::DoNotOptimize(l);
        state.PauseTiming();
        object_free(l);
        state.ResumeTiming();
    }
    per_op(state, static_cast<double>(n));
}

void BM_InsertSortedRandomOrder(benchmark::State& state) {
    FillList(state, true, Fill::sorted);
}
void BM_InsertSortedTimeOrder(benchmark::State& state) {
    FillList(state, false, Fill::sorted);
}
void BM_Append(benchmark::State& state) {
    FillList(state, false, Fill::append);
}
void BM_AppendMany(benchmark::State& state) {
    FillList(state, false, Fill::append_many);
}

void BM_GetIndex(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, true);
    vyr_linklist* l = sorted_list(events);
    std::vector<long> at = random_indices(n);
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(linklist_getindex(l, at[k++ & 0xffff]));
    per_op(state, 1);
    object_free(l);
}

// Playback: the item after the one handed out last.
void BM_NextWalk(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, true);
    vyr_linklist* l = sorted_list(events);
    void* cur = linklist_getindex(l, 0);
    for (auto _ : state) {
        void* next = nullptr;
        linklist_next(l, cur, &next);
        cur = next ? next : linklist_getindex(l, 0);
    }
    per_op(state, 1);
    object_free(l);
}

// The item after an item picked at random (nothing remembered from the step before).
void BM_NextOfAnyItem(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, true);
    vyr_linklist* l = sorted_list(events);
    std::vector<long> at = random_indices(n);
    size_t k = 0;
    for (auto _ : state) {
        void* next = nullptr;
        benchmark::DoNotOptimize(
            linklist_next(l, &events[static_cast<size_t>(at[k++ & 0xffff])], &next));
    }
    per_op(state, 1);
    object_free(l);
}

// The first lookup of an item by pointer in a list filled by appends, which builds the list's
// map of its items' places: per item.
void BM_FirstLookupAfterAppends(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, false);
    for (auto _ : state) {
        state.PauseTiming();
        vyr_linklist* l = linklist_new();
        linklist_flags(l, VYR_LINKLIST_DONTFREE);
        for (size_t i = 0; i < n; ++i)
            linklist_append(l, &events[i]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(linklist_objptr2index(l, &events[n / 2]));
        state.PauseTiming();
        object_free(l);
        state.ResumeTiming();
    }
    per_op(state, static_cast<double>(n));
}

// Removing every item, in random order.
void BM_RemoveAnyItem(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, true);
    std::vector<Event*> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = &events[i];
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
    for (auto _ : state) {
        state.PauseTiming();
        vyr_linklist* l = sorted_list(events);
        state.ResumeTiming();
        for (Event* e : order)
            linklist_chuckobject(l, e);
        state.PauseTiming();
        object_free(l);
        state.ResumeTiming();
    }
    per_op(state, static_cast<double>(n));
}

// An edit moves one event to another time; the list is sorted again.
void BM_SortAfterOneTimeChange(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, true);
    vyr_linklist* l = sorted_list(events);
    std::mt19937 rng(11);
    for (auto _ : state) {
        events[rng() % n].time = static_cast<long>(rng() % (3 * n));
        linklist_sort(l, earlier);
    }
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    object_free(l);
}

void BM_QuickmapAddAndLookup(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events a(n, pooled(state)), b(n, pooled(state));
    for (auto _ : state) {
        vyr_quickmap* m = quickmap_new();
        for (size_t i = 0; i < n; ++i)
            quickmap_add(m, &a[i], &b[i]);
        void* v = nullptr;
        for (size_t i = 0; i < n; ++i)
            quickmap_lookup_key2(m, &b[i], &v);
        benchmark::DoNotOptimize(v);
        state.PauseTiming();
        object_free(m);
        state.ResumeTiming();
    }
    per_op(state, 2.0 * static_cast<double>(n));
}

// Filling a two-way map of n pairs (events and their records, as a file read makes them): one
// pair a call, or the whole batch in one call; then, or not, one lookup, which places the pairs
// in the tables.
void QuickmapFill(benchmark::State& state, bool at_once, bool lookup) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events a(n, pooled(state)), b(n, pooled(state));
    std::vector<void*> firsts(n), seconds(n);
    for (size_t i = 0; i < n; ++i) {
        firsts[i] = &a[i];
        seconds[i] = &b[i];
    }
    for (auto _ : state) {
        vyr_quickmap* m = quickmap_new();
        if (at_once) {
            quickmap_add_many(m, firsts.data(), seconds.data(), static_cast<long>(n));
        } else {
            for (size_t i = 0; i < n; ++i)
                quickmap_add(m, firsts[i], seconds[i]);
        }
        if (lookup) {
            void* v = nullptr;
            quickmap_lookup_key2(m, seconds[n / 2], &v);
            benchmark::DoNotOptimize(v);
        }
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        object_free(m);
        state.ResumeTiming();
    }
    per_op(state, static_cast<double>(n));
}

void BM_QuickmapAdd(benchmark::State& state) {
    QuickmapFill(state, false, false);
}
void BM_QuickmapAddMany(benchmark::State& state) {
    QuickmapFill(state, true, false);
}
void BM_QuickmapAddThenLookup(benchmark::State& state) {
    QuickmapFill(state, false, true);
}
void BM_QuickmapAddManyThenLookup(benchmark::State& state) {
    QuickmapFill(state, true, true);
}

// Memory per item of a list filled in random time order, and per pair of a two-way map.
void BM_Memory(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    Events events(n, pooled(state));
    set_times(events, true);
    Events others(n, pooled(state));
    double list_bytes = 0, map_bytes = 0;
    for (auto _ : state) {
        vyr::containers::OrderedList list;
        vyr::containers::PairMap map;
        for (size_t i = 0; i < n; ++i) {
            list.insert_sorted(&events[i], earlier);
            map.add(&events[i], &others[i]);
        }
        list_bytes = static_cast<double>(list.bytes_used()) / static_cast<double>(n);
        map.settle(); // the tables come at the first lookup
        map_bytes = static_cast<double>(map.bytes_used()) / static_cast<double>(n);
    }
    state.counters["list_bytes/item"] = list_bytes;
    state.counters["quickmap_bytes/pair"] = map_bytes;
}

} // namespace

#define COUNTS                                                                                     \
    {10000, 100000, 1000000}, {                                                                    \
        0, 1                                                                                       \
    }
#define SIZES ArgsProduct({COUNTS})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_InsertSortedRandomOrder)->SIZES;
BENCHMARK(BM_InsertSortedTimeOrder)->SIZES;
BENCHMARK(BM_Append)->SIZES;
BENCHMARK(BM_AppendMany)->SIZES;
BENCHMARK(BM_GetIndex)->ArgsProduct({COUNTS});
BENCHMARK(BM_NextWalk)->ArgsProduct({COUNTS});
BENCHMARK(BM_NextOfAnyItem)->ArgsProduct({COUNTS});
BENCHMARK(BM_FirstLookupAfterAppends)->SIZES;
BENCHMARK(BM_RemoveAnyItem)->SIZES;
BENCHMARK(BM_SortAfterOneTimeChange)->SIZES;
BENCHMARK(BM_QuickmapAddAndLookup)->SIZES;
BENCHMARK(BM_QuickmapAdd)->SIZES;
BENCHMARK(BM_QuickmapAddMany)->SIZES;
BENCHMARK(BM_QuickmapAddThenLookup)->SIZES;
BENCHMARK(BM_QuickmapAddManyThenLookup)->SIZES;
BENCHMARK(BM_Memory)->SIZES->Iterations(1);

// Containers are host objects: their calls need a host bound.
int main(int argc, char** argv) {
    vyr::Host host;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
