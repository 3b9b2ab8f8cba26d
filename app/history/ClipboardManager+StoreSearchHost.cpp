#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager's history database as the store search reads it, at the time of each call.
class ClipboardManager::StoreSearchHost final : public HistoryStoreSearch::Store {
public:
    explicit StoreSearchHost(ClipboardManager& manager) : manager_(manager) {}

    bool isHeaderTableLocked() const override { return manager_.isHeaderTableLocked_; }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }
    std::vector<VelmoraItem> searchLoadedClips(const std::string& query) const override {
        return manager_.searchClipboardHistory(query);
    }

private:
    ClipboardManager& manager_;
};

// The manager's history database as the store's paging reads it, at the time of each call.
class ClipboardManager::StorePagingHost final : public HistoryStorePaging::Store {
public:
    explicit StorePagingHost(ClipboardManager& manager) : manager_(manager) {}

    const HistoryHeaderIndex& headerTable() const override { return *manager_.historyHeaderTable_; }
    bool isHeaderTableLocked() const override { return manager_.isHeaderTableLocked_; }
    std::shared_ptr<HistoryStore> openedDatabase() const override { return databaseOf(manager_.historyStore_); }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::StoreSearchHost> ClipboardManager::makeStoreSearchHost(ClipboardManager& manager) {
    return std::make_shared<StoreSearchHost>(manager);
}

HistoryStoreSearch::Store& ClipboardManager::storeSearchStore(StoreSearchHost& host) { return host; }

std::shared_ptr<ClipboardManager::StorePagingHost> ClipboardManager::makeStorePagingHost(ClipboardManager& manager) {
    return std::make_shared<StorePagingHost>(manager);
}

HistoryStorePaging::Store& ClipboardManager::storePagingStore(StorePagingHost& host) { return host; }

} // namespace velmora
