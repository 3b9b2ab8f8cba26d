#include "app/history/ClipboardManager.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <filesystem>

namespace velmora {

namespace {

constexpr std::int64_t maxSyncRevision = 1'000'000'000;

bool boolSetting(const UserDefaults& settings, const char* key, bool fallback) {
    return settings.objectForKey(key) ? settings.boolForKey(key) : fallback;
}

} // namespace

ClipboardManager::ClipboardManager(Dependencies dependencies)
    : main_(dependencies.main),
      historyWriteQueue_(dependencies.historyWriteQueue),
      clock_(dependencies.clock),
      settings_(dependencies.settings),
      notificationCenter_(dependencies.notificationCenter),
      encryptionManager_(dependencies.encryptionManager),
      storageManager_(dependencies.storageManager),
      historyStoreOpener_(dependencies.historyStoreOpener),
      historyHeaderTable_(std::move(dependencies.historyHeaderTable)),
      searchIndex_(dependencies.searchIndex),
      companions_(dependencies.companions),
      syncLedgers_(dependencies.syncLedgers),
      historyIndexURL_(std::move(dependencies.historyIndexURL)),
      rateLimiter_([&clock = dependencies.clock] { return Date::fromTimePoint(clock.wallNow()); }) {
    // An instance built without the launch load counts as loaded from the start
    // and cuts over to the history database on its first write.
    isHistoryLoaded_ = !dependencies.shouldLoadHistory;
    cutsOverOnFirstWrite_ = !dependencies.shouldLoadHistory;
    historyHeaderTable_->setPromoteRestoredItems(promoteRestoredItemsSetting());
    std::weak_ptr<bool> alive = alive_;
    vaultLockObservation_ = notificationCenter_.addObserver(vaultDidLock, [this, alive](const Notification&) {
        {
            std::lock_guard lock(vaultLockMutex_);
            ++vaultLocksSeen_;
        }
        if (isOnMain()) {
            if (alive.lock()) onVaultLock();
        } else {
            main_.post([this, alive] {
                if (alive.lock()) onVaultLock();
            });
        }
    });
    if (!dependencies.shouldLoadHistory) leaveRecentlyDeletedToTheBuildThatWroteIt();
}

ClipboardManager::~ClipboardManager() {
    alive_.reset();
    logger_.debug("ClipboardManager deallocated");
}

Date ClipboardManager::now() const { return Date::fromTimePoint(clock_.wallNow()); }

bool ClipboardManager::isOnMain() const { return Executor::current() == &main_; }

std::int64_t ClipboardManager::maxHistoryItems() const { return settings_.integerForKey("maxHistoryItems"); }

bool ClipboardManager::promoteRestoredItemsSetting() const {
    return boolSetting(settings_, "PromoteRestoredItems", true);
}

ClipboardHistoryPolicy ClipboardManager::historyPolicy() const {
    ClipboardHistoryPolicy::Configuration configuration;
    configuration.maxHistoryItems = maxHistoryItems();
    configuration.ignoreShortSelections = boolSetting(settings_, "ignoreShortSelections", true);
    configuration.minTextLength =
        settings_.objectForKey("minTextLength") ? settings_.integerForKey("minTextLength") : 3;
    configuration.ignoreRapidChanges = boolSetting(settings_, "ignoreRapidChanges", false);
    configuration.rapidChangeThreshold =
        settings_.objectForKey("rapidChangeThreshold") ? settings_.doubleForKey("rapidChangeThreshold") : 3.0;
    configuration.promoteRestoredItems = promoteRestoredItemsSetting();
    return ClipboardHistoryPolicy(configuration);
}

void ClipboardManager::publishItems() { clipboardItemsRevision.set(clipboardItemsRevision.get() + 1); }

void ClipboardManager::postChange(const std::optional<std::string>& reason) {
    nlohmann::json info = nlohmann::json::object();
    if (reason) info["reason"] = *reason;
    notificationCenter_.post(clipboardDidChange, std::move(info));
}

void ClipboardManager::setUnloadedHistoryRows(std::vector<ClipboardHistoryMetadata> rows) {
    unloadedHistoryRows_ = std::move(rows);
    cachedUnloadedAuthoredCount_ = std::count_if(unloadedHistoryRows_.begin(), unloadedHistoryRows_.end(),
                                                 [](const ClipboardHistoryMetadata& row) { return row.isAuthoredRow(); });
    refreshSnippetCount();
}

void ClipboardManager::refreshSnippetCount() {
    std::int64_t count = 0;
    if (isHistoryStoreCutOver_ && !isHeaderTableLocked_) {
        count = static_cast<std::int64_t>(historyHeaderTable_->authoredCount());
        for (const VelmoraItem& item : clipboardItems_) {
            if (item.isAuthored() && !historyHeaderTable_->containsAuthored(item.id)) ++count;
        }
    } else {
        for (const VelmoraItem& item : clipboardItems_) {
            if (item.isAuthored()) ++count;
        }
        count += cachedUnloadedAuthoredCount_;
    }
    snippetCount.set(count);
}

bool ClipboardManager::holdsCapturedItem(const std::string& id) const {
    return std::any_of(clipboardItems_.begin(), clipboardItems_.end(),
                       [&id](const VelmoraItem& item) { return item.id == id; });
}

std::vector<VelmoraItem> ClipboardManager::pinnedItems() const {
    std::vector<VelmoraItem> pinned;
    for (const VelmoraItem& item : clipboardItems_) {
        if (item.isPinned) pinned.push_back(item);
    }
    return pinned;
}

void ClipboardManager::bumpSyncRevision(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(clipboardItems_.size())) return;
    VelmoraItem& item = clipboardItems_[static_cast<std::size_t>(index)];
    item.syncRevision = std::min(item.syncRevision.value_or(1) + 1, maxSyncRevision);
    publishItems();
    item.contentModifiedAt = now();
    publishItems();
}

