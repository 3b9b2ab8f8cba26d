#include "app/history/HistoryLaunchReader.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/DeferredRowOverviews.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "core/history/HistoryStoreMigration.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace velmora {

namespace {

std::int64_t launchRowVersion(const ClipboardHistoryMetadata& row) { return row.syncRevision.value_or(1); }

// Slices of sealed rows handed to the pool to open, and given back once
// opened. The store's queue asks for a used slice each time it hands one
// over; it waits while `ahead` slices are still out, but never longer than
// `longestWait`, so a pool kept busy elsewhere only costs memory, never the
// read.
class MetaRowSlices {
public:
    using Rows = std::vector<HistoryStore::StoredMetaRow>;
    static constexpr std::chrono::milliseconds longestWait{50};

    explicit MetaRowSlices(std::size_t ahead) : ahead_(ahead) {}

    // On the store's queue, before a slice goes to the pool.
    void handOut() {
        MutexLock lock(mutex_);
        ++out_;
    }

    // On the store's queue, for the rows to read the next slice into.
    Rows next() {
        MutexUniqueLock lock(mutex_);
        lock.waitFor(given_, longestWait, [this]() REQUIRES(mutex_) { return out_ < ahead_; });
        if (spare_.empty()) return {};
        Rows rows = std::move(spare_.back());
        spare_.pop_back();
        return rows;
    }

    // On the pool, once a slice is opened.
    void giveBack(Rows rows) {
        {
            MutexLock lock(mutex_);
            --out_;
            if (spare_.size() < ahead_) spare_.push_back(std::move(rows));
        }
        given_.notify_one();
    }

private:
    const std::size_t ahead_;
    Mutex mutex_;
    std::condition_variable given_;
    std::size_t out_ GUARDED_BY(mutex_) = 0;
    std::vector<Rows> spare_ GUARDED_BY(mutex_);
};

// A clip of the launch window rebuilt from its payload, or why it was not,
// or that the launch holds it already.
struct RebuiltRow {
    std::optional<VelmoraItem> item;
    std::exception_ptr error;
    bool held = false;
};

// Window clips rebuilt in one run on the pool.
constexpr std::size_t rebuildRunRows = 64;

template <typename Rebuild>
Task<std::vector<RebuiltRow>> rebuildRun(const Rebuild& rebuild, std::size_t begin, std::size_t end) {
    co_return rebuild(begin, end);
}

// Slices the store may read ahead of the pool: one for each core the pool
// runs on and one waiting, at most 8. Each slice out is some 1.4 MiB of sealed
// rows held at the launch's peak, and the pool opens no more at once than it
// has threads, so a machine of few cores keeps only a few.
std::size_t slicesAhead() { return std::min<std::size_t>(8, ThreadPool::usableCoreCount() + 1); }

Task<PayloadFolderAgreement::StoreDigest> digestOfEntries(std::shared_ptr<const ClipHeaderTable::Entries> entries) {
    co_return HeldStoreIDs::digestOf(*entries);
}

// The rows are the task's own copy (it shares the list's chunks), so the read's result may
// go before the count ends.
Task<UnloadedRowTally> countTally(UnloadedRowTally tally, HistoryRowList rows) {
    tally.count(rows);
    co_return tally;
}

} // namespace

