#include "app/shell/assembly/HistoryPorts.hpp"

#include "app/automation/AgentHistory.hpp"
#include "app/capture/CaptureHistory.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/history/ClipboardOperation.hpp"
#include "app/history/HistoryRemoval.hpp"

#include <iterator>

namespace velmora {
namespace {

// Automation's history: the loaded clips, the store search, the copy-backs, the paste and the clear.
class ManagerAgentHistory final : public AgentHistory {
public:
    explicit ManagerAgentHistory(ClipboardManager& manager) : manager_(manager), removal_(manager.removal()) {}

    Counts counts() const override;
    bool contains(const std::string& id) const override;
    std::optional<VelmoraItem> lastReachableClip() const override;
    Task<ClipboardData> retrieveClipboardData(std::string id) override;
    Task<std::vector<VelmoraItem>> searchHistory(std::string query) override;
    std::unordered_set<std::string> allKnownHistoryIDs() const override;
    Task<HistoryErasureOutcome> clearHistory(bool preservePinned) override;
    void pasteClipboardItem(VelmoraItem item, ClipboardData data, std::function<bool()> shouldProceed) override;
    std::optional<std::string> clipboardUnavailableReason() const override;

private:
    ClipboardManager& manager_;
    HistoryRemoval& removal_;
};

AgentHistory::Counts ManagerAgentHistory::counts() const {
    Counts counts;
    for (const auto& item : manager_.clipboardItems()) {
        ++counts.total;
        if (item.isSecure) ++counts.encrypted;
        if (item.isPinned) ++counts.pinned;
    }
    return counts;
}

bool ManagerAgentHistory::contains(const std::string& id) const {
    for (const auto& item : manager_.clipboardItems()) {
        if (item.id == id) return true;
    }
    return false;
}

std::optional<VelmoraItem> ManagerAgentHistory::lastReachableClip() const {
    const auto& items = manager_.clipboardItems();
    if (items.empty()) return std::nullopt;
    return items.front();
}

Task<ClipboardData> ManagerAgentHistory::retrieveClipboardData(std::string id) {
    auto retrieving = manager_.copyBack().retrieveClipboardData(std::move(id));
    co_return co_await std::move(retrieving);
}

Task<std::vector<VelmoraItem>> ManagerAgentHistory::searchHistory(std::string query) {
    auto searching = manager_.storeSearch().searchHistoryViaStore(query);
    auto stored = co_await std::move(searching);
    // The history database takes a new clip a moment after the clip is in the loaded list: the
    // loaded clips the store does not know yet are the newest, and come first.
    std::unordered_set<std::string> inStore;
    for (const auto& item : stored) inStore.insert(item.id);
    std::vector<VelmoraItem> found;
    const auto loaded =
        query.empty() ? std::vector<VelmoraItem>(manager_.clipboardItems().begin(), manager_.clipboardItems().end())
                      : manager_.searchClipboardHistory(query);
    for (const auto& item : loaded) {
        if (!inStore.contains(item.id)) found.push_back(item);
    }
    std::move(stored.begin(), stored.end(), std::back_inserter(found));
    co_return found;
}

std::unordered_set<std::string> ManagerAgentHistory::allKnownHistoryIDs() const {
    return manager_.allKnownHistoryIDs();
}

Task<HistoryErasureOutcome> ManagerAgentHistory::clearHistory(bool preservePinned) {
    auto clearing = removal_.clearHistory(preservePinned);
    co_return co_await std::move(clearing);
}

void ManagerAgentHistory::pasteClipboardItem(VelmoraItem item, ClipboardData data,
                                                      std::function<bool()> shouldProceed) {
    manager_.paste().pasteClipboardItem(std::move(item), std::move(data), PasteRoute::automation,
                                        std::move(shouldProceed));
}

std::optional<std::string> ManagerAgentHistory::clipboardUnavailableReason() const {
    return manager_.copyBack().clipboardUnavailableReason();
}

// The capture's history: every call is passed on unchanged.
class ManagerCaptureHistory final : public CaptureHistory {
public:
    explicit ManagerCaptureHistory(ClipboardManager& manager) : manager_(manager) {}

