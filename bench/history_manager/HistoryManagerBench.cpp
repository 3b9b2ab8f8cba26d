#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "bench/support/NullHistoryCollaborators.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace velmora {
namespace {

class BenchKeys : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override { return {key(), "bench"}; }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override { return key(); }
    static SymmetricKey key() {
        std::array<std::uint8_t, 32> bytes{};
        bytes.fill(7);
        return SymmetricKey(std::span<const std::uint8_t>(bytes));
    }
};

// A database that accepts every write at once: isolates the manager's own work.
class NullRowStore : public HistoryRowStore {
public:
    Task<HistoryRowWrite> upsertRow(ClipboardHistoryMetadata, std::optional<VelmoraItem>) override {
        co_return HistoryRowWrite{++rid, 1, true};
    }
    Task<std::int64_t> deleteRows(std::vector<std::string> ids) override {
        co_return static_cast<std::int64_t>(ids.size());
    }
    Task<void> close() override { co_return; }
    std::int64_t rid = 0;
};

class NullOpener : public HistoryRowStoreOpener {
public:
    std::shared_ptr<HistoryRowStore> open(const std::filesystem::path&) override {
        return std::make_shared<NullRowStore>();
    }
    void destroyFiles(const std::filesystem::path&) override {}
};

VelmoraItem makeClip(std::int64_t n) {
    VelmoraItem item;
    item.id = "CLIP-" + std::to_string(n);
    item.timestamp = Date(700000000.0 + static_cast<double>(n));
    item.size = 120;
    item.contentTypes = {ClipboardContentType::text};
    item.checksum = "sum-" + item.id;
    item.content = "clip text " + item.id;
    item.preview.text = item.content;
    return item;
}

struct Harness;
void loadHistory(Harness& harness, std::int64_t n);

struct Harness {
    explicit Harness(HistoryRowStoreOpener& opener, std::unique_ptr<HeaderTableIndex> table = nullptr)
        : storage(folder / "EncryptedData", main, main) {
        if (!table) table = std::make_unique<HeaderTableIndex>();
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               storage,
                                               opener,
                                               std::move(table),
                                               search,
                                               companions,
                                               ledgers,
                                               folder / "history.json",
                                               false};
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        runAll();
    }
    void runAll() {
        for (;;) {
            std::size_t ran = main.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle();
            if (ran == 0) return;
        }
    }

    testing::TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor writeQueue{clock};
    ManualExecutor storeQueue{clock};
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    BenchKeys keys;
    EncryptionManager encryption{keys};
    SecureStorageManager storage;
    bench::NullSearchIndex search;
    bench::NullClipCompanions companions;
    bench::NullSyncDeletionRecorder ledgers;
    // The history's components and the manager among them.
    std::unique_ptr<HistoryComponents> parts;
    ClipboardManager* manager = nullptr;
};

// A history of N stored clips: the header table holds their rows and the
// manager has them loaded, as after a launch load of a cut-over store.
std::unique_ptr<HeaderTableIndex> storedRows(std::int64_t n) {
    std::vector<HeaderTableIndex::Table::Entry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        entries.emplace_back(i + 1, ClipboardManager::historyMetadata(makeClip(i)), 1, true);
    }
    return std::make_unique<HeaderTableIndex>(HeaderTableIndex::Table(std::move(entries), true));
}

void loadHistory(Harness& harness, std::int64_t n) {
    // Cut over while the history is still empty, then load the clips.
    harness.manager->insertIntoHistory(makeClip(-1));
    harness.runAll();
    std::vector<VelmoraItem> items;
    items.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) items.push_back(makeClip(i));
    harness.manager->adoptLoadedItems(std::move(items));
}

// Runs one insert per iteration into a loaded history of N clips and times
// either the insert itself or the landing of its queued write.
void insertEachIteration(benchmark::State& state, bool timeLanding) {
    Logger::setMinimumLevel(LogLevel::fault);
    NullOpener opener;
    const std::int64_t n = state.range(0);
    Harness harness(opener, storedRows(n));
    loadHistory(harness, n);
    std::int64_t next = n + 1;
    for (auto _ : state) {
        const VelmoraItem clip = makeClip(next++);
        if (timeLanding) harness.manager->insertIntoHistory(clip);
        const auto start = std::chrono::steady_clock::now();
        if (timeLanding) {
            harness.runAll();
        } else {
            harness.manager->insertIntoHistory(clip);
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        harness.runAll();
    }
    state.counters["history"] = static_cast<double>(harness.manager->clipboardItems().size());
}

// Main-thread time of inserting one new clip into a loaded history of N clips:
// the ordered insert, the queued row write and the limit bookkeeping.
void BM_InsertIntoHistory(benchmark::State& state) { insertEachIteration(state, false); }

// Main-thread time of one queued write landing: its bookkeeping and the header
// table taking the row, with N rows already in the table.
void BM_WriteLanding(benchmark::State& state) { insertEachIteration(state, true); }

// The same landing while a reader holds a snapshot of the header table taken
// after the last copy, as the store's keyword index and paging do: the table
// must not change what the reader sees. Timed: the landing on main and the
// reader dropping its snapshot afterwards (on a background thread in the
// application), the whole CPU the snapshot costs the copy.
void BM_WriteLandingAfterASnapshot(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    NullOpener opener;
    const std::int64_t n = state.range(0);
    Harness harness(opener, storedRows(n));
    loadHistory(harness, n);
    std::int64_t next = n + 1;
    double releasing = 0;
    for (auto _ : state) {
        auto snapshot = harness.parts->storeWriter().headerTable().sharedEntries();
        harness.manager->insertIntoHistory(makeClip(next++));
        const auto start = std::chrono::steady_clock::now();
        harness.runAll();
        const auto landed = std::chrono::steady_clock::now();
        snapshot.reset();
        const auto end = std::chrono::steady_clock::now();
        releasing += std::chrono::duration<double>(end - landed).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["history"] = static_cast<double>(harness.parts->storeWriter().headerTable().count());
    state.counters["release_us"] = benchmark::Counter(releasing * 1e6 / static_cast<double>(state.iterations()));
}

// A change made durable in the real history.sqlite: queue, seal, commit with
// synchronous=FULL, and the durable save's passes over the queues.
void BM_DurableSave(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    BenchKeys keys;
    EncryptionManager encryption(keys);
    ManualClock clock;
    ManualExecutor storeQueue(clock);
    HistoryStoreRowWriterOpener opener(keys, encryption, {}, &storeQueue);
    Harness harness(opener);
    harness.manager->insertIntoHistory(makeClip(0));
    harness.runAll();
    std::int64_t next = 1;
    for (auto _ : state) {
        const VelmoraItem clip = makeClip(next++);
        harness.manager->insertIntoHistory(clip);
        std::unordered_set<std::string> covering{clip.id};
        auto save = spawn(harness.main, harness.parts->storeWriter().saveClipboardHistoryDurably(covering));
        for (;;) {
            std::size_t ran = harness.main.runUntilIdle() + harness.writeQueue.runUntilIdle() +
                              storeQueue.runUntilIdle();
            if (ran == 0) break;
        }
        if (save.result() != ClipboardManager::HistoryWriteOutcome::written) state.SkipWithError("not written");
    }
}

BENCHMARK(BM_InsertIntoHistory)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteLanding)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(50)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(BM_WriteLandingAfterASnapshot)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DurableSave)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace velmora
