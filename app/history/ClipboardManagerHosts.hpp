#pragma once

// The manager as its components reach it, through their ports: each call reaches the
// manager's own state and operations, read at the time of the call. Included only by
// HistoryComponents.cpp, which builds them over the manager and hands them to the components.

#include "app/history/ClipboardManager.hpp"

#include "app/history/ClipSecretRules.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistoryImportFiling.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/history/HistoryOlderClips.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistorySnippets.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistorySyncIngest.hpp"
#include "app/history/LoadedClipChanges.hpp"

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
    void postChange(HistoryChangeReason reason) override { manager_.postChange(reason); }
    HistoryInsertResult insertIntoHistory(const VelmoraItem& item) override { return manager_.insertIntoHistory(item); }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }

private:
    ClipboardManager& manager_;
};

// The manager as HistorySyncIngest sees it, through both of its ports: each
// call reaches the manager's own state, collaborators and operations, read at
// the time of the call.
class ClipboardManager::SyncIngestHost final : public HistorySyncIngest::Reads, public HistorySyncIngest::ClipChanges {
public:
    explicit SyncIngestHost(ClipboardManager& manager) : manager_(manager) {}

    std::weak_ptr<bool> lifetime() const override { return manager_.alive_; }
    Date now() const override { return manager_.now(); }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }

    ClipMetadataTable& clipMetadataTable() override { return manager_.clipMetadataTable(); }
    HistoryOperationAudit* operationAudit() override { return manager_.operationAudit_; }

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void postChange(HistoryChangeReason reason) override { manager_.postChange(reason); }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }
    void bumpSyncRevision(std::int64_t index) override { manager_.bumpSyncRevision(index); }
    HistoryInsertResult insertIntoHistory(const VelmoraItem& item) override { return manager_.insertIntoHistory(item); }
    HistoryInsertResult insertLandedIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed) override {
        return manager_.insertIntoHistory(item, landed);
    }
    void saveClipboardHistory() override { manager_.storeWriter_.saveClipboardHistoryAsync(); }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    bool holdsDetectedSecret(const VelmoraItem& item) const override {
        return ClipSecretRules::detectedSecretReason(item).has_value();
    }

private:
    ClipboardManager& manager_;
};

// The manager's own follow-up of a change of the clip list, as the launch load, the
// older clips' load and the components that rewrite a loaded clip reach it: the snippet
// count, the change notice, the policy's order, the sync revision, the list preview,
// and the removal of what a clip keeps outside the list.
class ClipboardManager::ClipListHost final : public HistoryLaunchLoad::Listing,
                                             public HistoryOlderClips::History,
                                             public LoadedClipChanges {
public:
    explicit ClipListHost(ClipboardManager& manager) : manager_(manager) {}

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void postChange(HistoryChangeReason reason) override { manager_.postChange(reason); }
    void postChange() override { manager_.postChange(HistoryChangeReason::unstated); }
    void replaceClipboardItems(std::vector<VelmoraItem> items) override {
        manager_.replaceClipboardItems(std::move(items));
    }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }
    Task<bool> removeItemData(std::string id, bool keptInRecentlyDeleted) override {
        return manager_.removeItemData(std::move(id), keptInRecentlyDeleted);
    }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    void bumpSyncRevision(std::int64_t index) override { manager_.bumpSyncRevision(index); }
    Date now() const override { return manager_.now(); }

private:
    ClipboardManager& manager_;
};

// The manager as the snippets reach it, at the time of each call.
class ClipboardManager::SnippetsHost final : public HistorySnippets::Listing {
public:
    explicit SnippetsHost(ClipboardManager& manager) : manager_(manager) {}

    void fileNewClip(const VelmoraItem& item) override {
        const InsertResult inserted = manager_.insertIntoHistory(item);
        manager_.storeWriter_.saveClipboardHistoryAsync();
        manager_.removeEvictedItemData(inserted);
    }
    void sortClipboardItems() override { manager_.sortClipboardItems(); }

private:
    ClipboardManager& manager_;
};

