/*
 * Gives the storage review the manager's key state and item limit, and lets it refresh the limit
 * notice, by forwarding each call. The adapter holds only a reference, so the manager must outlive
 * its use.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as the storage review reads it, at the time of each call.
class ClipboardManager::StorageReviewHost final : public HistoryStorageReview::History {
public:
    explicit StorageReviewHost(ClipboardManager& manager) : manager_(manager) {}

    bool historyIndexAwaitsKey() const override {
        // Without a load state the index counts as not waiting for a key.
        return manager_.operations_.loadState != nullptr && manager_.operations_.loadState->historyIndexAwaitsKey();
    }
    std::int64_t maxHistoryItems() const override { return manager_.maxHistoryItems(); }
    void refreshHistoryLimitNotice() override { manager_.refreshHistoryLimitNotice(); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::StorageReviewHost> ClipboardManager::makeStorageReviewHost(
    ClipboardManager& manager) {
    return std::make_shared<StorageReviewHost>(manager);
}

HistoryStorageReview::History& ClipboardManager::storageReviewReads(StorageReviewHost& host) { return host; }

} // namespace velmora
