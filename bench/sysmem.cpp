// Small-block memory of the host, as a sequence uses it: two blocks per note (a 32-byte event
// and a 64-byte list record), held by the ten thousand to the million.
//
//   fill_then_clear/N    N blocks made in note order, then freed in the same order (a read
//                        followed by "clear"); time per block, both calls. "ascending" is the
//                        share of blocks of a size that come after the previous one of that
//                        size in memory, on the second fill onward (what a refill after a
//                        clear gets).
//   churn_among_live/N   N blocks held; each step frees one at random and makes another of the
//                        same size (an editor at work); time per step.
//   pairs_on_threads     each thread makes and frees a block at a time, all at once.
//   made_one_by_one/N    N events and N records made as a file read hands them over, one
//                        sysmem_newptr call each; time per block made (the freeing, one by
//                        one, is not timed).
//   made_in_batches/N    the same blocks made by one sysmem_newptrs call per size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>
#include <vyr/vyr.h>

namespace {

constexpr long kEvent = 32;
constexpr long kRecord = 64;

long size_of_block(size_t i) {
    return i % 2 ? kRecord : kEvent;
}

void fill_then_clear(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<void*> blocks(n);
    long ascending = 0, pairs = 0;
    bool first = true;
    for (auto _ : state) {
        uintptr_t last[2] = {0, 0};
        for (size_t i = 0; i < n; ++i) {
            blocks[i] = sysmem_newptr(size_of_block(i));
            const uintptr_t at = reinterpret_cast<uintptr_t>(blocks[i]);
            if (!first && i >= 2) {
                ascending += at > last[i % 2];
                ++pairs;
            }
            last[i % 2] = at;
        }
        for (void* p : blocks)
            sysmem_freeptr(p);
        first = false;
    }
    state.counters["per_block"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ascending"] = pairs ? double(ascending) / double(pairs) : 0.0;
}

void churn_among_live(benchmark::State& state) {
    const size_t n = size_t(state.range(0));
    std::vector<void*> blocks(n);
    for (size_t i = 0; i < n; ++i)
        blocks[i] = sysmem_newptr(size_of_block(i));
    std::mt19937_64 random(7);
    std::vector<uint32_t> order(1 << 16);
    for (uint32_t& k : order)
        k = uint32_t(random() % n);
    size_t step = 0;
    for (auto _ : state) {
        const size_t i = order[step++ & (order.size() - 1)];
        sysmem_freeptr(blocks[i]);
        blocks[i] = sysmem_newptr(size_of_block(i));
        benchmark::DoNotOptimize(blocks[i]);
    }
    for (void* p : blocks)
        sysmem_freeptr(p);
}

void pairs_on_threads(benchmark::State& state) {
    for (auto _ : state) {
        void* p = sysmem_newptr(kEvent);
        benchmark::DoNotOptimize(p);
        sysmem_freeptr(p);
    }
}

// Times `make` filling the events, then the records; frees them untimed.
template <typename Make> void made_then_freed(benchmark::State& state, Make make) {
    const size_t n = size_t(state.range(0));
    std::vector<void*> events(n), records(n);
    for (auto _ : state) {
        if (!make(kEvent, events) || !make(kRecord, records)) {
            state.SkipWithError("out of memory");
            break;
        }
        benchmark::DoNotOptimize(records.back());
        state.PauseTiming();
        for (auto* blocks : {&events, &records})
            for (void* p : *blocks)
                sysmem_freeptr(p);
        state.ResumeTiming();
    }
    state.counters["per_block"] = benchmark::Counter(
        double(2 * n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void made_one_by_one(benchmark::State& state) {
    made_then_freed(state, [](long size, std::vector<void*>& blocks) {
        for (void*& p : blocks)
            p = sysmem_newptr(size);
        return true;
    });
}

void made_in_batches(benchmark::State& state) {
    made_then_freed(state, [](long size, std::vector<void*>& blocks) {
        const long n = long(blocks.size());
        return sysmem_newptrs(size, n, blocks.data()) == n;
    });
}

} // namespace

BENCHMARK(fill_then_clear)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(churn_among_live)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(pairs_on_threads)->Threads(1)->Threads(2)->Threads(4);
BENCHMARK(made_one_by_one)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(made_in_batches)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
