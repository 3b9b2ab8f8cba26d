/*
 * Works out what the storage review shows: payload files that no clip owns, and clips picked out
 * as oversized against the image cap and the storage budget. refreshStorageReview takes snapshots
 * of the history, the bin and the limits, lets the scan run on the background executor, then
 * checks its results against the live IDs before it publishes them in storageReview. The history
 * limit notice is refreshed after each publication.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/model/preview/ImageCapturePolicy.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

constexpr std::int64_t bytesPerMegabyte = 1'048'576;

} // namespace

bool ClipboardManager::historyIndexAwaitsKeyForReview() const {
    return operations_.loadState != nullptr && operations_.loadState->historyIndexAwaitsKey();
}

Task<void> ClipboardManager::refreshStorageReview(UserDefaults* given) {
    std::weak_ptr<bool> alive = alive_;
    if (launchLoad_.showsFirstPageOnly() && isLoadingHistory.get()) {
        // The figures are the whole table's: they wait while only the first page is in.
        Task<void> whole = launchLoad_.loadClipboardHistory();
        co_await std::move(whole);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return;
    }
    UserDefaults& defaults = given != nullptr ? *given : settings_;
    const auto bin = recentlyDeletedRows.get();
    // Nothing to review, or an index still waiting for its key: the empty review replaces any
    // earlier figures.
    if ((history_.empty() && history_.unloadedRows().empty() && bin.empty()) || historyIndexAwaitsKeyForReview()) {
        storageReview.set(StorageReview::empty());
        refreshHistoryLimitNotice();
        co_return;
    }
    const std::int64_t maxMB = ClipboardHistoryPolicy::maxStorageMB(defaults);
    const std::vector<RecentlyDeletedRow> counted =
        recentlyDeletedBin_.state() == RecentlyDeletedState::loaded ? removal_.stillErasable(bin) : bin;
    // Bytes that count beside the listed clips: the history store's own and those of the bin's
    // rows, a negative size taken as zero. A store of 2,000,000 bytes with bin rows of 500 and -1
    // gives 2,000,500.
    std::int64_t extraBytes = historyStoreDiskBytes();
    for (const auto& row : counted) extraBytes += std::max<std::int64_t>(row.metadata.size, 0);
    const std::vector<VelmoraItem> items(history_.items().begin(), history_.items().end());
    const std::vector<ClipboardHistoryMetadata> unloaded = history_.unloadedRows();
    const std::int64_t imageCap = ImageCapturePolicy::maxImageBytes(defaults);

    // The folder scan and the oversized list may touch every stored clip: off
    // the main executor, on snapshots only.
    std::set<std::string> known;
    for (const auto& item : items) known.insert(item.id);
    for (const auto& row : unloaded) known.insert(row.id);
    // Payloads of clips in the bin have an owner too. This goes by the whole bin, not just the
    // rows in counted.
    for (const auto& id : RecentlyDeletedRow::recentlyDeletedIDs(bin)) known.insert(id);
    PayloadOrphanScan orphans;
    std::vector<ClipboardHistoryPolicy::OversizedItem> oversized;
    {
        // The lambda captures nothing: by-value parameters live in the coroutine's own frame,
        // while captures would live in the closure. Both results are references into the calling
        // frame, which waits for the scan.
        auto scan = [](SecureStorageManager& storage, Executor* background, std::set<std::string> known,
                       std::vector<VelmoraItem> items, std::vector<ClipboardHistoryMetadata> unloaded,
                       std::int64_t imageCap, std::int64_t budget, std::int64_t extra, PayloadOrphanScan& orphans,
                       std::vector<ClipboardHistoryPolicy::OversizedItem>& oversized) -> Task<void> {
            if (background != nullptr) co_await resumeOn(*background);
            orphans = storage.orphanedPayloads(known);
            oversized = ClipboardHistoryPolicy::oversizedItems(items, unloaded, imageCap, budget, extra);
        };
        auto task = scan(storageManager_, operations_.background, std::move(known), items, unloaded, imageCap,
                         maxMB * bytesPerMegabyte, extraBytes, orphans, oversized);
        co_await std::move(task);
    }
    if (!alive.lock()) co_return;

    const auto current = liveIDs();
    StorageReview review;
    // Until the bin is loaded its payloads can't be told from orphans, so none are counted.
    if (recentlyDeletedBin_.state() == RecentlyDeletedState::loaded) {
        const auto kept = RecentlyDeletedRow::recentlyDeletedIDs(recentlyDeletedRows.get());
        for (const auto& [id, size] : orphans.sizes) {
            // A clip copied during the scan is missing from known, but its payload has an owner by
            // now.
            if (current.contains(id) || kept.contains(id)) continue;
            ++review.orphanCount;
            review.orphanBytes += size;
        }
    }
    for (auto& item : oversized) {
        if (current.contains(item.id)) review.oversized.push_back(std::move(item));
    }
    review.automaticRemovalActive = maxHistoryItems() > 0 || maxMB > 0;
    storageReview.set(review);
    refreshHistoryLimitNotice();
    if (review.orphanCount > 0) {
        logger_.notice("{} orphaned payload file(s) take {}",
                       {pub(review.orphanCount), pub(ByteCountFormatter::format(review.orphanBytes))});
    }
}

} // namespace velmora
