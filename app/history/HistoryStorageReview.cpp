#include "app/history/HistoryStorageReview.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "app/model/preview/ImageCapturePolicy.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

constexpr std::int64_t reviewBytesPerMegabyte = 1'048'576;

} // namespace

HistoryStorageReview::HistoryStorageReview(Collaborators collaborators) : collaborators_(std::move(collaborators)) {}

Task<void> HistoryStorageReview::refresh(UserDefaults* given) {
    std::weak_ptr<bool> alive = alive_;
    // The figures are the whole table's: they wait while only the launch's first page is in.
    Task<bool> waiting = collaborators_.paging.untilTheWholeHistoryIsOpen();
    const bool whole = co_await std::move(waiting);
    if (!whole || !alive.lock()) co_return;
    UserDefaults& defaults = given != nullptr ? *given : collaborators_.settings;
    const ClipHistory& history = collaborators_.clips;
    const RecentlyDeletedBin& recentlyDeleted = collaborators_.bin;
    const auto bin = recentlyDeleted.rows.get();
    if ((history.empty() && history.unloadedRows().empty() && bin.empty()) || (collaborators_.loadState != nullptr && collaborators_.loadState->historyIndexAwaitsKey())) {
        review.set(Review::empty());
        if (collaborators_.refreshHistoryLimitNotice) collaborators_.refreshHistoryLimitNotice();
        co_return;
    }
    const std::int64_t maxMB = ClipboardHistoryPolicy::maxStorageMB(defaults);
    const std::vector<RecentlyDeletedRow> counted =
        recentlyDeleted.state() == RecentlyDeletedState::loaded ? recentlyDeleted.stillErasable(bin) : bin;
    std::int64_t extraBytes = collaborators_.paging.historyStoreDiskBytes();
    for (const auto& row : counted) extraBytes += std::max<std::int64_t>(row.metadata.size, 0);
    // Snapshots for the scan, handed to it whole: the unloaded rows as the list that shares
    // the history's chunks, not a copy of every row (15 MiB at 100,000 clips).
    std::vector<VelmoraItem> items(history.items().begin(), history.items().end());
    HistoryRowList unloaded = history.unloadedRows();
    const std::int64_t imageCap = ImageCapturePolicy::maxImageBytes(defaults);

    // The folder scan and the oversized list may touch every stored clip: off
    // the main executor, on snapshots only.
    std::set<std::string> known;
    for (const auto& item : items) known.insert(item.id);
    for (const auto& row : unloaded) known.insert(row.id);
    for (const auto& id : RecentlyDeletedRow::recentlyDeletedIDs(bin)) known.insert(id);
    PayloadOrphanScan orphans;
    std::vector<ClipboardHistoryPolicy::OversizedItem> oversized;
    {
        auto scan = [](SecureStorageManager& storage, Executor* background, std::set<std::string> known,
                       std::vector<VelmoraItem> items, HistoryRowList unloaded,
                       std::int64_t imageCap, std::int64_t budget, std::int64_t extra, PayloadOrphanScan& orphans,
                       std::vector<ClipboardHistoryPolicy::OversizedItem>& oversized) -> Task<void> {
            if (background != nullptr) co_await resumeOn(*background);
            orphans = storage.orphanedPayloads(known);
            oversized = ClipboardHistoryPolicy::oversizedItems(items, unloaded, imageCap, budget, extra);
        };
        auto task = scan(collaborators_.payloadStore, collaborators_.background, std::move(known), std::move(items),
                         std::move(unloaded), imageCap, maxMB * reviewBytesPerMegabyte, extraBytes, orphans,
                         oversized);
        co_await std::move(task);
    }
    if (!alive.lock()) co_return;

    Review found;
    {
        const auto current = history.liveIDs();
        if (recentlyDeleted.state() == RecentlyDeletedState::loaded) {
            const auto kept = RecentlyDeletedRow::recentlyDeletedIDs(recentlyDeleted.rows.get());
            for (const auto& [id, size] : orphans.sizes) {
                if (current.contains(id) || kept.contains(id)) continue;
                ++found.orphanCount;
                found.orphanBytes += size;
            }
        }
        for (auto& item : oversized) {
            if (current.contains(item.id)) found.oversized.push_back(std::move(item));
        }
    }
    // The scan's working sets (every id twice over, a row of figures per clip and their order)
    // came and went just now, tens of MiB in a large history, and the settings window asks again
    // on each change of the history: their pages go back to the system here, not at some later
    // large free.
    orphans = {};
    oversized = {};
    handFreedMemoryBack();
    found.automaticRemovalActive = ClipboardHistoryPolicy::maxHistoryItems(collaborators_.settings) > 0 || maxMB > 0;
    review.set(found);
    if (collaborators_.refreshHistoryLimitNotice) collaborators_.refreshHistoryLimitNotice();
    if (found.orphanCount > 0) {
        logger_.notice("{} orphaned payload file(s) take {}",
                       {pub(found.orphanCount), pub(ByteCountFormatter::format(found.orphanBytes))});
    }
}

} // namespace velmora
