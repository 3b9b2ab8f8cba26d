#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <benchmark/benchmark.h>

#include <future>

namespace velmora {
namespace {

// Post-and-run cost of plain functions on the test executor.
void BM_ManualExecutorPostRun(benchmark::State& state) {
    ManualExecutor executor;
    std::int64_t counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) executor.post([&counter] { ++counter; });
        executor.runUntilIdle();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ManualExecutorPostRun);

// Throughput of a serial queue: a batch posted from one thread, then a fence.
void BM_SerialQueueThroughput(benchmark::State& state) {
    SerialQueue queue("bench");
    std::int64_t counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) queue.post([&counter] { ++counter; });
        queue.sync([] {});
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SerialQueueThroughput)->UseRealTime();

// Round trip to another thread and back: what an actor call costs.
void BM_SerialQueueSyncRoundTrip(benchmark::State& state) {
    SerialQueue queue("bench-sync");
    for (auto _ : state) benchmark::DoNotOptimize(queue.sync([] { return 1; }));
}
BENCHMARK(BM_SerialQueueSyncRoundTrip)->UseRealTime();

Task<int> leaf(int n) { co_return n; }

Task<int> chain(int depth) {
    if (depth == 0) co_return co_await leaf(1);
    co_return co_await chain(depth - 1) + 1;
}

// Spawning a task that awaits a chain of ten tasks, all on one executor.
void BM_SpawnTaskChain(benchmark::State& state) {
    ManualExecutor executor;
    for (auto _ : state) {
        auto handle = spawn(executor, chain(10));
        executor.runUntilIdle();
        benchmark::DoNotOptimize(handle.result());
    }
}
BENCHMARK(BM_SpawnTaskChain);

// A task hopping between two executors.
void BM_ResumeOnHop(benchmark::State& state) {
    ManualExecutor a;
    ManualExecutor b;
    auto hops = [&]() -> Task<void> {
        for (int i = 0; i < 100; ++i) {
            co_await resumeOn(b);
            co_await resumeOn(a);
        }
    };
    for (auto _ : state) {
        auto handle = spawn(a, hops());
        while (!handle.isDone()) {
            a.runUntilIdle();
            b.runUntilIdle();
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_ResumeOnHop);

} // namespace
} // namespace velmora
