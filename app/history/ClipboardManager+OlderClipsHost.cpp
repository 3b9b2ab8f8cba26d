/*
 * Adapts the manager to the interface through which the older clips' load works, so that the load
 * needs no access to the manager's private members. makeOlderClipsHost builds the adapter, and
 * olderClipsHistory hands it on as the plain interface: that conversion to the base class needs
 * the full class definition, which stands here.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as the older clips' load reads and lists through it, at the time of each call.
class ClipboardManager::OlderClipsHost final : public HistoryOlderClips::History {
public:
    explicit OlderClipsHost(ClipboardManager& manager) : manager_(manager) {}

    bool isHistoryStoreCutOver() const override { return manager_.isHistoryStoreCutOver_; }
    const HistoryHeaderIndex& headerTable() const override { return manager_.storeWriter_.headerTable(); }
    std::int64_t maxHistoryItems() const override { return manager_.maxHistoryItems(); }
    void replaceClipboardItems(std::vector<VelmoraItem> items) override {
        manager_.replaceClipboardItems(std::move(items));
    }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }
    void postChange() override { manager_.postChange(std::nullopt); }
    Task<std::int64_t> backfillMissingOverviews() override {
        return manager_.overviewBackfill_.backfillMissingOverviews(nullptr);
    }

private:
    // A plain reference: sharing the host does not keep the manager alive, so the manager must
    // outlive it.
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::OlderClipsHost> ClipboardManager::makeOlderClipsHost(ClipboardManager& manager) {
    return std::make_shared<OlderClipsHost>(manager);
}

HistoryOlderClips::History& ClipboardManager::olderClipsHistory(OlderClipsHost& host) { return host; }

} // namespace velmora
