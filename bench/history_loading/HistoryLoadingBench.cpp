#include "bench/support/NullHistoryCollaborators.hpp"
#include "tests/support/StoredTextClips.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryStoreBrowser.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "app/search/UnlockScopedKeywordIndex.hpp"
#include "bench/support/NullHistoryCollaborators.hpp"
#include "core/history/HistoryLaunchPage.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/FlatJSONObject.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/support/StoredTextClips.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// Heap blocks taken through operator new and not yet given back: the blocks a
// loaded history holds (strings, vectors, nodes), counted beside their bytes.
std::atomic<std::int64_t> liveHeapBlocks{0};

} // namespace

void* operator new(std::size_t bytes) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    liveHeapBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block != nullptr) liveHeapBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* block) noexcept {
    if (block == nullptr) return;
    liveHeapBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Bytes the heap hands out now (small blocks and mapped ones).
double heapBytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

class BenchKeys : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override { return {key, "bench-key"}; }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override { return key; }
    SymmetricKey key = SymmetricKey::random();
};

// A data folder holding `count` clips in history.sqlite, each with its header
// row and overview, and payload files for the newest 600 (the launch window).
class StoredHistory {
public:
    explicit StoredHistory(std::int64_t count) {
        // A private folder of this run, beside the working folder (not a shared /tmp).
        folder_ = fs::current_path() / (".velmora-loading-bench-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(count));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
        const auto seal = [this](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::seal(plaintext, keys.key, "bench-key", aad);
        };
        payloads_ = testing::writeStoredTextClips(folder_ / "history.sqlite", count, seal);
    }
    ~StoredHistory() { fs::remove_all(folder_); }

    void writePayloads(const SecureStorageManager& storage, EncryptionManager& encryption) {
        testing::writeTextPayloads(payloads_, storage, encryption);
    }

    // The record of the popup's first page (the newest clips first), as a quit leaves it.
    void writeLaunchPage() {
        const auto seal = [this](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::seal(plaintext, keys.key, "bench-key", aad);
        };
        std::vector<std::string> ids;
        for (auto it = payloads_.rbegin(); it != payloads_.rend() && ids.size() < HistoryLaunchPage::maxIDs; ++it) {
            ids.push_back(it->first);
        }
        HistoryStore store(folder_ / "history.sqlite");
        syncWait(store.setLaunchPage(HistoryLaunchPage::seal(ids, seal)));
        syncWait(store.close());
    }

    const fs::path& folder() const { return folder_; }
    BenchKeys keys;

private:
    fs::path folder_;
    std::vector<std::pair<std::string, std::string>> payloads_;
};

// A field of /proc/self/status in MiB ("VmRSS:" resident now, "VmHWM:" its peak).
double statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return static_cast<double>(std::stoll(line.substr(field.size()))) / 1024.0;
    }
    return 0;
}

// One manager over a stored history, its executors driven on the bench thread
// and the header rows opened on a pool of the machine's cores.
struct LaunchRig {
    explicit LaunchRig(StoredHistory& history) : history(history) {
        storage = std::make_unique<SecureStorageManager>(history.folder() / "EncryptedData", main, background);
    }
    std::unique_ptr<HistoryComponents> makeManager(bool shouldLoad) {
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               *storage,
                                               opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               search,
                                               companions,
                                               ledgers,
                                               history.folder() / "history.json",
                                               shouldLoad};
        dependencies.loading.background = &background;
        dependencies.loading.concurrent = &pool;
        return std::make_unique<HistoryComponents>(std::move(dependencies));
    }
    bool runOne() { return main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne(); }
    template <typename T>
    T wait(JoinHandle<T>& handle) {
        while (!handle.isDone()) {
            if (!runOne()) std::this_thread::yield();
        }
        return handle.result();
    }
    void drain() {
        for (int idle = 0; idle < 1000;) {
            if (runOne()) {
                idle = 0;
            } else {
                ++idle;
                std::this_thread::yield();
            }
        }
    }

    StoredHistory& history;
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor writeQueue{clock};
    ManualExecutor storeQueue{clock};
    ManualExecutor background{clock};
    ThreadPool pool{"history-load"};
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    EncryptionManager encryption{history.keys};
    std::unique_ptr<SecureStorageManager> storage;
    HistoryStoreRowWriterOpener opener{history.keys, encryption, ClipSecretCheck::holdsSecret, &storeQueue};
    bench::NullSearchIndex search;
    bench::NullClipCompanions companions;
    bench::NullSyncDeletionRecorder ledgers;
};

