#include "app/shell/assembly/HistoryPorts.hpp"
#include "app/sync/HistorySyncItemStoreBinding.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

// Heap accounting for the peak-memory figure: every allocation of the program
// is counted; the benchmark resets the peak before the pass it measures.
namespace {

std::atomic<std::size_t> ingestBenchLiveBytes{0};
std::atomic<std::size_t> ingestBenchPeakBytes{0};

void* ingestBenchAllocate(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    const std::size_t live = ingestBenchLiveBytes.fetch_add(size) + size;
    std::size_t peak = ingestBenchPeakBytes.load();
    while (live > peak && !ingestBenchPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void ingestBenchRelease(void* pointer) noexcept {
    if (!pointer) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    ingestBenchLiveBytes.fetch_sub(*block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return ingestBenchAllocate(size); }
void* operator new[](std::size_t size) { return ingestBenchAllocate(size); }
void operator delete(void* pointer) noexcept { ingestBenchRelease(pointer); }
void operator delete[](void* pointer) noexcept { ingestBenchRelease(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { ingestBenchRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { ingestBenchRelease(pointer); }

namespace velmora {
namespace {

using BenchClock = std::chrono::steady_clock;

struct IngestArrival {
    std::string id{};
    EncryptedData sealed{};
    Date modifiedAt{};
    SyncItemMutableState state{};
};

// `count` received clips as the blob store hands them over: a text of a couple
// of hundred characters each, sealed under the history's key, bound state.
std::vector<IngestArrival> makeArrivals(bench::InMemoryManagerRig& rig, int count) {
    std::vector<IngestArrival> arrivals;
    arrivals.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ClipboardData data;
        data.text = bench::InMemoryManagerRig::meetingNote(i).content;
        data.contentTypes.insert(ClipboardContentType::text);
        const std::string encoded = data.encode();
        IngestArrival arrival;
        arrival.id = "peer-clip-" + std::to_string(i);
        arrival.sealed =
            rig.encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
        arrival.modifiedAt = Date(700'000'000.0 + i);
        arrival.state.openedBoundToItsID = true;
        arrival.state.capturedAt = arrival.modifiedAt;
        arrivals.push_back(std::move(arrival));
    }
    return arrivals;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

// A first sync: every arrival is new to this computer and goes through the
// bridge's ingest closure one at a time, as the engine's apply step awaits
// them; then the pass is finished. Main-executor time is what the history's
// own executor spends per item (the UI thread in the app); the other
// executors stand for the background pool, the history write queue and the
// store's thread.
void BM_SyncIngestFirstPass(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<double> mainMillis;
    double longestSliceMillis = 0;
    // Which step the longest slice belonged to: the item's position, or the count for the pass's end.
    std::size_t longestSliceStep = 0;
    std::size_t peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rig = std::make_unique<bench::InMemoryManagerRig>();
        rig->startManager(true, {}, {&rig->background, {}});
        auto deps = HistorySyncItemStoreBinding::make(
            HistoryPorts::syncHistoryView(*rig->parts), rig->storage, rig->encryption, rig->main,
            rig->background, std::make_shared<SyncTombstoneLedger>(std::make_unique<SyncTombstoneLedger::InMemory>()));
        std::vector<IngestArrival> arrivals = makeArrivals(*rig, count);
        mainMillis.clear();
        mainMillis.reserve(arrivals.size());
        const std::size_t before = ingestBenchLiveBytes.load();
        ingestBenchPeakBytes.store(before);
        state.ResumeTiming();

        auto drain = [&rig, &longestSliceMillis, &longestSliceStep, &mainMillis](auto task) {
            auto handle = spawn(rig->main, std::move(task));
            double onMain = 0;
            for (;;) {
                const auto start = BenchClock::now();
                std::size_t ran = rig->main.runUntilIdle();
                const double slice = std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
                onMain += slice;
                if (slice > longestSliceMillis) {
                    longestSliceMillis = slice;
                    longestSliceStep = mainMillis.size();
                }
                ran += rig->background.runUntilIdle() + rig->writeQueue.runUntilIdle() + rig->storeQueue.runUntilIdle();
                if (ran == 0) break;
            }
            handle.result();
            return onMain;
        };
        for (auto& arrival : arrivals) {
            mainMillis.push_back(drain(
                deps.ingest(arrival.id, std::move(arrival.sealed), 1, arrival.modifiedAt, {"text"}, arrival.state)));
        }
        drain(deps.finishApplying());

        state.PauseTiming();
        peakAbove = std::max(peakAbove, ingestBenchPeakBytes.load() - before);
        if (rig->manager->clipboardItems().size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("not every arrival became a clip");
        }
        deps = {};
        rig.reset();
        state.ResumeTiming();
    }
    state.counters["main_p50_ms"] = percentile(mainMillis, 0.50);
    state.counters["main_p95_ms"] = percentile(mainMillis, 0.95);
    state.counters["main_longest_slice_ms"] = longestSliceMillis;
    state.counters["main_longest_slice_step"] = static_cast<double>(longestSliceStep);
    state.counters["peak_heap_MiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_SyncIngestFirstPass)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
