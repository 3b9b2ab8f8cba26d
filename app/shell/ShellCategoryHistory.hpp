/*
 * Declares two thin adapters that let category code work on the history and on the keychain's
 * metadata through interfaces. Both hold plain references and own nothing, so the objects behind
 * them must outlive the adapters.
 */
#pragma once

#include "app/intelligence/categories/CategoryHistoryOwner.hpp"

namespace velmora {

class ClipboardManager;
class HistoryComponents;
class KeychainManager;

// The history (its manager, annotations and store writer) as the category coordinator's history owner.
class ShellCategoryHistory final : public CategoryHistoryOwner {
public:
    explicit ShellCategoryHistory(HistoryComponents& history);

    std::shared_ptr<const std::vector<VelmoraItem>> loadedItems() const override;
    // Returns a copy, or nullopt when no loaded clip has this id; changes go through the setters
    // below.
    std::optional<VelmoraItem> loadedItem(const std::string& id) const override;
    void setLoadedMetadata(const std::string& id, const ClipboardMetadata& metadata) override;
    void setLoadedContentRuleCategory(const std::string& id, std::optional<std::string> label) override;
    void refreshSnippetCount() override;
    void bumpSyncRevision(const std::string& id) override;
    void recordHistoryStoreUpsert(const VelmoraItem& item) override;
    void saveClipboardHistoryAsync() override;
    std::vector<ClipboardHistoryMetadata> unloadedHistoryRows() const override;
    // Takes the whole list rather than a single change: read the rows with unloadedHistoryRows,
    // edit them, then pass them all back.
    void setUnloadedHistoryRows(std::vector<ClipboardHistoryMetadata> rows) override;
    void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row) override;
    // The arguments are taken by value because this is a coroutine: a reference could dangle once
    // the caller moves on while the task is suspended.
    Task<void> rewriteContentRuleCategory(std::string id, std::optional<std::string> label) override;

private:
    HistoryComponents& history_;
    // Taken from the same HistoryComponents as history_, so both members refer to one history.
    ClipboardManager& manager_;
};

// The keychain manager's clip-metadata table.
class KeychainCategoryMetadataTable final : public CategoryMetadataTable {
public:
    explicit KeychainCategoryMetadataTable(KeychainManager& keychain) : keychain_(keychain) {}
    std::optional<ClipboardMetadata> retrieveClipboardMetadata(const std::string& id) override;
    void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) override;

private:
    KeychainManager& keychain_;
};

} // namespace velmora
