#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/ClipboardMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The history as the category coordinator sees it: the loaded clips, the rows
// not loaded yet, and the writes that carry a changed label to the history
// database, to sync and into a clip's payload. The clipboard manager is the
// real one; every call runs on the main executor.
class CategoryHistoryOwner {
public:
    virtual ~CategoryHistoryOwner() = default;

    // The loaded clips in list order, shared with the history's other readers
    // (nobody changes a list that is held): keep it in a variable while reading it.
    virtual std::shared_ptr<const std::vector<VelmoraItem>> loadedItems() const = 0;
    virtual std::optional<VelmoraItem> loadedItem(const std::string& id) const = 0;
    // Replace a loaded clip's metadata / content-rule label (publishing the list);
    // nothing when the clip is not loaded.
    virtual void setLoadedMetadata(const std::string& id, const ClipboardMetadata& metadata) = 0;
    virtual void setLoadedContentRuleCategory(const std::string& id, std::optional<std::string> label) = 0;
    virtual void refreshSnippetCount() = 0;
    // Revision + 1 and modification time now, so sync carries the change.
    virtual void bumpSyncRevision(const std::string& id) = 0;
    // Queues the clip's header row for the history database.
    virtual void recordHistoryStoreUpsert(const VelmoraItem& item) = 0;
    virtual void saveClipboardHistoryAsync() = 0;

    virtual std::vector<ClipboardHistoryMetadata> unloadedHistoryRows() const = 0;
    virtual void setUnloadedHistoryRows(std::vector<ClipboardHistoryMetadata> rows) = 0;
    virtual void enqueueHistoryStoreUpsert(const ClipboardHistoryMetadata& row) = 0;

    // Rewrites the label inside the clip's sealed payload; throws when it could not.
    virtual Task<void> rewriteContentRuleCategory(std::string id, std::optional<std::string> label) = 0;
};

// The keychain manager's table of clip metadata, read and written synchronously.
class CategoryMetadataTable {
public:
    virtual ~CategoryMetadataTable() = default;
    virtual std::optional<ClipboardMetadata> retrieveClipboardMetadata(const std::string& id) = 0;
    virtual void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) = 0;
};

} // namespace velmora
