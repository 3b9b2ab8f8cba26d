/*
 * Measures how long listing a sealed clip history and reading a few changed clips take, and how
 * far the heap grows meanwhile. The replaced global allocation operators feed two atomic counters,
 * live bytes and their peak, which each benchmark samples and resets at the start of an iteration.
 * A world object builds the history on disk once per benchmark call, outside the timed loop, and
 * removes it when destroyed. Its tasks hop between two manual executors that the calling thread
 * drains itself, so the measured time includes the work of both.
 */
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/sync/CoreDataSyncItemSource.hpp"
#include "app/sync/HistoryFileEncryptedStore.hpp"
#include "app/sync/HistorySyncItemStoreBinding.hpp"
#include "app/sync/SyncTombstoneLedger.hpp"
#include "tests/support/StoredTextClips.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

// Heap accounting for the peak-memory figures: every allocation of the
// program is counted; a benchmark resets the peak before the step it measures.
namespace {

std::atomic<std::size_t> sourceBenchLiveBytes{0};
std::atomic<std::size_t> sourceBenchPeakBytes{0};

void* sourceBenchAllocate(std::size_t size) {
    // The size sits in a header in front of the caller's block, so the release can subtract it
    // without being told. A header as large as max_align_t keeps the returned address as aligned
    // as malloc's. Where that is 16 bytes, a request for 100 allocates 116 and counts 100.
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    const std::size_t live = sourceBenchLiveBytes.fetch_add(size) + size;
    std::size_t peak = sourceBenchPeakBytes.load();
    // A failed exchange reloads peak, so the loop ends once this thread's value is stored or
    // another thread has stored one at least as high. With live at 900 and peak at 800, a rival
    // store of 950 ends it without a write.
    while (live > peak && !sourceBenchPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void sourceBenchRelease(void* pointer) noexcept {
    if (!pointer) return;
    auto* block = reinterpret_cast<std::size_t*>(static_cast<char*>(pointer) - sizeof(std::max_align_t));
    sourceBenchLiveBytes.fetch_sub(*block);
    std::free(block);
}

} // namespace

// These forms must stay replaced together: the release steps back to a header that only the
// allocation above writes, so a block from plain malloc would be freed at the wrong address.
void* operator new(std::size_t size) { return sourceBenchAllocate(size); }
void* operator new[](std::size_t size) { return sourceBenchAllocate(size); }
void operator delete(void* pointer) noexcept { sourceBenchRelease(pointer); }
void operator delete[](void* pointer) noexcept { sourceBenchRelease(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { sourceBenchRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { sourceBenchRelease(pointer); }

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The clips a typical pass seals: the few changed since the last pass.
constexpr int changedClipsPerPass = 20;

// Answers every key ID with the same key, random per world, so what one world seals can't be
// opened by another.
class SourceBenchKeys final : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override { return {key, "bench-key"}; }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override { return key; }
    SymmetricKey key = SymmetricKey::random();
};

// A data folder with `count` clips in history.sqlite, sealed as the app seals
// them, a payload file for every clip (real ones for the changed clips, empty
// ones for the rest: only their existence is looked at), and the item source
// over the production binding.
class SourceBenchWorld {
public:
    SourceBenchWorld(std::int64_t count, bool recheckWantedOnly) {
        // The process ID keeps concurrent runs apart, but two worlds of equal count in one process
        // share this path and must not be alive together.
        folder_ = fs::current_path() /
                  (".velmora-sync-source-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
        // Uses the same key and key ID that the provider hands to encryption_, so the source can
        // open these rows.
        const auto seal = [this](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::seal(plaintext, keys_.key, "bench-key", aad);
        };
        const auto clips = testing::writeStoredTextClips(folder_ / "history.sqlite", count, seal, count);
        storage_ = std::make_unique<SecureStorageManager>(folder_ / "EncryptedData", main_, background_);
        // Needs at least changedClipsPerPass clips, or the iterator would move before the
        // beginning. With 10,000 clips, positions 9,980 to 9,999 get real payloads and 0 to 9,979
        // empty files.
        testing::writeTextPayloads({clips.end() - changedClipsPerPass, clips.end()}, *storage_, encryption_);
        for (auto clip = clips.begin(); clip != clips.end() - changedClipsPerPass; ++clip) {
            std::ofstream(storage_->encryptedDataDirectory() / (clip->first + ".enc"));
        }
        for (auto clip = clips.end() - changedClipsPerPass; clip != clips.end(); ++clip)
            changed_.push_back(clip->first);

        HistorySyncItemStoreBinding::HistoryView view;
        // This closure and the source's two below capture this, so the source must not outlive the
        // world.
        view.databaseURL = [this] { return std::optional<fs::path>(folder_ / "history.sqlite"); };
        view.pendingWrites = [] { return SyncHistoryStoreSnapshot{nullptr, true, {}, {}, false}; };
        view.rowsBeforeCutOver = [] { return std::vector<ClipboardHistoryMetadata>{}; };
        auto deps = HistorySyncItemStoreBinding::make(
            view, *storage_, encryption_, main_, background_,
            std::make_shared<SyncTombstoneLedger>(std::make_unique<SyncTombstoneLedger::InMemory>()));
        // Without it a read re-checks its clips against every row, listed and opened again.
        if (!recheckWantedOnly) deps.historyMetadataFor = nullptr;
        source_ = std::make_shared<CoreDataSyncItemSource>(
            std::make_shared<HistoryFileEncryptedStore>(std::move(deps)),
            [this](const EncryptedData& envelope) { return encryption_.decrypt(envelope); },
            [this](std::span<const std::uint8_t> plaintext) { return encryption_.encrypt(plaintext); },
            maxSyncablePayloadBytes, nullptr);
    }
    ~SourceBenchWorld() {
        // The source goes first because its binding was given a reference to the storage, and both
        // go before their folder is deleted.
        source_.reset();
        storage_.reset();
        fs::remove_all(folder_);
    }

    template <typename T>
    T run(Task<T> task) {
        auto handle = spawn(main_, std::move(task));
        // The sum runs both executors in every round, and the loop ends only when neither had
        // work. A single drain of each would strand a task that returns to main_ after a
        // background step.
        while (main_.runUntilIdle() + background_.runUntilIdle() > 0) {
        }
        return handle.result();
    }

    SyncItemListing listing() { return run(source_->syncableItemListing()); }
    SyncItemReads readChanged(const SyncItemListing& listing) { return run(listing.read(changed_)); }

private:
    fs::path folder_;
    ManualExecutor main_;
    ManualExecutor background_;
    SourceBenchKeys keys_;
    EncryptionManager encryption_{keys_};
    std::unique_ptr<SecureStorageManager> storage_;
    std::shared_ptr<CoreDataSyncItemSource> source_;
    std::vector<std::string> changed_;
};

// Runs during static initialisation, so messages below error level don't add to the timings.
const bool sourceBenchLogQuiet = [] {
    Logger::setMinimumLevel(LogLevel::error);
    return true;
}();

void reportPeak(benchmark::State& state, std::size_t peakAbove) {
    state.counters["peak_heap_MiB"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);
    // Counts the clips in the history, not those read: at 50,000 clips an iteration adds 50,000
    // items even where only 20 are read.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The listing of one pass: every sealed header row opened, each clip sorted
// into its outcome.
void BM_SyncSourceListing(benchmark::State& state) {
    SourceBenchWorld world(state.range(0), true);
    std::size_t peakAbove = 0;
    for (auto _ : state) {
        const std::size_t before = sourceBenchLiveBytes.load();
        // Starting the peak at the live count keeps the later subtraction from going below zero,
        // and leaves the world's own memory out of the figure.
        sourceBenchPeakBytes.store(before);
        const SyncItemListing listing = world.listing();
        peakAbove = std::max(peakAbove, sourceBenchPeakBytes.load() - before);
        if (listing.stamps.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(listing);
    }
    reportPeak(state, peakAbove);
}
BENCHMARK(BM_SyncSourceListing)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// One pass's listing and the read of the clips it seals, the read re-checking
// them against every row again (arg 1 = 0) or against just their own rows
// (arg 1 = 1).
void BM_SyncSourceListingAndRead(benchmark::State& state) {
    SourceBenchWorld world(state.range(0), state.range(1) == 1);
    std::size_t peakAbove = 0;
    for (auto _ : state) {
        const std::size_t before = sourceBenchLiveBytes.load();
        sourceBenchPeakBytes.store(before);
        const SyncItemListing listing = world.listing();
        const SyncItemReads reads = world.readChanged(listing);
        // Taken while the listing and the reads are both still held; the largest iteration is the
        // one reported.
        peakAbove = std::max(peakAbove, sourceBenchPeakBytes.load() - before);
        if (reads.records.size() != static_cast<std::size_t>(changedClipsPerPass)) {
            state.SkipWithError("not every changed clip was read");
        }
        benchmark::DoNotOptimize(reads);
    }
    reportPeak(state, peakAbove);
}
BENCHMARK(BM_SyncSourceListingAndRead)
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({50'000, 0})
    ->Args({50'000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velmora
