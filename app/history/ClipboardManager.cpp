/*
 * Keeps the figures and notices derived from the clip list in step with it: the snippet count, the
 * countable storage, the history limit notice and the count of clips without content. The list
 * itself lives in ClipHistory, and changes to a loaded clip go through its modify(). Settings are
 * read at each call, so a new value counts from the next one. Methods that replace clips or rows
 * refresh the snippet count afterwards, since it is a stored value and not worked out when read.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>
#include <filesystem>

namespace velmora {

namespace {

// Ceiling for a clip's sync revision, applied in bumpSyncRevision.
constexpr std::int64_t maxSyncRevision = 1'000'000'000;

// Asks whether the key is present first, so that a stored false is told apart from a setting never
// made: ignoreShortSelections is true when absent but false when stored as false.
bool boolSetting(const UserDefaults& settings, const char* key, bool fallback) {
    return settings.objectForKey(key) ? settings.boolForKey(key) : fallback;
}

} // namespace

// The components are held by reference or plain pointer and must outlive the manager; the
// callbacks and the lifetime token are moved in. clipboardItemsRevision is bound to the history's
// own revision, so both are one value.
ClipboardManager::ClipboardManager(Dependencies dependencies)
    : clipboardItemsRevision(dependencies.history.revision),
      main_(dependencies.main),
      clock_(dependencies.clock),
      settings_(dependencies.settings),
      notificationCenter_(dependencies.notificationCenter),
      searchIndex_(dependencies.searchIndex),
      companions_(dependencies.companions),
      alive_(std::move(dependencies.lifetime)),
      history_(dependencies.history),
      load_(dependencies.load),
      storeWriter_(dependencies.storeWriter),
      storeRecovery_(dependencies.storeRecovery),
      storePaging_(dependencies.storePaging),
      recentlyDeletedBin_(dependencies.recentlyDeletedBin),
      copyOutcomes_(dependencies.copyOutcomes),
      onRapidMultiCopyBurst_(std::move(dependencies.onRapidMultiCopyBurst)),
      makePreview_(std::move(dependencies.makePreview)),
      clipMetadata_(dependencies.clipMetadata),
      operationAudit_(dependencies.operationAudit) {}

ClipboardManager::~ClipboardManager() { logger_.debug("ClipboardManager deallocated"); }

NotificationCenter& ClipboardManager::notificationCenter() const { return notificationCenter_; }

Date ClipboardManager::now() const { return Date::fromTimePoint(clock_.wallNow()); }

std::int64_t ClipboardManager::maxHistoryItems() const { return ClipboardHistoryPolicy::maxHistoryItems(settings_); }

bool ClipboardManager::promoteRestoredItemsSetting() const {
    return ClipboardHistoryPolicy::promoteRestoredItems(settings_);
}

ClipboardHistoryPolicy ClipboardManager::historyPolicy() const {
    ClipboardHistoryPolicy::Configuration configuration;
    configuration.maxHistoryItems = maxHistoryItems();
    configuration.ignoreShortSelections = boolSetting(settings_, "ignoreShortSelections", true);
    // The fallback applies only when the key is absent; a stored 0 is passed on as 0.
    configuration.minTextLength =
        settings_.objectForKey("minTextLength") ? settings_.integerForKey("minTextLength") : 3;
    configuration.ignoreRapidChanges = boolSetting(settings_, "ignoreRapidChanges", false);
    configuration.rapidChangeThreshold =
        settings_.objectForKey("rapidChangeThreshold") ? settings_.doubleForKey("rapidChangeThreshold") : 3.0;
    configuration.promoteRestoredItems = promoteRestoredItemsSetting();
    return ClipboardHistoryPolicy(configuration);
}

void ClipboardManager::postChange(HistoryChangeReason reason) {
    recountClipsWithoutContent();
    historyChanges_.historyDidChange({reason});
}

void ClipboardManager::recountClipsWithoutContent() {
    const auto lacking = history_.idsWithoutContent();
    // Rows gone from the history (deleted, cleared, erased) are let go from the record: a clip
    // imported again under one of their ids has its content, and is not shown as missing it.
    std::vector<std::string> gone;
    // Ids to let go are gathered first and handed over after the loop, so the record is not
    // changed while it is walked. With 3 ids of which 1 is no longer held, that one is let go and
    // the notice is given 2.
    std::int64_t left = 0;
    for (const std::string& id : *lacking) {
        if (storeWriter_.holdsHistoryRowInMemory(id)) {
            ++left;
        } else {
            gone.push_back(id);
        }
    }
    if (!gone.empty()) history_.noteContentBack(gone);
    storeRecovery_.noteClipsWithoutContentLeft(left);
}

void ClipboardManager::learnImageByteCount(const std::string& id, const ClipboardData& payload) {
    const std::optional<std::int64_t> index = history_.indexOf(id);
    if (!index) return;
    const auto position = static_cast<std::size_t>(*index);
    // Asked before modify(), so a clip with nothing to learn is not touched.
    if (!HistoryRowItems::learnsImageByteCount(history_.at(position), payload)) return;
    history_.modify(position, [&payload](VelmoraItem& item) { HistoryRowItems::takeImageByteCount(item, payload); });
}

void ClipboardManager::unloadedRowsReplaced() {
    // The count is refreshed before the revision is raised, so whoever observes the revision
    // already reads the new count.
    refreshSnippetCount();
    unloadedHistoryRowsRevision.set(unloadedHistoryRowsRevision.get() + 1);
}

void ClipboardManager::replaceClipboardItems(std::vector<VelmoraItem> items) {
    history_.replaceLoaded(std::move(items));
    refreshSnippetCount();
}

void ClipboardManager::adoptLoadedItems(std::vector<VelmoraItem> items) {
    history_.adoptLoaded(std::move(items), historyPolicy());
    refreshSnippetCount();
}

// Counts each snippet once although it may be both loaded and in the header table.
void ClipboardManager::refreshSnippetCount() {
    std::int64_t count = 0;
    if (load_.isHistoryStoreCutOver && !storeWriter_.isHeaderTableLocked()) {
        const HistoryHeaderIndex& headerTable = storeWriter_.headerTable();
        count = static_cast<std::int64_t>(headerTable.authoredCount());
        // Adds only loaded snippets the table lacks. With 10 in the table and 4 loaded, 1 of them
        // not in the table, the count is 11.
        for (const std::string& id : history_.loadedAuthoredIDs()) {
            if (!headerTable.containsAuthored(id)) ++count;
        }
    } else {
        // Before the cutover, or while the table is locked, the table is not read: loaded and
        // unloaded snippets are added up instead.
        count = static_cast<std::int64_t>(history_.loadedAuthoredIDs().size()) + history_.unloadedAuthoredCount();
    }
    snippetCount.set(count);
}

// True for loaded clips only; an unloaded row gives false.
bool ClipboardManager::holdsCapturedItem(const std::string& id) const { return history_.holdsLoaded(id); }

std::vector<VelmoraItem> ClipboardManager::pinnedItems() const {
    std::vector<VelmoraItem> pinned;
    for (const VelmoraItem& item : history_.items()) {
        if (item.isPinned) pinned.push_back(item);
    }
    return pinned;
}

// An index outside the loaded list is ignored, so a caller need not check it first.
void ClipboardManager::bumpSyncRevision(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(history_.size())) return;
    const auto position = static_cast<std::size_t>(index);
    history_.modify(position, [](VelmoraItem& item) {
        // A clip without a revision counts as 1 and becomes 2. At the ceiling the revision stays
        // put, while the modification time below still moves on.
        item.syncRevision = std::min(item.syncRevision.value_or(1) + 1, maxSyncRevision);
    });
    history_.modify(position, [current = now()](VelmoraItem& item) { item.contentModifiedAt = current; });
}

std::vector<RecentlyDeletedRow> ClipboardManager::countableRecentlyDeletedRows() const {
    std::vector<RecentlyDeletedRow> bin = recentlyDeletedBin_.rows.get();
    // Only a loaded bin is filtered; in other states its rows are returned as they are.
    if (recentlyDeletedBin_.state() == RecentlyDeletedState::loaded) {
        // A row whose id is live again shares its payload with the history clip.
        std::erase_if(bin, [this](const RecentlyDeletedRow& row) {
            return history_.holds(row.metadata.id);
        });
    }
    return bin;
}

std::int64_t ClipboardManager::countableStorageBytes() const {
    std::int64_t binBytes = 0;
    // A negative size counts as 0, so rows of 500 and -1 bytes add 500 and cannot lower the total.
    for (const auto& row : countableRecentlyDeletedRows()) binBytes += std::max<std::int64_t>(row.metadata.size, 0);
    return history_.countableBytes() + binBytes + storePaging_.historyStoreDiskBytes();
}

// Adds up the same three sources as countableStorageBytes, but from the clips and rows themselves
// instead of the history's own figure.
std::int64_t ClipboardManager::countableStorageBytesRecounted() const {
    return ClipboardHistoryPolicy::countableStorageBytes(history_.items(), history_.unloadedRows(),
                                                         countableRecentlyDeletedRows(),
                                                         storePaging_.historyStoreDiskBytes());
}

void ClipboardManager::refreshHistoryLimitNotice() {
    auto notice = ClipboardHistoryPolicy::activeHistoryLimitNotice(
        settings_, maxHistoryItems(), ClipboardHistoryPolicy::maxStorageMB(settings_), countableStorageBytes());
    // Set only when it differs, so an unchanged notice is not published again.
    if (notice != historyLimitNotice.get()) historyLimitNotice.set(notice);
}

void ClipboardManager::itemLimitRemovalsWereNotKept() {
    // Only the item limit's own notice told of keeping; another one pending stays as it is.
    const auto pending = settings_.stringForKey(ClipboardHistoryPolicy::pendingNoticeKey);
    // Goes on only for a pending value such as "item:500:1"; "item:500:0", another prefix or no
    // value at all leaves everything as it is.
    if (!pending || !pending->starts_with("item:") || !pending->ends_with(":1")) return;
    ClipboardHistoryPolicy::recordItemLimitReachedIfNeeded(maxHistoryItems(), false, settings_);
    refreshHistoryLimitNotice();
}

void ClipboardManager::acknowledgeHistoryLimitNotice() {
    auto published = historyLimitNotice.get();
    // Either a published or a pending notice is enough to go on; with neither there is nothing to
    // acknowledge.
    if (!published && !settings_.stringForKey(ClipboardHistoryPolicy::pendingNoticeKey)) return;
    ClipboardHistoryPolicy::acknowledgeHistoryLimitNotice(published, settings_);
    // Works the notice out again from the settings as the acknowledgement left them.
    refreshHistoryLimitNotice();
}

} // namespace velmora
