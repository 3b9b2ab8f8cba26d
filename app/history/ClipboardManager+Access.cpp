#include "app/history/ClipboardManager.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

void ClipboardManager::updateAccessCount(const VelmoraItem& given) {
    const Date current = now();
    if (auto index = indexOfItem(given.id)) {
        VelmoraItem& item = clipboardItems_[static_cast<std::size_t>(*index)];
        item.accessCount += 1;
        publishItems();
        refreshSnippetCount();
        item.lastAccessed = current;
        publishItems();
        refreshSnippetCount();
        recordHistoryStoreUpsert(item, false, {});
        // The clip's own copy of its metadata follows a moment later. The list
        // may change before then, so the clip is found again by its id.
        std::weak_ptr<bool> alive = alive_;
        main_.post([this, alive, id = given.id, current] {
            if (!alive.lock()) return;
            const auto found = indexOfItem(id);
            if (!found) return;
            VelmoraItem& clip = clipboardItems_[static_cast<std::size_t>(*found)];
            if (!clip.metadata) return;
            clip.metadata->accessCount += 1;
            clip.metadata->lastAccessed = current;
            publishItems();
            refreshSnippetCount();
        });
        return;
    }
    auto unloaded = std::find_if(unloadedHistoryRows_.begin(), unloadedHistoryRows_.end(),
                                 [&given](const ClipboardHistoryMetadata& row) { return row.id == given.id; });
    if (unloaded != unloadedHistoryRows_.end()) {
        ClipboardHistoryMetadata counted = *unloaded;
        counted.accessCount += 1;
        counted.lastAccessed = current;
        HistoryRowList rows = unloadedHistoryRows_;
        rows.replace(static_cast<std::size_t>(unloaded - unloadedHistoryRows_.begin()),
                     std::make_shared<const ClipboardHistoryMetadata>(counted));
        setUnloadedHistoryRows(std::move(rows));
        enqueueHistoryStoreUpsert(counted, std::nullopt, {});
        return;
    }
    if (auto stored = historyHeaderTable_->row(given.id)) {
        ClipboardHistoryMetadata counted = *stored;
        counted.accessCount += 1;
        counted.lastAccessed = current;
        enqueueHistoryStoreUpsert(counted, std::nullopt, {});
    }
}

VelmoraItem ClipboardManager::deferredItem(const ClipboardHistoryMetadata& row) {
    return HistoryRowItems::deferredItem(row);
}

std::vector<VelmoraItem> ClipboardManager::searchClipboardHistory(const std::string& query) const {
    std::vector<VelmoraItem> found;
    if (query.empty()) return found;
    const std::string needle = Text::lowercased(query);
    for (const VelmoraItem& item : clipboardItems_) {
        bool matches = Text::lowercased(item.preview.text).find(needle) != std::string::npos;
        if (!matches && item.metadata && item.metadata->sourceApplication) {
            matches = Text::lowercased(*item.metadata->sourceApplication).find(needle) != std::string::npos;
        }
        if (matches) found.push_back(item);
    }
    return found;
}

} // namespace velmora
