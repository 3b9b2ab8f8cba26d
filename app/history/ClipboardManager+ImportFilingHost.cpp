/*
 * Adapts the manager to the interface through which clips are filed together, passing each
 * question or result to the manager, its store writer or its store recovery. Nothing is cached, so
 * two calls in one filing can get different answers if the store or the policy changes between
 * them.
 */
#include "app/history/ClipboardManager.hpp"

namespace velmora {

// The manager as the filing of clips together reaches it, at the time of each call.
class ClipboardManager::ImportFilingHost final : public HistoryImportFiling::History {
public:
    explicit ImportFilingHost(ClipboardManager& manager) : manager_(manager) {}

    std::optional<std::filesystem::path> historyStoreURL() const override { return manager_.getHistoryStoreURL(); }
    bool writeGateOpen() override { return manager_.storeWriter_.writeGateOpen(); }
    std::shared_ptr<HistoryWriteLink> historyStoreCutOverTask() const override {
        return manager_.storeWriter_.cutOverTask();
    }
    std::shared_ptr<HistoryRowStore> historyStore() const override { return manager_.storeWriter_.store(); }
    void noteHistoryStoreWriteFailure(const std::exception_ptr& failure) override {
        manager_.storeRecovery_.noteHistoryStoreWriteFailure(failure);
    }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }
    bool holdsHistoryRowInMemory(const std::string& id) const override { return manager_.storeWriter_.holdsHistoryRowInMemory(id); }
    HistoryInsertResult insertLandedIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed) override {
        return manager_.insertIntoHistory(item, landed);
    }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    ClipMetadataTable& clipMetadataTable() override { return manager_.clipMetadataTable(); }

private:
    // A plain reference: sharing the host through its shared pointer does not keep the manager
    // alive.
    ClipboardManager& manager_;
};

std::shared_ptr<ClipboardManager::ImportFilingHost> ClipboardManager::makeImportFilingHost(ClipboardManager& manager) {
    return std::make_shared<ImportFilingHost>(manager);
}

// The nested class is defined only here, so the conversion to its base has to be made here; a
// forward declaration alone does not show the inheritance.
HistoryImportFiling::History& ClipboardManager::importFilingHistory(ImportFilingHost& host) { return host; }

} // namespace velmora