// From the start of the launch load to the history marked loaded and merged:
// header rows opened, the 500 newest clips rebuilt from their payloads, the
// cut-over checked against the table.
void BM_LaunchToHistoryLoaded(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    const auto count = state.range(0);
    StoredHistory history(count);
    LaunchRig rig(history);
    history.writePayloads(*rig.storage, rig.encryption);
    double heldMiB = 0;
    double heapBytes = 0;
    double heapBlocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = statusMiB("VmRSS:");
        ::malloc_trim(0);
        const double heapBefore = heapBytesInUse();
        const auto blocksBefore = liveHeapBlocks.load();
        auto manager = rig.makeManager(true);
        rig.drain();
        state.ResumeTiming();
        auto loading = spawn(rig.main, manager->launchLoad().loadClipboardHistory());
        while (manager->launchLoad().isLoadingHistory.get() || !manager->launchLoad().isHistoryLoaded()) {
            if (!rig.runOne()) std::this_thread::yield();
        }
        state.PauseTiming();
        heldMiB = std::max(heldMiB, statusMiB("VmRSS:") - before);
        heapBytes = std::max(heapBytes, heapBytesInUse() - heapBefore);
        heapBlocks = std::max(heapBlocks, static_cast<double>(liveHeapBlocks.load() - blocksBefore));
        rig.wait(loading);
        rig.drain();
        const auto held = static_cast<std::int64_t>(manager->manager().clipboardItems().size() +
                                                    manager->manager().unloadedHistoryRows().size());
        if (held != count) state.SkipWithError("the load did not hold every stored clip");
        manager.reset();
        rig.drain();
        state.ResumeTiming();
    }
    state.counters["clips"] = static_cast<double>(count);
    // Resident memory the loaded manager added to the process (its clips, rows and tables).
    state.counters["loaded_RSS_MiB"] = heldMiB;
    // Per stored clip: the heap bytes and blocks the loaded manager holds, and
    // the room of a header row and of its table entry (entries sit in slots of
    // their own pool, beside their 16-byte shared count).
    const double clips = static_cast<double>(std::max<std::int64_t>(count, 1));
    state.counters["heap_bytes_per_clip"] = heapBytes / clips;
    state.counters["heap_blocks_per_clip"] = heapBlocks / clips;
    state.counters["row_bytes"] = static_cast<double>(sizeof(ClipboardHistoryMetadata));
    state.counters["entry_bytes"] = static_cast<double>(sizeof(HeaderTableIndex::Table::Entry));
    state.counters["bytes_per_clip"] = (heapBytes + clips * static_cast<double>(sizeof(HeaderTableIndex::Table::Entry) + 16)) / clips;
}
BENCHMARK(BM_LaunchToHistoryLoaded)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// After a quit: from the start of the launch load to the popup's first page
// shown (the time of the benchmark), and on to the whole history loaded (the
// counter whole_ms), with the first page read first.
void BM_LaunchToFirstPage(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    const auto count = state.range(0);
    StoredHistory history(count);
    LaunchRig rig(history);
    history.writePayloads(*rig.storage, rig.encryption);
    double wholeMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        history.writeLaunchPage();
        auto manager = rig.makeManager(true);
        rig.drain();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto loading = spawn(rig.main, manager->launchLoad().loadClipboardHistory());
        while (!manager->launchLoad().showsFirstPageOnly() && !manager->launchLoad().isHistoryLoaded()) {
            if (!rig.runOne()) std::this_thread::yield();
        }
        state.PauseTiming();
        if (manager->launchLoad().isHistoryLoaded()) state.SkipWithError("the launch showed no first page");
        while (manager->launchLoad().isLoadingHistory.get() || !manager->launchLoad().isHistoryLoaded()) {
            if (!rig.runOne()) std::this_thread::yield();
        }
        wholeMs = std::max(wholeMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        rig.wait(loading);
        rig.drain();
        manager.reset();
        rig.drain();
        state.ResumeTiming();
    }
    state.counters["clips"] = static_cast<double>(count);
    state.counters["whole_ms"] = wholeMs;
}
BENCHMARK(BM_LaunchToFirstPage)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the history marked loaded to settled: the launch's follow-up work
// (the retention sweep, the overview backfill and the store keyword index
// warmed in the background) until every executor is idle. The longest main
// executor step of that time is reported too: the follow-up must not hold
// the main thread.
void BM_LoadedToSettled(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    const auto count = state.range(0);
    StoredHistory history(count);
    LaunchRig rig(history);
    history.writePayloads(*rig.storage, rig.encryption);
    double longestMainStepMs = 0;
    double settledMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = statusMiB("VmRSS:");
        auto manager = rig.makeManager(true);
        rig.drain();
        auto loading = spawn(rig.main, manager->launchLoad().loadClipboardHistory());
        while (manager->launchLoad().isLoadingHistory.get() || !manager->launchLoad().isHistoryLoaded()) {
            if (!rig.runOne()) std::this_thread::yield();
        }
        state.ResumeTiming();
        // Settled once the index is warm and nothing is left to run for a while.
        auto warmed = [&manager] {
            return ScaleEnvelopeProbe::cachedStoreKeywordIndex(HistoryStoreBrowser::storeKeywordIndexKey(
                       manager->storePaging().headerTableEntries(),
                       *manager->storePaging().storeSnapshot(false).loadedByID)) != nullptr;
        };
        for (int idle = 0; idle < 1000 || !warmed();) {
            if (idle >= 1000) idle = 0;
            const auto start = std::chrono::steady_clock::now();
            const bool ranMain = rig.main.runOne();
            if (ranMain) {
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                longestMainStepMs = std::max(longestMainStepMs, ms);
            }
            if (ranMain || rig.background.runOne() || rig.writeQueue.runOne() || rig.storeQueue.runOne()) {
                idle = 0;
            } else {
                ++idle;
                std::this_thread::yield();
            }
        }
        state.PauseTiming();
        settledMiB = std::max(settledMiB, statusMiB("VmRSS:") - before);
        rig.wait(loading);
        // The next manager builds its own index.
        manager->storeWriter().vaultLockCounter()->increment();
        ScaleEnvelopeProbe::clearKeywordIndex();
        manager.reset();
        rig.drain();
        state.ResumeTiming();
    }
    state.counters["clips"] = static_cast<double>(count);
    state.counters["longest_main_step_ms"] = longestMainStepMs;
    state.counters["settled_RSS_MiB"] = settledMiB;
}
BENCHMARK(BM_LoadedToSettled)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- the launch's steps, each beside its floor ------------------------------------------------
//
// The same stored rows as the launch reads them, one step at a time on the
// calling thread, so that each step's time is read against the floor the
// format sets (a key derived and an AES-GCM open for every row).

