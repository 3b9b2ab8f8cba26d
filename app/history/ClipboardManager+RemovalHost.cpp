#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as HistoryRemoval sees it: the settings' mirrors, the clip list's notices and
// the arrival of a clip, each read at the time of the call.
class ClipboardManager::RemovalHost final : public HistoryRemoval::History {
public:
    explicit RemovalHost(ClipboardManager& manager) : manager_(manager) {}

    std::int64_t maxHistoryItems() const override { return manager_.maxHistoryItems(); }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }
    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void refreshHistoryLimitNotice() override { manager_.refreshHistoryLimitNotice(); }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }
    HistoryInsertResult insertIntoHistory(const VelmoraItem& item) override { return manager_.insertIntoHistory(item); }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::RemovalHost> ClipboardManager::makeRemovalHost(ClipboardManager& manager) {
    return std::make_shared<RemovalHost>(manager);
}

HistoryRemoval::History& ClipboardManager::removalHistory(RemovalHost& host) { return host; }

} // namespace velmora
