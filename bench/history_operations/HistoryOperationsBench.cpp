#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "bench/support/InMemoryManagerRig.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

#include <fstream>

namespace velmora {
namespace {

// A manager over the real payload folder, history database and Recently
// Deleted file in a temporary folder, every executor driven by hand.
struct Harness : bench::InMemoryManagerRig {
    Harness() {
        startManager(true);
        runAll();
        Files::ensurePrivateDirectory(folder / "EncryptedData");
    }

    void runAll() { ManualExecutor::runUntilAllIdle({&main, &background, &writeQueue, &storeQueue}); }

    template <typename T>
    T await(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        runAll();
        return handle.result();
    }

    // A clip whose payload file exists (its bytes do not matter to a clear or a delete).
    VelmoraItem clipWithPayload(const std::string& id, double timestamp) {
        std::ofstream(folder / "EncryptedData" / (id + ".enc")) << "sealed";
        return testing::clip(id, timestamp, 2048);
    }

    void fill(int count, const std::string& prefix) {
        for (int i = 0; i < count; ++i) {
            manager->insertIntoHistory(clipWithPayload(prefix + std::to_string(i), 1000 + i));
        }
        runAll();
    }

};

// Clearing a history of 10,000 unpinned clips (with 50 pinned ones kept): the
// list, the database rows, Recently Deleted keeping them all (one sealed file
// write) and the removal of every clip's companions.
void BM_ClearTenThousandClips(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Harness harness;
        harness.fill(10'000, "C");
        for (int i = 0; i < 50; ++i) harness.manager->insertIntoHistory(testing::pinnedClip("P" + std::to_string(i), 1, 1));
        harness.runAll();
        (void)harness.await(harness.parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
        state.ResumeTiming();

        harness.await(harness.parts->removal().clearHistory(true));

        state.PauseTiming();
        if (harness.manager->clipboardItems().size() != 50) state.SkipWithError("clear left the wrong clips");
        state.counters["kept"] = static_cast<double>(harness.parts->recentlyDeletedBin().rows.get().size());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearTenThousandClips)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Deleting one clip while Recently Deleted holds 5,000: keeping it rewrites the
// whole sealed Recently Deleted file.
void BM_DeleteWithFiveThousandInRecentlyDeleted(benchmark::State& state) {
    Harness harness;
    harness.fill(5'000, "B");
    harness.await(harness.parts->removal().clearHistory(true));
    if (harness.parts->recentlyDeletedBin().rows.get().size() != 5'000) {
        state.SkipWithError("Recently Deleted was not filled");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++n;
        const VelmoraItem item = harness.clipWithPayload("D" + std::to_string(n), 10'000 + n);
        harness.manager->insertIntoHistory(item);
        harness.runAll();
        // Past the delete rate limit's window.
        harness.main.advance(std::chrono::seconds(60));
        harness.runAll();
        state.ResumeTiming();

        if (harness.await(harness.parts->removal().deleteClip(item)) != HistoryClipDeletion::Result::deleted) {
            state.SkipWithError("the delete was refused");
            return;
        }
    }
    state.counters["binRows"] = static_cast<double>(harness.parts->recentlyDeletedBin().rows.get().size());
    std::error_code error;
    state.counters["fileBytes"] =
        static_cast<double>(std::filesystem::file_size(harness.folder / "recently-deleted.json", error));
}
BENCHMARK(BM_DeleteWithFiveThousandInRecentlyDeleted)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
} // namespace velmora