Task<HistoryLoadResult> HistoryLaunchReader::read(Environment env, HistoryLaunchReadInputs inputs) {
    const Logger logger("HistoryLaunchReader");
    const HistoryStoreEnvelope::OpenFunction& open = env.open;
    struct Opened {
        std::vector<ClipHeaderTable::EntryPointer> entries;
        std::vector<std::string> unreadable;
        // What kept the first of them closed, for the line that counts them.
        std::string firstFailure;
    };
    using MetaRows = std::vector<HistoryStore::StoredMetaRow>;
    auto openChunk = [](MetaRows rows, HistoryStoreEnvelope::OpenFunction open,
                        std::shared_ptr<MetaRowSlices> slices) -> Task<Opened> {
        Opened opened;
        opened.entries.reserve(rows.size());
        for (const auto& row : rows) {
            try {
                auto meta = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                    row.meta, row.id, HistoryStoreEnvelope::metaLabel, open);
                opened.entries.push_back(ClipHeaderTable::makeEntry(row.rid, std::move(meta.row), meta.overviewRevision,
                                                                    row.hasOverview));
            } catch (...) {
                if (opened.unreadable.empty()) opened.firstFailure = currentExceptionTypeName();
                opened.unreadable.push_back(row.id);
            }
        }
        if (slices) slices->giveBack(std::move(rows));
        co_return opened;
    };
    // The rows are opened a slice at a time while the store reads the next
    // one. An opened slice goes back to the store to be read into again, and
    // the store waits while too many slices are still to be opened: the sealed
    // rows take the same few buffers from the first slice to the last. Without
    // a pool the slices wait and are opened here, in order.
    std::vector<JoinHandle<Opened>> opening;
    std::vector<MetaRows> unopened;
    const auto slices = env.concurrent != nullptr ? std::make_shared<MetaRowSlices>(slicesAhead()) : nullptr;
    std::size_t rowCount = 0;
    std::optional<Bytes> record;
    std::exception_ptr readFailure;
    try {
        auto receive = [&opening, &unopened, &env, &open, &openChunk, &slices](MetaRows slice) -> MetaRows {
            if (!slices) {
                unopened.push_back(std::move(slice));
                return {};
            }
            slices->handOut();
            Task<Opened> chunk = openChunk(std::move(slice), open, slices);
            opening.push_back(spawn(*env.concurrent, std::move(chunk)));
            return slices->next();
        };
        // Read with copied pages, not through a mapping of the file: a mapping
        // spares the copies (the whole read ends some 60 ms sooner over 100,000
        // rows) but every page it touches counts as the process's own memory
        // until it goes, which raised the launch's peak by some 80 MiB. The
        // popup's first page is shown before this read either way.
        Task<std::size_t> listing = inputs.store->allClipMetaRowSlices(env.sliceRows, receive);
        rowCount = co_await std::move(listing);
        Task<std::optional<Bytes>> recordReading = inputs.store->storeInfo(HistoryStoreMigration::storeInfoKey);
        record = co_await std::move(recordReading);
    } catch (...) {
        readFailure = std::current_exception();
    }
    if (readFailure) {
        for (auto& chunk : opening) (void)co_await chunk;
        co_await resumeOn(env.main);
        if (env.storeWasErased && env.storeWasErased(inputs.store)) {
            logger.info("history.sqlite was erased while the launch read it (CLIP-1607)");
            co_return HistoryLoadResult::empty();
        }
        logger.error("The launch read of history.sqlite failed: {}", {pub(exceptionDescription(readFailure))});
        logger.error("history.sqlite could not be read; the history is left unread (CLIP-1607)");
        HistoryLoadResult unread = HistoryLoadResult::leftUnread(false);
        unread.storeFailure = readFailure;
        co_return unread;
    }
    co_await resumeOn(env.background);

    std::vector<ClipHeaderTable::EntryPointer> entries;
    entries.reserve(rowCount);
    std::unordered_set<std::string> unreadable;
    std::string firstFailure;
    // The unloaded rows are counted once the window is known, in an index made
    // now, before the working sets of the rest of the read.
    UnloadedRowTally tally;
    tally.reserve(rowCount);
    auto collect = [&entries, &unreadable, &firstFailure](Opened opened) {
        std::move(opened.entries.begin(), opened.entries.end(), std::back_inserter(entries));
        if (firstFailure.empty()) firstFailure = std::move(opened.firstFailure);
        unreadable.insert(opened.unreadable.begin(), opened.unreadable.end());
    };
    for (auto& rows : unopened) {
        Task<Opened> chunk = openChunk(std::move(rows), open, nullptr);
        Opened opened = co_await std::move(chunk);
        collect(std::move(opened));
    }
    unopened.clear();
    if (!opening.empty()) {
        for (auto& chunk : opening) {
            Opened opened = co_await chunk;
            collect(std::move(opened));
        }
        opening.clear();
        co_await resumeOn(env.background);
    }
    std::unordered_set<std::string> importedFromIndex;
    bool importsUnknown = false;
    if (record) {
        try {
            for (const auto& [id, digest] : HistoryStoreMigration::openRecord(*record, open).rowDigests) {
                importedFromIndex.insert(id);
            }
        } catch (...) {
            importsUnknown = true;
            logger.error("The migration record of history.sqlite did not open ({}); rows of history.json that the "
                          "store lacks are kept there and not drained",
                          {pub(currentExceptionTypeName())});
        }
    }
    // With a pool, the table's order is worked out there while its index by id
    // is made here (should two rows share an id, it is made as ofShared makes it).
    std::shared_ptr<ClipHeaderTable> table;
    if (env.concurrent != nullptr) {
        Task<ClipHeaderTable> building = ClipHeaderTable::ofSharedWithOrderOn(
            *env.concurrent, ClipHeaderTable::Entries(std::move(entries)), inputs.promoteRestoredItems);
        ClipHeaderTable built = co_await std::move(building);
        table = std::make_shared<ClipHeaderTable>(std::move(built));
        co_await resumeOn(env.background);
    } else {
        table = std::make_shared<ClipHeaderTable>(
            ClipHeaderTable::ofShared(ClipHeaderTable::Entries(std::move(entries)), inputs.promoteRestoredItems));
    }

    // The table's rows, which the read leaves as they are from here on: the result hands them
    // over for the payload folder's check, whose digest of their ids is taken here on the pool,
    // beside the rest of the read.
    const std::shared_ptr<const ClipHeaderTable::Entries> tableEntries = table->sharedEntries();
    std::optional<JoinHandle<PayloadFolderAgreement::StoreDigest>> digesting;
    if (env.concurrent != nullptr) {
        Task<PayloadFolderAgreement::StoreDigest> digestingTask = digestOfEntries(tableEntries);
        digesting = spawn(*env.concurrent, std::move(digestingTask));
    }

    if (!unreadable.empty()) {
        logger.error("{} history rows did not open ({} the first) and were left in history.sqlite",
                     {pub(unreadable.size()), pub(firstFailure)});
        if (env.unreadableRowsFound) env.main.post(env.unreadableRowsFound);
    }
    // The rows are the table's own entries, sharing its chunks of pointers.
    HistoryRowList storeRows(table->entries());
    const Environment::StoreIDs storeIDs = [&tableEntries, &unreadable] {
        HeldStoreIDs held{tableEntries, {unreadable.begin(), unreadable.end()}, std::nullopt};
        return held.all();
    };
    DrainSource source = env.readDrainSource ? env.readDrainSource(storeIDs, inputs.lastClearedAt) : DrainSource{};
    DrainMerge merged;
    HistoryRowList mergedRows;
    if (source.rows.empty()) {
        mergedRows = std::move(storeRows);
    } else {
        merged = mergeDrainedRows(storeRows, source.rows, importedFromIndex, inputs.deletedVersions,
                                  importsUnknown ? withRowsTheStoreLacks(unreadable, source.rows, storeIDs()) : unreadable);
        storeRows.clear();
    }

    HistoryLoadResult result;
    result.drain.indexURL = source.indexURL;
    for (const auto& row : source.rows) {
        if (!merged.blockedIDs.contains(row.id)) result.drain.drainedIDs.insert(row.id);
    }
    result.drain.writeIDs = merged.writeIDs;
    result.drain.blockedIDs = merged.blockedIDs;
    result.drain.skippedDeletedCount = static_cast<std::int64_t>(merged.skippedDeletedIDs.size());
    result.drain.recovery = source.recovery;
    result.recovery = source.recovery;

    HistoryRowList rows;
    if (source.rows.empty()) {
        rows = std::move(mergedRows);
    } else if (merged.writeIDs.empty()) {
        rows = std::move(merged.rows);
    } else {
        rows = sortedLikeHeaderTable(std::move(merged.rows), inputs.promoteRestoredItems);
    }
    if (rows.empty()) {
        logger.info("Clipboard history is empty");
    } else {
        // Named variables rather than a structured binding: a lambda below captures the window, which
        // clang before 16 cannot do with a binding.
        auto partition = ClipboardHistoryPolicy::partitionLoadWindow(rows, inputs.captureBudget, 0.0);
        auto window = std::move(partition.first);
        auto rest = std::move(partition.second);
        rows.clear();
        // The rows left unloaded are counted on the pool from now on, beside the window's
        // rebuild and what the caller does next with the read (the payload folder's check).
        if (env.concurrent != nullptr) {
            Task<UnloadedRowTally> counting = countTally(std::move(tally), rest);
            result.unloadedTallying = spawn(*env.concurrent, std::move(counting));
        }
        // The window's clips are rebuilt from their payloads a run at a time
        // on the pool, and taken back in the window's order.
        // The clips the launch shows already are not read again: the merge keeps those it holds.
        const std::unordered_set<std::string>& held = inputs.heldClipIDs;
        const auto rebuild = [&env, &window, &logger, &held](std::size_t begin, std::size_t end) {
            std::vector<RebuiltRow> rebuilt(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                const auto& row = window[i];
                RebuiltRow& outcome = rebuilt[i - begin];
                if (held.contains(row.id)) {
                    outcome.held = true;
                    continue;
                }
                if (HistoryRowItems::isLargeWithoutText(row)) {
                    outcome.item = HistoryRowItems::deferredItem(row, env.storedMetadata);
                    continue;
                }
                try {
                    outcome.item = env.rehydrate(row);
                } catch (const std::exception& error) {
                    logger.error("Skipping undecryptable item {}: {}", {priv(row.id), pub(error.what())});
                    outcome.error = std::current_exception();
                } catch (...) {
                    outcome.error = std::current_exception();
                }
            }
            return rebuilt;
        };
        std::vector<std::vector<RebuiltRow>> runs;
        if (env.concurrent == nullptr || window.size() <= rebuildRunRows) {
            runs.push_back(rebuild(0, window.size()));
        } else {
            std::vector<JoinHandle<std::vector<RebuiltRow>>> rebuilding;
            for (std::size_t begin = 0; begin < window.size(); begin += rebuildRunRows) {
                const std::size_t end = std::min(begin + rebuildRunRows, window.size());
                Task<std::vector<RebuiltRow>> run = rebuildRun(rebuild, begin, end);
                rebuilding.push_back(spawn(*env.concurrent, std::move(run)));
            }
            for (auto& run : rebuilding) {
                std::vector<RebuiltRow> rebuilt = co_await run;
                runs.push_back(std::move(rebuilt));
            }
            co_await resumeOn(env.background);
        }
        std::size_t position = 0;
        for (auto& run : runs) {
            for (auto& outcome : run) {
                if (outcome.held) {
                    ++result.heldInWindow;
                } else if (outcome.item) {
                    result.items.push_back(std::move(*outcome.item));
                } else {
                    result.failed.push_back({window[position], outcome.error});
                }
                ++position;
            }
        }
        // The large rows left unopened show the titles their captures stored.
        Task<void> titling = DeferredRowOverviews::fill(result.items, inputs.store, env.open);
        co_await std::move(titling);
        co_await resumeOn(env.background);
        const auto failedCount = static_cast<std::int64_t>(result.failed.size());
        if (failedCount > 0) {
            logger.error("{} of {} history rows could not be rehydrated; their index rows are retained rather than "
                         "erased (CLIP-372)",
                         {pub(failedCount), pub(window.size())});
        }
        logger.info("Loaded {} clipboard items from history (capture budget {}; {} shown already, {} rows retained "
                    "unloaded, {} failed)",
                    {pub(result.items.size() + result.heldInWindow), pub(inputs.captureBudget),
                     pub(result.heldInWindow), pub(rest.size()), pub(failedCount)});
        result.unloaded = std::move(rest);
        if (!result.unloadedTallying) {
            tally.count(result.unloaded);
            result.unloadedTally = std::move(tally);
        }
    }
    result.storeIDs = HeldStoreIDs{tableEntries, {unreadable.begin(), unreadable.end()}, std::nullopt};
    if (digesting) {
        PayloadFolderAgreement::StoreDigest digest = co_await *digesting;
        co_await resumeOn(env.background);
        result.storeIDs->entriesDigest = digest;
    }
    result.storeTable = std::move(table);
    co_return result;
}

