/*
 * Lets the sync ingest read and change the manager through two narrow ports, both filled by one
 * adapter object. The adapter keeps no state besides its reference to the manager, so a change
 * made through one port shows in the next read through the other. As a nested class it may call
 * the manager's private members.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as HistorySyncIngest sees it, through both of its ports: each
// call reaches the manager's own state, collaborators and operations, read at
// the time of the call.
class ClipboardManager::SyncIngestHost final : public HistorySyncIngest::Reads, public HistorySyncIngest::ClipChanges {
public:
    // Only a reference is kept, so the host must not be used after the manager is gone.
    explicit SyncIngestHost(ClipboardManager& manager) : manager_(manager) {}

    std::weak_ptr<bool> lifetime() const override { return manager_.alive_; }
    Date now() const override { return manager_.now(); }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }

    ClipMetadataTable& clipMetadataTable() override { return manager_.clipMetadataTable(); }
    HistoryOperationAudit* operationAudit() override { return manager_.operations_.audit; }

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void postChange(const std::optional<std::string>& reason) override { manager_.postChange(reason); }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }
    void bumpSyncRevision(std::int64_t index) override { manager_.bumpSyncRevision(index); }
    HistoryInsertResult insertIntoHistory(const VelmoraItem& item) override { return manager_.insertIntoHistory(item); }
    // The row write picks the insertIntoHistory overload that queues no second write for the row.
    HistoryInsertResult insertLandedIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed) override {
        return manager_.insertIntoHistory(item, landed);
    }
    void saveClipboardHistory() override { manager_.saveClipboardHistory(); }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    // Answered by ClipSecretRules rather than the manager; the reason found is reduced to yes or
    // no.
    bool holdsDetectedSecret(const VelmoraItem& item) const override {
        return ClipSecretRules::detectedSecretReason(item).has_value();
    }

private:
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::SyncIngestHost> ClipboardManager::makeSyncIngestHost(ClipboardManager& manager) {
    return std::make_shared<SyncIngestHost>(manager);
}

// The host is passed twice, once as Reads and once as ClipChanges.
HistorySyncIngest::Ports ClipboardManager::syncIngestPorts(SyncIngestHost& host) { return {host, host}; }

} // namespace velmora
