#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager's history store as the recovery of a damaged or refused one reaches it, at the time of each call.
class ClipboardManager::StoreRecoveryHost final : public HistoryStoreRecovery::Store {
public:
    explicit StoreRecoveryHost(ClipboardManager& manager) : manager_(manager) {}

    std::shared_ptr<HistoryRowStore> detachHistoryStore() override {
        auto store = std::move(manager_.historyStore_);
        manager_.historyStore_.reset();
        return store;
    }
    bool holdsHistoryStore() const override { return manager_.historyStore_ != nullptr; }
    bool openHistoryStore() override { return manager_.openHistoryStoreIfNeeded(false) != nullptr; }
    bool cutOverUnderWay() const override { return manager_.historyStoreCutOverTask_ != nullptr; }
    bool historyIndexLeftUnread() const override { return manager_.historyIndexLeftUnread_; }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::StoreRecoveryHost> ClipboardManager::makeStoreRecoveryHost(
    ClipboardManager& manager) {
    return std::make_shared<StoreRecoveryHost>(manager);
}

HistoryStoreRecovery::Store& ClipboardManager::storeRecoveryStore(StoreRecoveryHost& host) { return host; }

} // namespace velmora
