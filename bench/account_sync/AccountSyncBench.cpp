// Sync through the test account service on loopback, over the account transport with real HTTPS:
// BM_ThousandClipsFromAToB is one push pass of 1,000 new text clips on A and the pull pass that
// brings them to B (each round a fresh service and account); BM_UnchangedPassOver10000 is one
// pass of a computer whose 10,000 clips the service already holds (the conditional listing, the
// reconciliation, nothing sent). Peak resident memory of the process is reported as counters
// (both computers share it). Run on two cores (taskset -c 0,1).

#include "tests/support/AccountSyncComputers.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <string>

namespace velmora {
namespace {

using testing::AccountSyncComputer;
using testing::AccountSyncWorld;
using testing::accountSyncText;

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void fill(AccountSyncComputer& computer, int count) {
    for (int i = 0; i < count; ++i) {
        computer.store->write("clip-" + std::to_string(i),
                              accountSyncText("A clip of ordinary length, number " + std::to_string(i) +
                                              ", copied from a browser window on the first computer."));
    }
}

void BM_ThousandClipsFromAToB(benchmark::State& state) {
    double pushSeconds = 0;
    double pullSeconds = 0;
    for (auto _ : state) {
        AccountSyncWorld world;
        AccountSyncComputer a = world.computer("device-A");
        AccountSyncComputer b = world.computer("device-B");
        fill(a, 1000);
        world.token(false);

        const auto started = std::chrono::steady_clock::now();
        const SyncOutcome pushed = world.pass(a);
        const auto between = std::chrono::steady_clock::now();
        const SyncOutcome pulled = world.pass(b);
        const auto ended = std::chrono::steady_clock::now();
        pushSeconds += std::chrono::duration<double>(between - started).count();
        pullSeconds += std::chrono::duration<double>(ended - between).count();
        if (pushed.pushed != 1000 || pulled.pulled != 1000) state.SkipWithError("the clips did not all travel");
        // Only the two passes count; the service's set-up and tear-down do not.
        state.SetIterationTime(std::chrono::duration<double>(ended - started).count());
    }
    state.counters["push_pass_s"] = benchmark::Counter(pushSeconds, benchmark::Counter::kAvgIterations);
    state.counters["pull_pass_s"] = benchmark::Counter(pullSeconds, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_ThousandClipsFromAToB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_UnchangedPassOver10000(benchmark::State& state) {
    AccountSyncWorld world;
    AccountSyncComputer a = world.computer("device-A");
    fill(a, 10000);
    if (world.pass(a).pushed != 10000) state.SkipWithError("the clips did not all go up");
    world.pass(a);
    for (auto _ : state) {
        const SyncOutcome outcome = world.pass(a);
        if (outcome.pushed != 0 || outcome.pulled != 0) state.SkipWithError("an unchanged pass moved something");
    }
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}
BENCHMARK(BM_UnchangedPassOver10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace velmora
