/*
 * Lets user operations ask how the launch load stands and act on it. Reads report the manager's
 * flags, ids and versions; the rest set its marks or start its erasure. Calls go straight to the
 * manager, so answers follow the load as it advances. The handle holds only a reference and must
 * not be used after the manager is gone.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

std::shared_ptr<HistoryLoadState> ClipboardManager::makeOwnHistoryLoadState() {
    // The user operations' view of the launch load, read from this manager's
    // own loading state.
    class Own final : public HistoryLoadState {
    public:
        explicit Own(ClipboardManager& manager) : manager_(manager) {}

        bool historyIndexAwaitsKey() override { return manager_.historyIndexAwaitsKey_; }

        std::optional<std::set<std::string>> launchHeldStoreIDs() override {
            // No value means no launch ids are held now, which is different from an empty set.
            if (!manager_.launchHeldStoreIDs_) return std::nullopt;
            const auto held = manager_.launchHeldStoreIDs_->all();
            return std::set<std::string>(held.begin(), held.end());
        }

        void noteDeferredHistoryWrite() override { (void)manager_.deferHistoryWriteUntilLoaded(); }

        void clearDeferredHistoryWrite() override { manager_.hasDeferredHistoryWrite_ = false; }

        void markHistoryLoaded() override { manager_.markHistoryLoaded(); }

        std::map<std::string, std::int64_t> storedClipVersions() override { return manager_.storedClipVersions(); }

        void removeQuarantinedHistoryIndexes() override { (void)manager_.removeQuarantinedHistoryIndexes(); }

        Task<HistoryErasureOutcome> eraseHistoryIndexBeforeTheMergeRuns() override {
            return manager_.eraseHistoryIndexBeforeTheMergeRuns();
        }

    private:
        ClipboardManager& manager_;
    };
    return std::make_shared<Own>(*this);
}

} // namespace velmora
