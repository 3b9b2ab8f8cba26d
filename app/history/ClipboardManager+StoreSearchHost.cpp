#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager's history database as the store search reads it, at the time of each call.
class ClipboardManager::StoreSearchHost final : public HistoryStoreSearch::Store {
public:
    explicit StoreSearchHost(ClipboardManager& manager) : manager_(manager) {}

    bool storeIsUsable() const override { return manager_.storeIsUsable(); }
    std::pair<std::shared_ptr<const StoreSnapshot>, std::shared_ptr<const StoreEntries>> takeStoreSnapshot()
        const override {
        return manager_.takeStoreSnapshot();
    }
    bool isHeaderTableLocked() const override { return manager_.isHeaderTableLocked_; }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }
    Task<std::vector<VelmoraItem>> pageFromHistoryStore(std::int64_t maxVisible,
                                                        std::function<bool(const VelmoraItem&)> matching,
                                                        WindowOrdering ordering) override {
        return manager_.pageFromHistoryStore(maxVisible, std::move(matching), std::move(ordering));
    }
    std::vector<VelmoraItem> searchLoadedClips(const std::string& query) const override {
        return manager_.searchClipboardHistory(query);
    }
    Task<bool> untilTheWholeHistoryIsOpen() override { return manager_.untilTheWholeHistoryIsOpen(); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::StoreSearchHost> ClipboardManager::makeStoreSearchHost(ClipboardManager& manager) {
    return std::make_shared<StoreSearchHost>(manager);
}

HistoryStoreSearch::Store& ClipboardManager::storeSearchStore(StoreSearchHost& host) { return host; }

} // namespace velmora
