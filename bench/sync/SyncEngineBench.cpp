#include "core/sync/InMemorySyncBlobStore.hpp"
#include "core/sync/InMemorySyncPassClock.hpp"
#include "core/sync/InMemorySyncRemote.hpp"
#include "core/sync/InMemorySyncTransport.hpp"
#include "core/sync/SyncEngine.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

// Heap accounting for the peak-memory figures: every allocation of the
// program is counted; a benchmark resets the peak before the pass it measures.
namespace {

std::atomic<std::size_t> benchLiveBytes{0};
std::atomic<std::size_t> benchPeakBytes{0};

void* benchAllocate(std::size_t size) {
    // The size is kept in front of the block so delete can count it back.
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    const std::size_t live = benchLiveBytes.fetch_add(size) + size;
    std::size_t peak = benchPeakBytes.load();
    while (live > peak && !benchPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void benchRelease(void* pointer) noexcept {
    if (!pointer) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    benchLiveBytes.fetch_sub(*block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return benchAllocate(size); }
void* operator new[](std::size_t size) { return benchAllocate(size); }
void operator delete(void* pointer) noexcept { benchRelease(pointer); }
void operator delete[](void* pointer) noexcept { benchRelease(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { benchRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { benchRelease(pointer); }

namespace velmora {
namespace {

constexpr int benchItemCount = 10'000;

// The apply-set lines of every pulling pass would otherwise fill the output.
const bool benchLogQuiet = [] {
    Logger::setMinimumLevel(LogLevel::error);
    return true;
}();
constexpr std::size_t benchPayloadBytes = 256;

// One computer and its server, with `items` clips in its history.
struct BenchWorld {
    ManualClock clock;
    std::unique_ptr<ManualExecutor> executor = std::make_unique<ManualExecutor>(clock);
    std::shared_ptr<InMemorySyncRemote> remote = std::make_shared<InMemorySyncRemote>(*executor);
    SymmetricKey vaultKey = SymmetricKey(std::vector<std::uint8_t>(32, 0x42));
    std::function<Date()> now = [this] { return Date::fromTimePoint(clock.wallNow()); };
    std::shared_ptr<InMemorySyncBlobStore> store = std::make_shared<InMemorySyncBlobStore>("bench-A", now);
    std::shared_ptr<InMemorySyncTransport> transport = std::make_shared<InMemorySyncTransport>(
        remote, "bench-A", now, SyncDeletionWitness(vaultKey), InMemorySyncTransport::Options{});
    std::shared_ptr<SyncItemRetryLedger> ledger = std::make_shared<SyncItemRetryLedger>(3, 60.0, 300.0, now);
    std::shared_ptr<InMemorySyncPassClock> passClock = std::make_shared<InMemorySyncPassClock>();

    explicit BenchWorld(int items) {
        for (int i = 0; i < items; ++i) {
            store->write("clip-" + std::to_string(i), Bytes(benchPayloadBytes, static_cast<std::uint8_t>(i)));
        }
    }
    ~BenchWorld() { executor.reset(); }

    SyncOutcome pass() {
        SyncEngine engine(*executor, transport, store,
                          SyncRemoteDeletionTrust::witnessRequired(SyncDeletionWitness(vaultKey)), passClock, ledger);
        auto handle = spawn(*executor, engine.sync());
        executor->runUntilIdle();
        return handle.result();
    }
};

// A pass when nothing changed on either side: 10,000 items listed, pulled
// and reconciled, nothing sealed, pushed or applied.
void BM_SyncPassOverUnchangedItems(benchmark::State& state) {
    BenchWorld world(benchItemCount);
    world.pass();
    for (auto _ : state) {
        const SyncOutcome outcome = world.pass();
        if (outcome.pushed != 0 || outcome.pulled != 0) state.SkipWithError("the pass was not idle");
        benchmark::DoNotOptimize(outcome);
    }
    state.SetItemsProcessed(state.iterations() * benchItemCount);
}
BENCHMARK(BM_SyncPassOverUnchangedItems)->Unit(benchmark::kMillisecond);

// Times one pass of the world `make` builds, and records the most heap the
// pass held beyond what the setup held; `counted` picks what must reach every item.
void measureFirstPass(benchmark::State& state, const std::function<std::unique_ptr<BenchWorld>()>& make,
                      int SyncOutcome::*counted, const char* shortfall) {
    std::size_t peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = make();
        const std::size_t before = benchLiveBytes.load();
        benchPeakBytes.store(before);
        state.ResumeTiming();
        const SyncOutcome outcome = world->pass();
        state.PauseTiming();
        peakAbove = std::max(peakAbove, benchPeakBytes.load() - before);
        if (outcome.*counted != benchItemCount) state.SkipWithError(shortfall);
        world.reset();
        state.ResumeTiming();
    }
    state.counters["peak_heap_MiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * benchItemCount);
}

// The first pass of a computer with 10,000 new items: all sealed and pushed.
void BM_SyncFirstPassPushingNewItems(benchmark::State& state) {
    measureFirstPass(
        state, [] { return std::make_unique<BenchWorld>(benchItemCount); }, &SyncOutcome::pushed,
        "not every item was pushed");
}
BENCHMARK(BM_SyncFirstPassPushingNewItems)->Unit(benchmark::kMillisecond);

// The first pass of a computer joining a server that holds 10,000 items:
// all hydrated and applied.
void BM_SyncFirstPassPullingNewItems(benchmark::State& state) {
    measureFirstPass(
        state,
        [] {
            auto source = std::make_unique<BenchWorld>(benchItemCount);
            source->pass();
            auto world = std::make_unique<BenchWorld>(0);
            for (auto& record : source->remote->records()) world->remote->put(std::move(record));
            return world;
        },
        &SyncOutcome::pulled, "not every item was applied");
}
BENCHMARK(BM_SyncFirstPassPullingNewItems)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