    void recordCopyOutcome(const CopyOutcome& outcome) override { manager_.recordCopyOutcome(outcome); }
    RateLimitResult allowCopy() override { return manager_.rateLimiter().allow(ClipboardOperation::copy); }
    void recordCopyRefused(const RateLimitResult& answer) override { manager_.recordCopyRefused(answer); }
    std::optional<std::string> duplicateItemID(const ClipboardData& data,
                                               const std::optional<std::string>& contentHash) const override {
        return manager_.duplicateItemID(data, contentHash);
    }
    void promoteExistingItem(const std::string& id) override { manager_.promoteExistingItem(id); }
    bool isHistoryLoaded() const override { return manager_.isHistoryLoaded(); }
    bool historyIndexLeftUnread() const override { return manager_.historyIndexLeftUnread(); }
    bool shouldIgnoreClipboardData(const ClipboardData& data) override {
        return manager_.shouldIgnoreClipboardData(data);
    }
    bool holdsCapturedItem(const std::string& id) const override { return manager_.holdsCapturedItem(id); }
    Task<HistoryWriteOutcome> finalizeClipboardItemProcessing(VelmoraItem item) override {
        return manager_.finalizeClipboardItemProcessing(std::move(item));
    }

private:
    ClipboardManager& manager_;
};

// The bridge's error relay: the ingest leaves an item's failure in its
// failure slot, which is cleared before the item and thrown after it.
Task<void> ingestThroughErrorRelay(HistorySyncIngest& ingest, std::string id, EncryptedData encrypted,
                                   std::int64_t version, Date modifiedAt, std::vector<std::string> contentTypes,
                                   std::optional<SyncItemMutableState> mutableState) {
    ingest.lastError = nullptr;
    auto ingesting = ingest.ingestSyncedItem(std::move(id), std::move(encrypted), version, modifiedAt,
                                             std::move(contentTypes), std::move(mutableState));
    co_await std::move(ingesting);
    if (ingest.lastError) std::rethrow_exception(std::exchange(ingest.lastError, nullptr));
}

Task<void> flushHistoryStoreWritesIfCutOver(ClipboardManager& manager) {
    if (!manager.isHistoryStoreCutOver()) co_return;
    auto flushing = manager.flushPendingHistoryStoreWrites();
    co_await std::move(flushing);
}

Task<void> removeSyncedItemsAndFlush(ClipboardManager& manager, std::vector<std::string> ids) {
    auto removing = manager.syncIngest().removeSyncedItems(std::move(ids));
    co_await std::move(removing);
    auto flushing = flushHistoryStoreWritesIfCutOver(manager);
    co_await std::move(flushing);
}

Task<void> finishSyncPassAndFlush(ClipboardManager& manager) {
    manager.syncIngest().finishSyncPass();
    auto flushing = flushHistoryStoreWritesIfCutOver(manager);
    co_await std::move(flushing);
}

} // namespace

std::unique_ptr<AgentHistory> HistoryPorts::agentHistory(ClipboardManager& manager) {
    return std::make_unique<ManagerAgentHistory>(manager);
}

std::unique_ptr<CaptureHistory> HistoryPorts::captureHistory(ClipboardManager& manager) {
    return std::make_unique<ManagerCaptureHistory>(manager);
}

HistorySyncItemStoreBinding::HistoryView HistoryPorts::syncHistoryView(ClipboardManager& manager) {
    using HistoryView = HistorySyncItemStoreBinding::HistoryView;
    HistoryView view;
    view.databaseURL = [&manager] { return manager.getHistoryStoreURL(); };
    view.pendingWrites = [&manager] { return manager.syncHistoryStoreState(); };
    view.rowsBeforeCutOver = [&manager] { return manager.storedRows().storedHistoryRowsBeforeCutOver(); };
    view.ingest = [&manager](std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                             std::vector<std::string> contentTypes, std::optional<SyncItemMutableState> mutableState) {
        return ingestThroughErrorRelay(manager.syncIngest(), std::move(id), std::move(encrypted), version, modifiedAt,
                                       std::move(contentTypes), std::move(mutableState));
    };
    view.ingestBatch = [&manager](std::vector<SyncArrival> arrivals) {
        return manager.syncIngest().ingestSyncedBatch(std::move(arrivals));
    };
    view.removeLocally = [&manager](std::vector<std::string> ids) {
        return removeSyncedItemsAndFlush(manager, std::move(ids));
    };
    view.finishApplying = [&manager] { return finishSyncPassAndFlush(manager); };
    return view;
}

} // namespace velmora