// The manager as the copy-backs reach it, at the time of each call.
class ClipboardManager::CopyBackHost final : public ClipboardCopyBack::History {
public:
    explicit CopyBackHost(ClipboardManager& manager) : manager_(manager) {}

    void refreshSnippetCount() override { manager_.refreshSnippetCount(); }
    void recordHistoryStoreUpsert(const VelmoraItem& item) override {
        manager_.storeWriter_.recordHistoryStoreUpsert(item, false, {});
    }
    void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row) override {
        manager_.storeWriter_.enqueueHistoryStoreUpsert(row, std::nullopt, {});
    }
    std::optional<ClipboardHistoryMetadata> storedRow(const std::string& id) const override {
        return manager_.storeWriter_.headerTable().row(id);
    }
    bool promoteRestoredItems() const override { return manager_.promoteRestoredItemsSetting(); }
    void noteRestore(const VelmoraItem& item) override { manager_.noteRestore(item); }
    Task<void> saveDurably() override {
        auto save = manager_.storeWriter_.saveClipboardHistoryDurably(std::nullopt);
        co_await std::move(save);
    }
    void postChange(HistoryChangeReason reason) override { manager_.postChange(reason); }
    void recordLastCopiedItem(const std::string& id) override { manager_.recordLastCopiedItem(id); }
    void recountClipsWithoutContent() override { manager_.recountClipsWithoutContent(); }

private:
    ClipboardManager& manager_;
};

// The manager as the filing of clips together reaches it, at the time of each call.
class ClipboardManager::ImportFilingHost final : public HistoryImportFiling::History {
public:
    explicit ImportFilingHost(ClipboardManager& manager) : manager_(manager) {}

    std::optional<std::filesystem::path> historyStoreURL() const override { return manager_.storeWriter_.storeURL(); }
    bool writeGateOpen() override { return manager_.storeWriter_.writeGateOpen(); }
    std::shared_ptr<HistoryWriteLink> historyStoreCutOverTask() const override {
        return manager_.storeWriter_.cutOverTask();
    }
    std::shared_ptr<HistoryRowStore> historyStore() const override { return manager_.storeWriter_.store(); }
    void noteHistoryStoreWriteFailure(const std::exception_ptr& failure) override {
        manager_.storeRecovery_.noteHistoryStoreWriteFailure(failure);
    }
    ClipboardHistoryPolicy historyPolicy() const override { return manager_.historyPolicy(); }
    bool holdsHistoryRowInMemory(const std::string& id) const override {
        return manager_.storeWriter_.holdsHistoryRowInMemory(id);
    }
    HistoryInsertResult insertLandedIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed) override {
        return manager_.insertImportedIntoHistory(item, landed);
    }
    void keepAsStoredRows(const std::vector<std::pair<ClipboardHistoryMetadata, HistoryRowWrite>>& landedRows,
                          const std::unordered_set<std::string>& unloadIDs) override {
        manager_.keepAsStoredRows(landedRows, unloadIDs);
    }
    void shareStoredRowsWithHeaderTable() override { manager_.shareStoredRowsWithHeaderTable(); }
    std::optional<std::string> storedChecksum(const std::string& id) const override {
        const auto row = manager_.storeWriter_.headerTable().sharedRow(id);
        if (!row) return std::nullopt;
        return std::string(row->checksum);
    }
    void recountClipsWithoutContent() override { manager_.recountClipsWithoutContent(); }
    ClipboardPreview previewOf(const ClipboardData& data) const override { return manager_.previewOf(data); }
    ClipMetadataTable& clipMetadataTable() override { return manager_.clipMetadataTable(); }

private:
    ClipboardManager& manager_;
};

struct ClipboardManager::Hosts {
    explicit Hosts(ClipboardManager& manager)
        : removal(manager), syncIngest(manager), clipList(manager), snippets(manager), copyBack(manager),
          importFiling(manager) {}
    RemovalHost removal;
    SyncIngestHost syncIngest;
    ClipListHost clipList;
    SnippetsHost snippets;
    CopyBackHost copyBack;
    ImportFilingHost importFiling;
};

} // namespace velmora
