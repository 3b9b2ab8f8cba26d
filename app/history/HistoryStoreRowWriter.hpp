#pragma once

#include "app/history/HistoryRowStore.hpp"
#include "core/history/HistoryStore.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class EncryptionKeyProvider;
class EncryptionManager;

// Writes the manager's rows into history.sqlite: the header row sealed with the
// active master key under the row label, and the clip's overview under the
// next overview revision.
class HistoryStoreRowWriter final : public HistoryRowStore {
public:
    // `secretChecks` is where an overview's secret check runs (a long text takes long to scan);
    // without one it runs where the write does, and says so once.
    HistoryStoreRowWriter(std::shared_ptr<HistoryStore> store, EncryptionKeyProvider& keys,
                          const EncryptionManager& encryption, std::function<bool(const VelmoraItem&)> holdsSecret,
                          Executor* secretChecks = nullptr);

    Task<HistoryRowWrite> upsertRow(ClipboardHistoryMetadata row, std::optional<VelmoraItem> overviewOf) override;
    Task<std::int64_t> deleteRows(std::vector<std::string> ids) override;
    Task<std::vector<HistoryRowWrite>> insertRows(std::vector<ClipboardHistoryMetadata> rows,
                                                  std::shared_ptr<const std::vector<VelmoraItem>> overviewsOf,
                                                  std::vector<std::optional<bool>> overviewSecrets) override;
    Task<void> close() override;
    std::shared_ptr<HistoryStore> database() override { return store_; }

    // The overview of a clip: its preview, title, note, link title and text,
    // with the secret and truncation flags only when they are set.
    static HistoryStoreOverview makeHistoryStoreOverview(const VelmoraItem& item, bool holdsSecret);

    HistoryStore& store() { return *store_; }

private:
    // The check of each item whose answer is not known yet, run on the secret-check executor;
    // the caller continues where it awaited.
    Task<std::vector<bool>> checkSecrets(std::vector<const VelmoraItem*> items);

    std::shared_ptr<HistoryStore> store_;
    EncryptionKeyProvider& keys_;
    const EncryptionManager& encryption_;
    std::function<bool(const VelmoraItem&)> holdsSecret_;
    Executor* secretChecks_;
    bool loggedMissingSecretChecks_ = false;
};

// Opens history.sqlite for the manager.
class HistoryStoreRowWriterOpener final : public HistoryRowStoreOpener {
public:
    HistoryStoreRowWriterOpener(EncryptionKeyProvider& keys, const EncryptionManager& encryption,
                                std::function<bool(const VelmoraItem&)> holdsSecret, Executor* storeQueue = nullptr,
                                Executor* secretChecks = nullptr);

    std::shared_ptr<HistoryRowStore> open(const std::filesystem::path& databaseURL) override;
    void destroyFiles(const std::filesystem::path& databaseURL) override { HistoryStore::destroyFiles(databaseURL); }

private:
    EncryptionKeyProvider& keys_;
    const EncryptionManager& encryption_;
    std::function<bool(const VelmoraItem&)> holdsSecret_;
    Executor* storeQueue_;
    Executor* secretChecks_;
};

} // namespace velmora
