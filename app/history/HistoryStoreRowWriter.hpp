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
    HistoryStoreRowWriter(std::shared_ptr<HistoryStore> store, EncryptionKeyProvider& keys,
                          const EncryptionManager& encryption, std::function<bool(const VelmoraItem&)> holdsSecret);

    Task<HistoryRowWrite> upsertRow(ClipboardHistoryMetadata row, std::optional<VelmoraItem> overviewOf) override;
    Task<std::int64_t> deleteRows(std::vector<std::string> ids) override;
    Task<std::vector<HistoryRowWrite>> insertRows(std::vector<ClipboardHistoryMetadata> rows,
                                                  std::vector<VelmoraItem> overviewsOf,
                                                  std::vector<std::optional<bool>> overviewSecrets) override;
    Task<void> close() override;
    std::shared_ptr<HistoryStore> database() override { return store_; }

    // The overview of a clip: its preview, title, note, link title and text,
    // with the secret and truncation flags only when they are set.
    static HistoryStoreOverview makeHistoryStoreOverview(const VelmoraItem& item, bool holdsSecret);

    HistoryStore& store() { return *store_; }

private:
    std::shared_ptr<HistoryStore> store_;
    EncryptionKeyProvider& keys_;
    const EncryptionManager& encryption_;
    std::function<bool(const VelmoraItem&)> holdsSecret_;
};

// Opens history.sqlite for the manager.
class HistoryStoreRowWriterOpener final : public HistoryRowStoreOpener {
public:
    HistoryStoreRowWriterOpener(EncryptionKeyProvider& keys, const EncryptionManager& encryption,
                                std::function<bool(const VelmoraItem&)> holdsSecret, Executor* storeQueue = nullptr);

    std::shared_ptr<HistoryRowStore> open(const std::filesystem::path& databaseURL) override;
    void destroyFiles(const std::filesystem::path& databaseURL) override { HistoryStore::destroyFiles(databaseURL); }

private:
    EncryptionKeyProvider& keys_;
    const EncryptionManager& encryption_;
    std::function<bool(const VelmoraItem&)> holdsSecret_;
    Executor* storeQueue_;
};

} // namespace velmora
