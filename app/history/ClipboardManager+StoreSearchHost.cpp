#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager's history database as the store search reads it, at the time of each call.
class ClipboardManager::StoreSearchHost final : public HistoryStoreSearch::Store {
public:
    explicit StoreSearchHost(ClipboardManager& manager) : manager_(manager) {}

    bool isHeaderTableLocked() const override { return manager_.storeWriter_.isHeaderTableLocked(); }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }
    std::vector<VelmoraItem> searchLoadedClips(const std::string& query) const override {
        return manager_.searchClipboardHistory(query);
    }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::StoreSearchHost> ClipboardManager::makeStoreSearchHost(ClipboardManager& manager) {
    return std::make_shared<StoreSearchHost>(manager);
}

HistoryStoreSearch::Store& ClipboardManager::storeSearchStore(StoreSearchHost& host) { return host; }

} // namespace velmora
