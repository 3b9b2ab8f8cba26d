#include "app/history/HistoryLaunchLoad.hpp"

#include "app/history/DeferredRowOverviews.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/StoredClipReads.hpp"
#include "core/history/HistoryLaunchPage.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace velmora {

namespace {

using Rehydrate = std::function<VelmoraItem(const ClipboardHistoryMetadata&)>;

// The clips of rows [begin, end) of the first page, in order.
std::vector<VelmoraItem> pageRunItems(const std::vector<HistoryStore::StoredMetaRow>& rows, std::size_t begin,
                                      std::size_t end, const HistoryStoreEnvelope::OpenFunction& open,
                                      const Rehydrate& rehydrate,
                                      const HistoryRowItems::StoredMetadata& storedMetadata) {
    std::vector<VelmoraItem> items;
    items.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const auto& stored = rows[i];
        auto meta = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(stored.meta, stored.id,
                                                                             HistoryStoreEnvelope::metaLabel, open);
        if (HistoryRowItems::isLargeWithoutText(meta.row)) {
            items.push_back(HistoryRowItems::deferredItem(meta.row, storedMetadata));
        } else {
            items.push_back(rehydrate(meta.row));
        }
    }
    return items;
}

// Rows of the first page rebuilt in one run on the pool.
constexpr std::size_t pageRunRows = 50;

Task<std::vector<VelmoraItem>> pageRun(const std::vector<HistoryStore::StoredMetaRow>& rows, std::size_t begin,
                                       std::size_t end, const HistoryStoreEnvelope::OpenFunction& open,
                                       const Rehydrate& rehydrate,
                                       const HistoryRowItems::StoredMetadata& storedMetadata) {
    co_return pageRunItems(rows, begin, end, open, rehydrate, storedMetadata);
}