Task<void> HistoryLaunchReader::takeTally(HistoryLoadResult& result) {
    if (!result.unloadedTallying) co_return;
    const JoinHandle<UnloadedRowTally> counting = std::move(*result.unloadedTallying);
    result.unloadedTallying.reset();
    result.unloadedTally = co_await counting;
}

HistoryLaunchReader::DrainMerge HistoryLaunchReader::mergeDrainedRows(
    const std::vector<ClipboardHistoryMetadata>& store, const std::vector<ClipboardHistoryMetadata>& drained,
    const std::unordered_set<std::string>& importedFromIndexIDs,
    const std::map<std::string, std::int64_t>& deletedVersions,
    const std::unordered_set<std::string>& unreadableStoreIDs) {
    DrainMerge merge;
    merge.rows = store;
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < store.size(); ++i) position.emplace(store[i].id, i);
    for (const auto& row : drained) {
        const std::int64_t version = launchRowVersion(row);
        if (unreadableStoreIDs.contains(row.id)) {
            merge.blockedIDs.insert(row.id);
            continue;
        }
        if (auto found = position.find(row.id); found != position.end()) {
            if (launchRowVersion(merge.rows[found->second]) < version) {
                merge.rows[found->second] = row;
                merge.writeIDs.insert(row.id);
            }
            continue;
        }
        if (importedFromIndexIDs.contains(row.id)) {
            merge.skippedDeletedIDs.insert(row.id);
            continue;
        }
        if (auto deleted = deletedVersions.find(row.id); deleted != deletedVersions.end() && deleted->second >= version) {
            merge.skippedDeletedIDs.insert(row.id);
            continue;
        }
        position.emplace(row.id, merge.rows.size());
        merge.rows.push_back(row);
        merge.writeIDs.insert(row.id);
    }
    return merge;
}

std::unordered_set<std::string>
HistoryLaunchReader::withRowsTheStoreLacks(std::unordered_set<std::string> blocked,
                                        const std::vector<ClipboardHistoryMetadata>& drained,
                                        const std::unordered_set<std::string>& storeIDs) {
    for (const auto& row : drained) {
        if (!storeIDs.contains(row.id)) blocked.insert(row.id);
    }
    return blocked;
}

std::vector<ClipboardHistoryMetadata> HistoryLaunchReader::sortedLikeHeaderTable(std::vector<ClipboardHistoryMetadata> rows,
                                                                            bool promoteRestoredItems) {
    std::vector<ClipHeaderTable::Entry> entries;
    entries.reserve(rows.size());
    for (auto& row : rows) entries.emplace_back(0, std::move(row), 0, false);
    ClipHeaderTable table(std::move(entries), promoteRestoredItems);
    std::vector<ClipboardHistoryMetadata> sorted;
    sorted.reserve(table.count());
    for (const auto& entry : table.entries()) sorted.push_back(entry.row);
    return sorted;
}

} // namespace velmora
