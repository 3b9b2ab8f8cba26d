#include "app/selftest/SelfTestHistory.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/history/RecentlyDeletedRow.hpp"

#include <set>

namespace velmora {

std::optional<VelmoraItem> SelfTestHistory::firstClip(const ClipboardManager& manager,
                                                      const std::function<bool(const VelmoraItem&)>& accepts) {
    for (const VelmoraItem& item : manager.clipboardItems()) {
        if (accepts(item)) return item;
    }
    return std::nullopt;
}

std::vector<VelmoraItem> SelfTestHistory::clipsHolding(const ClipboardManager& manager, const std::string& text) {
    std::vector<VelmoraItem> found;
    if (text.empty()) return found;
    for (const VelmoraItem& item : manager.clipboardItems()) {
        if (item.preview.text.find(text) != std::string::npos || item.content.find(text) != std::string::npos) {
            found.push_back(item);
        }
    }
    return found;
}

bool SelfTestHistory::isFull(const ClipboardManager& manager) {
    const std::int64_t limit = manager.maxHistoryItems();
    if (limit <= 0) return false;
    std::int64_t counted = 0;
    for (const VelmoraItem& item : manager.clipboardItems()) {
        if (!ClipboardHistoryPolicy::isDurable(item)) ++counted;
    }
    for (const ClipboardHistoryMetadata& row : manager.unloadedHistoryRows()) {
        if (!ClipboardHistoryPolicy::isDurable(row)) ++counted;
    }
    return counted >= limit;
}

Task<bool> SelfTestHistory::removePermanently(ClipboardManager& manager, VelmoraItem item) {
    const std::string id = item.id;
    if (!manager.holdsCapturedItem(id)) co_return true;
    std::weak_ptr<bool> alive = manager.lifetime();
    auto deleting = manager.deleteItemAsync(std::move(item));
    const auto result = co_await std::move(deleting);
    if (!alive.lock() || result != ClipboardManager::DeleteResult::deleted) co_return false;
    auto erasing = eraseFromRecentlyDeleted(manager, id);
    co_return co_await std::move(erasing);
}

Task<bool> SelfTestHistory::eraseFromRecentlyDeleted(ClipboardManager& manager, std::string id) {
    std::weak_ptr<bool> alive = manager.lifetime();
    // The bin keeps a deleted clip under an id of its own, naming the clip's as its original.
    std::set<std::string> kept;
    for (const RecentlyDeletedRow& row : manager.recentlyDeletedRows.get()) {
        if (row.originalID == id) kept.insert(row.metadata.id);
    }
    if (!kept.empty()) {
        auto erasing = manager.removal().eraseFromRecentlyDeleted(kept);
        const HistoryErasureOutcome outcome = co_await std::move(erasing);
        if (!alive.lock() || !outcome.dataLeftFor.empty()) co_return false;
        for (const RecentlyDeletedRow& row : manager.recentlyDeletedRows.get()) {
            if (row.originalID == id) co_return false;
        }
    }
    // A removal cut short after the bin took the clip can leave the clip's own row in the store,
    // which the launch no longer makes a clip of: nothing else would ever remove it.
    auto removing = manager.removeRowsHeldWithoutClip(std::move(id));
    co_return co_await std::move(removing);
}

} // namespace velmora

namespace velmora {

Task<bool> SelfTestHistory::removeOrphanPayloads(ClipboardManager& manager, std::filesystem::path payloadFolder,
                                                 std::filesystem::file_time_type since) {
    namespace fs = std::filesystem;
    std::set<std::string> held;
    for (const VelmoraItem& item : manager.clipboardItems()) held.insert(item.id);
    for (const auto& row : manager.unloadedHistoryRows()) held.insert(row.id);
    for (const auto& id : RecentlyDeletedRow::recentlyDeletedIDs(manager.recentlyDeletedRows.get())) held.insert(id);

    // A payload is "<id>.enc", its thumbnail "<id>#thumb.enc".
    std::set<std::string> orphans;
    std::error_code error;
    for (fs::directory_iterator entry(payloadFolder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code statError;
        if (!entry->is_regular_file(statError) || statError) continue;
        const fs::path& path = entry->path();
        if (path.extension() != ".enc") continue;
        const auto written = fs::last_write_time(path, statError);
        if (statError || written < since) continue;
        std::string id = path.stem().string();
        if (id.ends_with("#thumb")) id.resize(id.size() - 6);
        if (!held.contains(id)) orphans.insert(id);
    }
    bool allGone = true;
    for (const auto& id : orphans) {
        auto removal = manager.removeItemData(id, false);
        if (!co_await std::move(removal)) allGone = false;
    }
    co_return allGone;
}

SelfTestLeftovers::Seams SelfTestHistory::leftoverSeams(
    ClipboardManager& manager, std::filesystem::path journalPath, std::filesystem::path payloadFolder,
    std::function<void(const std::map<std::string, std::string>&)> sweepKeys) {
    ClipboardManager* history = &manager;
    SelfTestLeftovers::Seams seams;
    seams.journalPath = std::move(journalPath);
    seams.clipsHolding = [history](const std::string& text) { return clipsHolding(*history, text); };
    seams.removeClipPermanently = [history](VelmoraItem item) { return removePermanently(*history, std::move(item)); };
    seams.sweepKeys = std::move(sweepKeys);
    seams.removeOrphanPayloads = [history,
                                  payloadFolder = std::move(payloadFolder)](std::filesystem::file_time_type since) {
        return removeOrphanPayloads(*history, payloadFolder, since);
    };
    seams.eraseFromRecentlyDeleted = [history](std::string id) {
        return eraseFromRecentlyDeleted(*history, std::move(id));
    };
    return seams;
}

} // namespace velmora