// The first page's clips rebuilt from their rows, or none when any row is missing; a row that does
// not open throws. With a pool the rows are rebuilt in runs there, taken back in order.
Task<std::optional<std::vector<VelmoraItem>>> firstPageItems(const std::vector<std::string>& ids,
                                                             const std::vector<HistoryStore::StoredMetaRow>& rows,
                                                             const HistoryStoreEnvelope::OpenFunction& open,
                                                             const Rehydrate& rehydrate,
                                                             const HistoryRowItems::StoredMetadata& storedMetadata,
                                                             Executor* concurrent) {
    // The record is removed by every write of the rows: a row it names that is gone means it does not match.
    if (rows.size() != ids.size()) co_return std::nullopt;
    if (concurrent == nullptr || rows.size() <= pageRunRows) {
        co_return pageRunItems(rows, 0, rows.size(), open, rehydrate, storedMetadata);
    }
    std::vector<JoinHandle<std::vector<VelmoraItem>>> runs;
    for (std::size_t begin = 0; begin < rows.size(); begin += pageRunRows) {
        const std::size_t end = std::min(begin + pageRunRows, rows.size());
        Task<std::vector<VelmoraItem>> run = pageRun(rows, begin, end, open, rehydrate, storedMetadata);
        runs.push_back(spawn(*concurrent, std::move(run)));
    }
    // Every run is awaited before any answer, a failed one too: they read the rows and functions given here.
    std::vector<VelmoraItem> items;
    items.reserve(rows.size());
    std::exception_ptr failure;
    for (auto& run : runs) {
        try {
            std::vector<VelmoraItem> rebuilt = co_await run;
            std::move(rebuilt.begin(), rebuilt.end(), std::back_inserter(items));
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return items;
}

} // namespace

Task<HistoryLaunchLoad::FirstPageRead> HistoryLaunchLoad::readFirstPage(std::shared_ptr<HistoryStore> store,
                                                                        std::int64_t budget, bool afterQueuedWrites) {
    Executor& background = services_.background != nullptr ? *services_.background : main_;
    const HistoryStoreEnvelope::OpenFunction open = envelopeOpener();
    FirstPageRead read;
    try {
        if (afterQueuedWrites) {
            Task<void> queuedWrites = storeWriter_.afterQueuedHistoryFileWrites();
            co_await std::move(queuedWrites);
        }
        // The record, the rows and the clips are read away from main, which is busy starting the
        // rest of the program: only the merge waits for it.
        co_await resumeOn(background);
        if (!keyAvailable()) {
            read.keyMissing = true;
            co_return read;
        }
        Task<std::optional<Bytes>> recordReading = store->storeInfo(HistoryStore::launchPageKey);
        const std::optional<Bytes> record = co_await std::move(recordReading);
        if (!record) co_return read;
        std::vector<std::string> ids = HistoryLaunchPage::open(*record, open);
        if (budget >= 0 && ids.size() > static_cast<std::size_t>(budget)) ids.resize(static_cast<std::size_t>(budget));
        if (ids.empty()) co_return read;
        read.recorded = true;
        Task<std::vector<HistoryStore::StoredMetaRow>> rowsReading = store->clipMetaRowsByID(ids);
        const std::vector<HistoryStore::StoredMetaRow> rows = co_await std::move(rowsReading);
        const Rehydrate rehydrate = [this](const ClipboardHistoryMetadata& row) {
            return collaborators_.clipReads.rehydrateHistoryRow(row);
        };
        const HistoryRowItems::StoredMetadata storedMetadata = services_.storedMetadata;
        Task<std::optional<std::vector<VelmoraItem>>> rebuilding =
            firstPageItems(ids, rows, open, rehydrate, storedMetadata, services_.concurrent);
        read.items = co_await std::move(rebuilding);
        if (read.items) {
            // The large rows left unopened show the titles their captures stored.
            Task<void> titling = DeferredRowOverviews::fill(*read.items, store, open);
            co_await std::move(titling);
        }
    } catch (...) {
        logger_.error("The launch page of history.sqlite did not read ({}); the history shows once it is all open",
                      {pub(currentExceptionTypeName())});
        read.recorded = true;
        read.items.reset();
    }
    co_return read;
}

void HistoryLaunchLoad::readFirstPageAhead() {
    if (progress_.isHistoryLoaded || services_.testingMode || firstPageAhead_) return;
    std::shared_ptr<HistoryStore> store = openLaunchStore();
    if (!store) return;
    const std::int64_t budget = captureBudget();
    // As the load's own read, it comes after every history file write queued before it.
    Task<FirstPageRead> reading = readFirstPage(store, budget, !storeWriter_.historyFileWritesIdle());
    Executor& background = services_.background != nullptr ? *services_.background : main_;
    firstPageAhead_ = FirstPageAhead{std::move(store), budget, spawn(background, std::move(reading))};
}

Task<void> HistoryLaunchLoad::publishFirstPage(std::shared_ptr<HistoryStore> store) {
    std::optional<FirstPageAhead> ahead = std::exchange(firstPageAhead_, std::nullopt);
    if (!store || progress_.isHistoryLoaded || !keyAvailable()) co_return;
    std::weak_ptr<bool> alive = collaborators_.lifetime;
    const std::int64_t budget = captureBudget();
    std::optional<FirstPageRead> read;
    // A page read ahead serves only the store and the budget it was read for.
    if (ahead && ahead->store == store && ahead->budget == budget) {
        try {
            FirstPageRead taken = co_await ahead->read;
            if (!taken.keyMissing) read = std::move(taken);
        } catch (...) {
            // ignored: its executor dropped the read (it shut down); the page is read again below
            read.reset();
        }
    }
    if (!read) {
        Task<FirstPageRead> reading = readFirstPage(store, budget, false);
        read = co_await std::move(reading);
    }
    if (!read->recorded) co_return;
    std::optional<std::vector<VelmoraItem>>& page = read->items;
    co_await resumeOn(main_);
    if (!alive.lock() || progress_.isHistoryLoaded) co_return;
    if (!page) {
        logger_.info(
            "The launch page of history.sqlite does not match its rows; the history shows once it is all open");
        co_return;
    }
    // Clips already held (copies made since the launch) stay as they are.
    std::vector<VelmoraItem> merged(history_.items().begin(), history_.items().end());
    std::unordered_set<std::string> resident;
    for (const auto& item : merged) resident.insert(item.id);
    std::size_t shown = 0;
    for (auto& item : *page) {
        if (!resident.insert(item.id).second) continue;
        firstPageIDs_.insert(item.id);
        merged.push_back(std::move(item));
        ++shown;
    }
    listing_.replaceClipboardItems(std::move(merged));
    listing_.sortClipboardItems();
    listing_.postChange(HistoryChangeReason::unstated);
    logger_.info("History first page: {} clips shown while the other rows load", {pub(shown)});
}

Task<bool> HistoryLaunchLoad::writeLaunchPage(HistoryStoreEnvelope::SealFunction seal) {
    if (!progress_.isHistoryLoaded || !progress_.isHistoryStoreCutOver || !seal) co_return false;
    const std::shared_ptr<HistoryStore> store = storeWriter_.database();
    if (!store) co_return false;
    // The popup's order: the clips held in memory come first, pinned ones at the top.
    std::vector<std::string> ids;
    for (const auto& item : history_.items()) {
        if (ids.size() == HistoryLaunchPage::maxIDs) break;
        ids.push_back(item.id);
    }
    try {
        Bytes sealed = HistoryLaunchPage::seal(ids, seal);
        Task<void> writing = store->setLaunchPage(std::move(sealed));
        co_await std::move(writing);
    } catch (...) {
        logger_.error("The launch page of history.sqlite was not written ({})", {pub(currentExceptionTypeName())});
        co_return false;
    }
    co_return true;
}

} // namespace velmora
