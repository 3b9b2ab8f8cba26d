#include "app/history/ClipboardManager.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

void ClipboardManager::updateAccessCount(const VelmoraItem& given) {
    const Date current = now();
    if (auto index = indexOfItem(given.id)) {
        const auto position = static_cast<std::size_t>(*index);
        history_.modify(position, [](VelmoraItem& item) { item.accessCount += 1; });
        refreshSnippetCount();
        history_.modify(position, [current](VelmoraItem& item) { item.lastAccessed = current; });
        refreshSnippetCount();
        recordHistoryStoreUpsert(history_.at(position), false, {});
        // The clip's own copy of its metadata follows a moment later. The list
        // may change before then, so the clip is found again by its id.
        std::weak_ptr<bool> alive = alive_;
        main_.post([this, alive, id = given.id, current] {
            if (!alive.lock()) return;
            const auto found = indexOfItem(id);
            if (!found) return;
            const auto position = static_cast<std::size_t>(*found);
            if (!history_.at(position).metadata) return;
            history_.modify(position, [current](VelmoraItem& clip) {
                clip.metadata->accessCount += 1;
                clip.metadata->lastAccessed = current;
            });
            refreshSnippetCount();
        });
        return;
    }
    if (const auto unloaded = history_.unloadedIndexOf(given.id)) {
        ClipboardHistoryMetadata counted = history_.unloadedRows()[*unloaded];
        counted.accessCount += 1;
        counted.lastAccessed = current;
        history_.replaceUnloadedRow(*unloaded, counted);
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
    for (const VelmoraItem& item : history_.items()) {
        bool matches = Text::lowercased(item.preview.text).find(needle) != std::string::npos;
        if (!matches && item.metadata && item.metadata->sourceApplication) {
            matches = Text::lowercased(*item.metadata->sourceApplication).find(needle) != std::string::npos;
        }
        if (matches) found.push_back(item);
    }
    return found;
}

} // namespace velmora