std::int64_t ClipboardManager::countableStorageBytes() const {
    std::vector<RecentlyDeletedRow> bin = recentlyDeletedRows.get();
    if (recentlyDeletedState_ == RecentlyDeletedState::loaded) {
        // A row whose id is live again shares its payload with the history clip.
        const auto live = liveIDs();
        std::erase_if(bin, [&live](const RecentlyDeletedRow& row) { return live.contains(row.metadata.id); });
    }
    std::int64_t storeBytes = 0;
    if (auto url = getHistoryStoreURL()) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::error_code error;
            const auto size = std::filesystem::file_size(url->string() + suffix, error);
            if (!error) storeBytes += static_cast<std::int64_t>(size);
        }
    }
    return ClipboardHistoryPolicy::countableStorageBytes(clipboardItems_, unloadedHistoryRows_, bin, storeBytes);
}

void ClipboardManager::refreshHistoryLimitNotice() {
    auto notice = ClipboardHistoryPolicy::activeHistoryLimitNotice(
        settings_, maxHistoryItems(), ClipboardHistoryPolicy::maxStorageMB(settings_), countableStorageBytes());
    if (notice != historyLimitNotice.get()) historyLimitNotice.set(notice);
}

void ClipboardManager::acknowledgeHistoryLimitNotice() {
    auto published = historyLimitNotice.get();
    if (!published && !settings_.stringForKey(ClipboardHistoryPolicy::pendingNoticeKey)) return;
    ClipboardHistoryPolicy::acknowledgeHistoryLimitNotice(published, settings_);
    refreshHistoryLimitNotice();
}

void ClipboardManager::openStorageSettingsFromHistoryLimitNotice() {
    acknowledgeHistoryLimitNotice();
    NotificationCenter::defaultCenter().post(openSettingsFromPopup, {{"targetSettingsTab", "Storage"}});
}

void ClipboardManager::recordCopyOutcome(const CopyOutcome& outcome) {
    const CopyOutcomeRecord record{outcome, now()};
    lastCopyOutcome.set(record);
    switch (outcome.kind) {
    case CopyOutcome::Kind::saved:
        if (!isHistoryLoaded_) copyConfirmedBeforeHistoryLoaded_ = true;
        logger_.info("Copy outcome: {}", {pub(outcome.description())});
        break;
    case CopyOutcome::Kind::failed:
        unseenCopyFailure.set(outcome.failure);
        logger_.error("Copy outcome: not saved ({})", {pub(std::string(rawValue(outcome.failure)))});
        break;
    case CopyOutcome::Kind::skipped:
        logger_.info("Copy outcome: {}", {pub(outcome.description())});
        break;
    }
    notificationCenter_.post(copyOutcomeRecorded,
                             {{"copyOutcomeRecord",
                               {{"outcome", outcome.description()}, {"at", record.at.timeIntervalSinceReferenceDate()}}}});
}

void ClipboardManager::acknowledgeCopyFailure() {
    if (!unseenCopyFailure.get()) return;
    unseenCopyFailure.set(std::nullopt);
    notificationCenter_.post(copyFailureAcknowledged);
}

bool ClipboardManager::admitCopy() {
    const RateLimitResult answer = rateLimiter_.allow(ClipboardOperation::copy);
    if (answer.allowed) return true;
    recordCopyOutcome(CopyOutcome::failed(CopyFailure::rateLimited));
    return false;
}

bool ClipboardManager::admitPaste() {
    const RateLimitResult answer = rateLimiter_.allow(ClipboardOperation::paste);
    if (answer.allowed) return true;
    logger_.error("Paste blocked: {}, retry after {}s",
                  {pub(RateLimitResult::description(answer.reason)), pub(answer.retryAfter)});
    notificationCenter_.post(clipboardOperationRefused, {{"operation", "paste"}, {"retryAfter", answer.retryAfter}});
    return false;
}

} // namespace velmora