// The launch query: every row's id and sealed header read in one statement,
// 2,048 rows a slice with the slices' buffers going round, as the launch
// reads them. Arg 1: 0 the pages copied in by the system's reads, 1 the file
// mapped for the read.
void BM_LaunchQuery(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    StoredHistory history(state.range(0));
    const auto pageReads = state.range(1) != 0 ? HistoryStore::PageReads::mapped : HistoryStore::PageReads::copied;
    HistoryStore store(history.folder() / "history.sqlite");
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<HistoryStore::StoredMetaRow> spare;
        std::size_t bytes = 0;
        auto exchange = [&spare, &bytes](std::vector<HistoryStore::StoredMetaRow> slice) {
            for (const auto& row : slice) bytes += row.meta.size() + row.id.size();
            return std::exchange(spare, std::move(slice));
        };
        rows = syncWait(store.allClipMetaRowSlices(HistoryLaunchReader::defaultSliceRows, exchange, pageReads));
        benchmark::DoNotOptimize(bytes);
    }
    if (rows != static_cast<std::size_t>(state.range(0))) state.SkipWithError("the query missed rows");
    state.counters["rows"] = static_cast<double>(rows);
    syncWait(store.close());
}
BENCHMARK(BM_LaunchQuery)->Args({100'000, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening every stored header row. Arg 1: 0 the floor, the key derived and
// the AES-GCM open of each row and nothing more; 1 opened and decoded the way
// the launch decoded rows before (the quick object reader, then the row read
// from that object); 2 opened and decoded as the launch does now.
void BM_LaunchRowOpening(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    StoredHistory history(state.range(0));
    std::vector<HistoryStore::StoredMetaRow> rows;
    {
        HistoryStore store(history.folder() / "history.sqlite");
        rows = syncWait(store.allClipMetaRows());
        syncWait(store.close());
    }
    const SymmetricKey& key = history.keys.key;
    const HistoryStoreEnvelope::OpenFunction open = [&key](std::span<const std::uint8_t> blob,
                                                           std::span<const std::uint8_t> aad) {
        return HistoryStoreEnvelope::open(blob, key, aad);
    };
    const auto mode = state.range(1);
    std::size_t opened = 0;
    for (auto _ : state) {
        opened = 0;
        for (const auto& row : rows) {
            if (mode == 0) {
                const Bytes aad = HistoryStoreEnvelope::metaAAD(row.id, HistoryStoreEnvelope::metaLabel);
                const Bytes padded = open(row.meta, aad);
                benchmark::DoNotOptimize(padded.data());
                opened += padded.empty() ? 0 : 1;
            } else if (mode == 1) {
                const Bytes aad = HistoryStoreEnvelope::metaAAD(row.id, HistoryStoreEnvelope::metaLabel);
                const Bytes padded = open(row.meta, aad);
                const auto json = HistoryStoreEnvelope::unpaddedMeta(padded);
                const auto flat =
                    FlatJSONObject::parse(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
                auto decoded = flat ? ClipboardHistoryMetadata::fromFlatJSON(*flat) : std::nullopt;
                if (decoded && decoded->id == row.id) ++opened;
                benchmark::DoNotOptimize(decoded);
            } else {
                auto decoded = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                    row.meta, row.id, HistoryStoreEnvelope::metaLabel, open);
                ++opened;
                benchmark::DoNotOptimize(decoded);
            }
        }
    }
    if (opened != rows.size()) state.SkipWithError("rows did not open");
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(rows.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LaunchRowOpening)
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({100'000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The decode alone, over every opened row's text. Arg 1: 0 the quick object
// reader, then the row read from that object (as before); 1 the row read
// straight from its text (as now).
void BM_HeaderRowDecode(benchmark::State& state) {
    Logger::setMinimumLevel(LogLevel::fault);
    StoredHistory history(state.range(0));
    std::vector<std::string> texts;
    {
        HistoryStore store(history.folder() / "history.sqlite");
        for (const auto& row : syncWait(store.allClipMetaRows())) {
            const Bytes padded = HistoryStoreEnvelope::open(
                row.meta, history.keys.key, HistoryStoreEnvelope::metaAAD(row.id, HistoryStoreEnvelope::metaLabel));
            const auto json = HistoryStoreEnvelope::unpaddedMeta(padded);
            texts.emplace_back(reinterpret_cast<const char*>(json.data()), json.size());
        }
        syncWait(store.close());
    }
    const bool direct = state.range(1) != 0;
    std::size_t decodedRows = 0;
    for (auto _ : state) {
        decodedRows = 0;
        for (const auto& text : texts) {
            std::optional<ClipboardHistoryMetadata> row;
            if (direct) {
                std::int64_t revision = 0;
                row = ClipboardHistoryMetadata::fromStoredText(text, revision);
            } else if (const auto flat = FlatJSONObject::parse(text)) {
                row = ClipboardHistoryMetadata::fromFlatJSON(*flat);
            }
            if (row) ++decodedRows;
            benchmark::DoNotOptimize(row);
        }
    }
    if (decodedRows != texts.size()) state.SkipWithError("rows did not decode");
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(texts.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HeaderRowDecode)->Args({100'000, 0})->Args({100'000, 1})->Unit(benchmark::kMillisecond)->Iterations(5);

struct LoadedStore {
    explicit LoadedStore(std::int64_t count) : history(count), rig(history) {
        Logger::setMinimumLevel(LogLevel::fault);
        history.writePayloads(*rig.storage, rig.encryption);
        manager = rig.makeManager(true);
        auto loading = spawn(rig.main, manager->launchLoad().loadClipboardHistory());
        rig.wait(loading);
        rig.drain();
    }
    StoredHistory history;
    LaunchRig rig;
    std::unique_ptr<HistoryComponents> manager;
};

LoadedStore& loaded50k() {
    static LoadedStore store(50'000);
    return store;
}

LoadedStore& loaded100k() {
    static LoadedStore store(100'000);
    return store;
}

// Typing a query into the store-backed search over 100,000 clips with the
// keyword index warm: one search per keystroke (each prefix of the query),
// as the popup runs them. Reports the mean and the 95th percentile of a
// keystroke. Arg 0: the popup's search with a window of 50; arg 1: the
// plain-text search of the whole store.
void BM_StoreSearchTyping(benchmark::State& state) {
    auto& loaded = loaded100k();
    const bool wholeStore = state.range(0) != 0;
    const std::vector<std::string> typed = {"t", "to", "top", "topi", "topic", "topic ", "topic 4", "topic 42"};
    std::vector<double> keystrokes;
    for (auto _ : state) {
        double total = 0;
        for (const auto& query : typed) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<VelmoraItem> found;
            if (wholeStore) {
                auto searching = spawn(loaded.rig.main, loaded.manager->storeSearch().searchHistoryViaStore(query));
                found = loaded.rig.wait(searching);
            } else {
                auto searching =
                    spawn(loaded.rig.main, loaded.manager->storeSearch().searchHistoryStore(query, 50, nullptr, {}));
                found = loaded.rig.wait(searching);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            keystrokes.push_back(seconds);
            total += seconds;
            if (found.empty()) state.SkipWithError("nothing found");
            benchmark::DoNotOptimize(found);
        }
        state.SetIterationTime(total / static_cast<double>(typed.size()));
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    const auto at = static_cast<std::size_t>(0.95 * static_cast<double>(keystrokes.size() - 1));
    state.counters["p95_keystroke_ms"] = keystrokes.empty() ? 0.0 : keystrokes[at] * 1000.0;
    state.counters["rows"] = static_cast<double>(loaded.manager->storeWriter().headerTable().count());
}
BENCHMARK(BM_StoreSearchTyping)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The CPU time of the whole process (every thread), in seconds.
double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One copy into a 100,000-row store whose keyword index is built: the clip
// inserted, its row written, and the store's keyword index brought up to date
// for the new table, as the popup asks after every change of the history.
// Arg 0: the index alone; 1: with a search standing in the popup, which runs
// again over the new table. Reported: the process's CPU time per copy (every
// thread) beside the wall time.
void BM_CopyIntoIndexedStore(benchmark::State& state) {
    auto& loaded = loaded100k();
    const bool searchStanding = state.range(0) != 0;
    auto& manager = *loaded.manager;
    // The index installed is the one of the table as it stands (told by the list's identity, so
    // that the bench itself hashes no rows).
    auto warmed = [&manager] {
        const auto latest = ScaleEnvelopeProbe::latestStoreKeywordIndex();
        return latest && latest->source.entries == manager.storePaging().sharedHeaderTableEntries();
    };
    // The row written, the index asked for and everything run to its end; asked again while
    // the table has changed since (the overview's write landing marks the row).
    double indexCPU = 0;
    auto settle = [&] {
        loaded.rig.drain();
        const double indexStart = processCPUSeconds();
        do {
            manager.storeSearch().prewarmStoreKeywordIndexInBackground();
            loaded.rig.drain();
        } while (!warmed());
        indexCPU += processCPUSeconds() - indexStart;
    };
    settle();
    indexCPU = 0;
    static int copies = 0;
    double cpu = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        const double cpuStart = processCPUSeconds();
        const auto start = std::chrono::steady_clock::now();
        ++copies;
        manager.manager().insertIntoHistory(testing::clip("bench-copy-" + std::to_string(copies), 900000000.0 + copies));
        settle();
        if (searchStanding) {
            const double searchStart = processCPUSeconds();
            auto searching = spawn(loaded.rig.main, manager.storeSearch().searchHistoryStore("topic 5", 50, nullptr, {}));
            found = loaded.rig.wait(searching).size();
            if (found == 0) state.SkipWithError("nothing found");
            indexCPU += processCPUSeconds() - searchStart;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu += processCPUSeconds() - cpuStart;
    }
    state.counters["cpu_ms_per_copy"] = 1000.0 * cpu / static_cast<double>(state.iterations());
    // Of which the index brought up to date (and the standing search run again).
    state.counters["index_cpu_ms"] = 1000.0 * indexCPU / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(manager.storeWriter().headerTable().count());
}
BENCHMARK(BM_CopyIntoIndexedStore)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageFromHistoryStore(benchmark::State& state) {
    auto& loaded = loaded50k();
    const bool filtered = state.range(1) != 0;
    std::function<bool(const VelmoraItem&)> matching;
    if (filtered) matching = [](const VelmoraItem& item) { return item.content.ends_with(" 3"); };
    for (auto _ : state) {
        auto paging =
            spawn(loaded.rig.main, loaded.manager->storePaging().pageFromHistoryStore(state.range(0), matching, {}));
        auto page = loaded.rig.wait(paging);
        if (page.empty()) state.SkipWithError("empty page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_PageFromHistoryStore)->Args({50, 0})->Args({200, 0})->Args({50, 1})->Unit(benchmark::kMillisecond);

// Building the store keyword index over every row: overviews read in batches
// of 512 and opened on up to eight tasks.
void BM_StoreKeywordIndexWarming(benchmark::State& state) {
    auto& loaded = loaded50k();
    auto snapshot = std::make_shared<HistoryStorePaging::Snapshot>(loaded.manager->storePaging().storeSnapshot());
    auto entries = std::move(snapshot->entries);
    snapshot->entries.reset();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh unlock: the previous index is purged with its lock count.
        snapshot->locks->increment();
        snapshot->locks = std::make_shared<VaultLockCounter>();
        snapshot->locksAtStart = 0;
        std::shared_ptr<const HistoryStorePaging::Snapshot> frozen = snapshot;
        state.ResumeTiming();
        auto warming = spawn(loaded.rig.pool, HistoryStoreBrowser::warmStoreKeywordIndex(frozen, entries));
        auto index = loaded.rig.wait(warming);
        if (!index || index->itemCount() != entries->size()) state.SkipWithError("index not built");
    }
    state.counters["rows"] = static_cast<double>(entries->size());
}
BENCHMARK(BM_StoreKeywordIndexWarming)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace velmora
