/*
 * Connects the self test to the real clipboard history: it looks up clips, tells whether the item
 * limit is reached and removes what a run left behind. Permanent removal runs in stages: the
 * history's own deletion first, then the Recently Deleted entries that deletion created, then any
 * row still stored without a clip. Orphan payload removal works from the folder instead, comparing
 * file names with the ids the history still knows. leftoverSeams binds these functions to one
 * history, so the journal's sweep can call them without knowing the history types.
 */
#include "app/selftest/SelfTestHistory.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryClipDeletion.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <set>

namespace velmora {

std::optional<VelmoraItem> SelfTestHistory::firstClip(const History& history,
                                                      const std::function<bool(const VelmoraItem&)>& accepts) {
    for (const VelmoraItem& item : history.clips.items()) {
        if (accepts(item)) return item;
    }
    return std::nullopt;
}

std::vector<VelmoraItem> SelfTestHistory::clipsHolding(const History& history, const std::string& text) {
    std::vector<VelmoraItem> found;
    // An empty text is found at position 0 of every string, so without this return each loaded
    // clip would match, and the sweep permanently removes what this returns.
    if (text.empty()) return found;
    for (const VelmoraItem& item : history.clips.items()) {
        if (item.preview.text.find(text) != std::string::npos || item.content.find(text) != std::string::npos) {
            found.push_back(item);
        }
    }
    return found;
}

bool SelfTestHistory::isFull(const History& history) {
    const std::int64_t limit = history.settings.integerForKey(ClipboardHistoryPolicy::maxHistoryItemsKey);
    if (limit <= 0) return false;
    // Durable clips don't count towards the limit, and unloaded rows do. With a limit of 3, two
    // loaded and one unloaded ordinary clips give 3 >= 3, so full; pin one of them and the count
    // is 2.
    std::int64_t counted = 0;
    for (const VelmoraItem& item : history.clips.items()) {
        if (!ClipboardHistoryPolicy::isDurable(item)) ++counted;
    }
    for (const ClipboardHistoryMetadata& row : history.clips.unloadedRows()) {
        if (!ClipboardHistoryPolicy::isDurable(row)) ++counted;
    }
    return counted >= limit;
}

Task<bool> SelfTestHistory::removePermanently(History history, VelmoraItem item) {
    // Copied first because item is moved into the deletion below, while the id is still needed
    // afterwards.
    const std::string id = item.id;
    if (!history.clips.holdsLoaded(id)) co_return true;
    // History holds references, which copying it doesn't keep alive. This token is taken before
    // the first suspension and checked after it, before history is touched again.
    std::weak_ptr<bool> alive = history.deletion.lifetime();
    auto deleting = history.deletion.deleteClip(std::move(item));
    const auto result = co_await std::move(deleting);
    if (!alive.lock() || result != HistoryClipDeletion::Result::deleted) co_return false;
    if (history.forgetDeletion) history.forgetDeletion(id);
    auto erasing = eraseFromRecentlyDeleted(history, id);
    co_return co_await std::move(erasing);
}

Task<bool> SelfTestHistory::eraseFromRecentlyDeleted(History history, std::string id) {
    std::weak_ptr<bool> alive = history.deletion.lifetime();
    // The bin keeps a deleted clip under an id of its own, naming the clip's as its original.
    std::set<std::string> kept;
    for (const RecentlyDeletedRow& row : history.deletion.recentlyDeletedRows().get()) {
        // Matching goes by the original id, but erasing needs the bin's own id, so that is the one
        // collected. One clip may have several entries.
        if (row.originalID == id) kept.insert(row.metadata.id);
    }
    if (!kept.empty()) {
        auto erasing = history.removal.eraseFromRecentlyDeleted(kept);
        const HistoryErasureOutcome outcome = co_await std::move(erasing);
        if (!alive.lock() || !outcome.dataLeftFor.empty()) co_return false;
        // The bin is read afresh, because the outcome above speaks only of data left behind; an
        // entry still naming this clip also means failure.
        for (const RecentlyDeletedRow& row : history.deletion.recentlyDeletedRows().get()) {
            if (row.originalID == id) co_return false;
        }
    }
    // A removal cut short after the bin took the clip can leave the clip's own row in the store,
    // which the launch no longer makes a clip of: nothing else would ever remove it.
    auto removing = history.deletion.removeRowsHeldWithoutClip(std::move(id));
    co_return co_await std::move(removing);
}

} // namespace velmora

namespace velmora {

Task<bool> SelfTestHistory::removeOrphanPayloads(History history, std::filesystem::path payloadFolder,
                                                 std::filesystem::file_time_type since) {
    namespace fs = std::filesystem;
    // Ids from all three places are gathered before the folder is walked, so a payload counts as
    // an orphan only if none of them knows it.
    std::set<std::string> held;
    for (const VelmoraItem& item : history.clips.items()) held.insert(item.id);
    for (const auto& row : history.clips.unloadedRows()) held.insert(row.id);
    for (const auto& id : RecentlyDeletedRow::recentlyDeletedIDs(history.deletion.recentlyDeletedRows().get())) {
        held.insert(id);
    }

    // A payload is "<id>.enc", its thumbnail "<id>#thumb.enc".
    std::set<std::string> orphans;
    std::error_code error;
    for (fs::directory_iterator entry(payloadFolder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code statError;
        if (!entry->is_regular_file(statError) || statError) continue;
        const fs::path& path = entry->path();
        if (path.extension() != ".enc") continue;
        const auto written = fs::last_write_time(path, statError);
        // A file written exactly at since is still a candidate; only older ones are passed over.
        if (statError || written < since) continue;
        std::string id = path.stem().string();
        // "#thumb" is 6 characters: "ab12#thumb.enc" has the stem "ab12#thumb", cut to "ab12". The
        // payload and its thumbnail thus give one id, and the set holds it once.
        if (id.ends_with("#thumb")) id.resize(id.size() - 6);
        if (!held.contains(id)) orphans.insert(id);
    }
    bool allGone = true;
    // Removal starts after the walk has ended, so the folder isn't changed under the iterator. One
    // failure doesn't stop the others; it only turns the result false.
    for (const auto& id : orphans) {
        auto removal = history.deletion.removeItemData(id, false);
        if (!co_await std::move(removal)) allGone = false;
    }
    co_return allGone;
}

SelfTestLeftovers::Seams SelfTestHistory::leftoverSeams(
    History history, std::filesystem::path journalPath, std::filesystem::path payloadFolder,
    std::function<void(const std::map<std::string, std::string>&)> sweepKeys) {
    SelfTestLeftovers::Seams seams;
    seams.journalPath = std::move(journalPath);
    // Each lambda holds its own copy of history, which still refers to the same clip list,
    // removal, deletion and settings; those must outlive the seams.
    seams.clipsHolding = [history](const std::string& text) { return clipsHolding(history, text); };
    seams.removeClipPermanently = [history](VelmoraItem item) { return removePermanently(history, std::move(item)); };
    seams.sweepKeys = std::move(sweepKeys);
    seams.removeOrphanPayloads = [history,
                                  payloadFolder = std::move(payloadFolder)](std::filesystem::file_time_type since) {
        // The folder is passed by value, so each call's coroutine has its own copy and doesn't
        // depend on the lambda's capture while suspended.
        return removeOrphanPayloads(history, payloadFolder, since);
    };
    seams.eraseFromRecentlyDeleted = [history](std::string id) {
        return eraseFromRecentlyDeleted(history, std::move(id));
    };
    return seams;
}

} // namespace velmora
