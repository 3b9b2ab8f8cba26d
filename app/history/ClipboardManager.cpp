#include "app/history/ClipboardManager.hpp"

#include "app/history/HistoryNotices.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace velmora {

namespace {

constexpr std::int64_t maxSyncRevision = 1'000'000'000;

static_assert(std::string_view(HistoryPaste::clipboardOperationRefused) ==
              std::string_view(CopyOutcomes::clipboardOperationRefused));

bool boolSetting(const UserDefaults& settings, const char* key, bool fallback) {
    return settings.objectForKey(key) ? settings.boolForKey(key) : fallback;
}

// Recently Deleted's file sits beside the legacy history index.
std::optional<std::filesystem::path> recentlyDeletedFileBeside(const std::optional<std::filesystem::path>& index) {
    if (!index) return std::nullopt;
    return index->parent_path() / RecentlyDeletedFile::fileName;
}

// history.sqlite sits beside the legacy history index.
std::optional<std::filesystem::path> historyStoreBeside(const std::optional<std::filesystem::path>& index) {
    if (!index) return std::nullopt;
    return index->parent_path() / "history.sqlite";
}

} // namespace

ClipboardManager::ClipboardManager(Dependencies dependencies)
    : removalHost_(makeRemovalHost(*this)),
      syncIngestHost_(makeSyncIngestHost(*this)),
      clipListHost_(makeClipListHost(*this)),
      history_([this] { unloadedRowsReplaced(); }),
      storeWriter_({dependencies.main, dependencies.historyWriteQueue, dependencies.historyStoreOpener,
                    historyStoreBeside(dependencies.historyIndexURL), std::move(dependencies.historyHeaderTable),
                    history_, launchLoad_, removal_, storeRecovery_, alive_,
                    [this] { return promoteRestoredItemsSetting(); }, [this] { refreshSnippetCount(); },
                    dependencies.loading.currentKeyMaterial}),
      syncIngest_(syncIngestPorts(*syncIngestHost_),
                  {dependencies.main, dependencies.encryptionManager, dependencies.storageManager, removal_,
                   storeWriter_, rewrites_, copyBack_, snippets_, importFiling_},
                  history_,
                  std::move(dependencies.syncIngest)),
      launchLoad_(launchLoadListing(*clipListHost_),
                  {dependencies.main, dependencies.clock, dependencies.settings, dependencies.encryptionManager,
                   dependencies.storageManager, dependencies.syncLedgers, removal_, dependencies.historyStoreOpener,
                   storeWriter_, storeWriter_.writes(), storeRecovery_, clipReads_, storedRows_, copyOutcomes_,
                   overviewBackfill_, storeSearch_, importFiling_, dependencies.historyIndexURL, alive_},
                  {dependencies.loading.activeKeyAvailable, dependencies.loading.storedMetadata,
                   dependencies.loading.deletedVersions, dependencies.loading.auditLogger,
                   dependencies.loading.background, dependencies.loading.concurrent, dependencies.loading.testingMode},
                  history_, !dependencies.shouldLoadHistory),
      removal_(removalHistory(*removalHost_),
               {dependencies.main, dependencies.clock, dependencies.settings, dependencies.notificationCenter, alive_,
                history_, storeWriter_, launchLoad_, storePaging_, storedRows_, clipReads_, copyBack_, copyOutcomes_,
                recentlyDeletedBin_, dependencies.storageManager, dependencies.encryptionManager,
                dependencies.searchIndex, dependencies.companions, dependencies.syncLedgers,
                dependencies.historyIndexURL},
               {.loadState = dependencies.operations.loadState,
                .operationAudit = dependencies.operations.audit,
                .auditLogger = dependencies.loading.auditLogger,
                .pasteStack = dependencies.operations.pasteStack,
                .storedMetadata = dependencies.loading.storedMetadata,
                .recordEvictions = dependencies.loading.recordEvictions,
                .cancelAllRecognitions = dependencies.operations.cancelAllRecognitions,
                .userName = dependencies.operations.userName,
                .restoreReadObserver = dependencies.operations.restoreReadObserver,
                .clearSearchIndex = dependencies.operations.clearSearchIndex,
                .removeCategoryData = dependencies.operations.removeCategoryData,
                .clearOriginDeviceNames = dependencies.operations.clearOriginDeviceNames}),
      recentlyDeletedBin_({dependencies.main, dependencies.historyWriteQueue, dependencies.encryptionManager,
                           dependencies.storageManager, recentlyDeletedFileBeside(dependencies.historyIndexURL),
                           [this] { return liveIDs(); }}),
      copyOutcomes_({dependencies.clock, dependencies.notificationCenter, launchLoad_.isHistoryLoaded()}),
      clipboardItemsRevision(history_.revision),
      recentlyDeletedRows(recentlyDeletedBin_.rows),
      main_(dependencies.main),
      historyWriteQueue_(dependencies.historyWriteQueue),
      clock_(dependencies.clock),
      settings_(dependencies.settings),
      notificationCenter_(dependencies.notificationCenter),
      encryptionManager_(dependencies.encryptionManager),
      storageManager_(dependencies.storageManager),
      searchIndex_(dependencies.searchIndex),
      companions_(dependencies.companions),
      syncLedgers_(dependencies.syncLedgers),
      historyIndexURL_(std::move(dependencies.historyIndexURL)),
      isHistoryStoreCutOver_(launchLoad_.isHistoryStoreCutOver()),
      loading_(std::move(dependencies.loading)),
      storeRecovery_(storeWriter_,
                     {dependencies.main, dependencies.historyWriteQueue, dependencies.clock, dependencies.settings,
                      dependencies.notificationCenter, dependencies.encryptionManager, dependencies.storageManager,
                      history_, storeWriter_.writes(), launchLoad_, removal_, recentlyDeletedBin_, getHistoryStoreURL(),
                      loading_.activeKeyAvailable, loading_.deletedVersions, loading_.auditLogger,
                      loading_.background}),
      clipReads_({dependencies.main, dependencies.encryptionManager, dependencies.storageManager, searchIndex_,
                  history_, loading_.makePreview, loading_.storedMetadata, loading_.registerSecret,
                  loading_.background}),
      storePaging_(storeWriter_, [this] { return historyPolicy(); },
                   {dependencies.main, history_, launchLoad_, dependencies.encryptionManager, vaultLockCounter(),
                    loading_.storedMetadata, loading_.registerSecret, getHistoryStoreURL(), loading_.background}),
      storedRows_({dependencies.encryptionManager, dependencies.storageManager, historyIndexURL_,
                   loading_.activeKeyAvailable, loading_.deletedVersions}),
      olderClips_(olderClipsHistory(*clipListHost_),
                  {dependencies.main, history_, clipReads_, launchLoad_, storeWriter_, dependencies.settings,
                   overviewBackfill_, vaultLockCounter(), loading_.storedMetadata, loading_.background}),
      overviewBackfill_(storeWriter_,
                        {dependencies.main, dependencies.encryptionManager, history_, clipReads_, vaultLockCounter(),
                         olderClips_,
                         loading_.currentKeyMaterial, loading_.holdsSecret}),
      operations_(completedServices(std::move(dependencies.operations))),
      storageReview_({dependencies.settings, dependencies.storageManager, history_, recentlyDeletedBin_, storePaging_,
                      operations_.background, operations_.loadState, [this] { refreshHistoryLimitNotice(); }}),
      rewrites_({dependencies.main, dependencies.historyWriteQueue, dependencies.encryptionManager,
                 dependencies.storageManager}),
      annotations_(history_, rewrites_, clipChanges(*clipListHost_), storeWriter_, copyBack_),
      recognizedText_(history_, rewrites_, clipChanges(*clipListHost_), storeWriter_, copyBack_,
                      dependencies.storageManager),
      snippetsHost_(makeSnippetsHost(*this)),
      snippets_(history_, rewrites_, clipChanges(*clipListHost_), storeWriter_, copyBack_,
                snippetsListing(*snippetsHost_),
                {dependencies.main, dependencies.clock, dependencies.searchIndex, operations_.clipMetadata,
                 operations_.audit, operations_.editDeviceID, operations_.firstMatchingContentRuleLabel}),
      copyBackHost_(makeCopyBackHost(*this)),
      copyBack_(history_, copyBackHistory(*copyBackHost_),
                {dependencies.main, dependencies.clock, dependencies.settings, dependencies.notificationCenter,
                 dependencies.encryptionManager, dependencies.storageManager, operations_.clipboard,
                 operations_.makeSecretClipboardClearer, operations_.imageEncoder}),
      paste_(history_, copyBack_,
             {dependencies.main, dependencies.notificationCenter, copyOutcomes_.rateLimiter(), [this] { return historyPolicy(); },
              operations_.pasteRequester, operations_.pasteFeedback, operations_.pasteStack}),
      storeSearch_({dependencies.main, history_, storePaging_, storeWriter_, [this] { return historyPolicy(); },
                    loading_.background}),
      importFilingHost_(makeImportFilingHost(*this)),
      importFiling_(importFilingHistory(*importFilingHost_),
                    {dependencies.main, dependencies.historyWriteQueue, dependencies.storageManager, history_, storeWriter_.writes(),
                     launchLoad_, removal_, syncIngest_}) {
    // An instance built without the launch load counts as loaded from the start and cuts
    // over to the history database on its first write (the launch load is told so above).
    storeWriter_.headerTable().setPromoteRestoredItems(promoteRestoredItemsSetting());
    onRapidMultiCopyBurst_ = std::move(dependencies.onRapidMultiCopyBurst);
    std::weak_ptr<bool> alive = alive_;
    vaultLockObservation_ = notificationCenter_.addObserver(
        HistoryNotices::vaultDidLock, [this, alive, counter = vaultLockCounter()](const Notification&) {
            counter->increment();
            // The keyword index of the loaded clips is dropped, and those built from the store before the lock.
            ScaleEnvelopeProbe::clearKeywordIndex();
            if (isOnMain()) {
                if (alive.lock()) storeWriter_.vaultLocked();
            } else {
                main_.post([this, alive] {
                    if (alive.lock()) storeWriter_.vaultLocked();
                });
            }
        });
    if (!dependencies.shouldLoadHistory) removal_.leaveRecentlyDeletedToTheBuildThatWroteIt();
}

ClipboardManager::OperationServices ClipboardManager::completedServices(OperationServices services) {
    if (services.loadState == nullptr) services.loadState = &launchLoad_;
    return services;
}

ClipboardManager::~ClipboardManager() {
    alive_.reset();
    logger_.debug("ClipboardManager deallocated");
}

NotificationCenter& ClipboardManager::notificationCenter() const { return notificationCenter_; }

Date ClipboardManager::now() const { return Date::fromTimePoint(clock_.wallNow()); }

bool ClipboardManager::isOnMain() const { return Executor::current() == &main_; }

std::int64_t ClipboardManager::maxHistoryItems() const { return ClipboardHistoryPolicy::maxHistoryItems(settings_); }

bool ClipboardManager::promoteRestoredItemsSetting() const {
    return ClipboardHistoryPolicy::promoteRestoredItems(settings_);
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

void ClipboardManager::postChange(const std::optional<std::string>& reason) {
    nlohmann::json info = nlohmann::json::object();
    if (reason) info["reason"] = *reason;
    notificationCenter_.post(HistoryNotices::clipboardDidChange, std::move(info));
}

std::unordered_set<std::string> ClipboardManager::liveIDs() const {
    return history_.liveIDs();
}

void ClipboardManager::unloadedRowsReplaced() {
    refreshSnippetCount();
    unloadedHistoryRowsRevision.set(unloadedHistoryRowsRevision.get() + 1);
}

void ClipboardManager::adoptLoadedItems(std::vector<VelmoraItem> items) {
    history_.adoptLoaded(std::move(items), historyPolicy());
    refreshSnippetCount();
}

void ClipboardManager::refreshSnippetCount() {
    std::int64_t count = 0;
    if (isHistoryStoreCutOver_ && !storeWriter_.isHeaderTableLocked()) {
        const HistoryHeaderIndex& headerTable = storeWriter_.headerTable();
        count = static_cast<std::int64_t>(headerTable.authoredCount());
        for (const std::string& id : history_.loadedAuthoredIDs()) {
            if (!headerTable.containsAuthored(id)) ++count;
        }
    } else {
        count = static_cast<std::int64_t>(history_.loadedAuthoredIDs().size()) + history_.unloadedAuthoredCount();
    }
    snippetCount.set(count);
}

bool ClipboardManager::holdsCapturedItem(const std::string& id) const { return history_.holdsLoaded(id); }

std::vector<VelmoraItem> ClipboardManager::pinnedItems() const {
    std::vector<VelmoraItem> pinned;
    for (const VelmoraItem& item : history_.items()) {
        if (item.isPinned) pinned.push_back(item);
    }
    return pinned;
}

void ClipboardManager::bumpSyncRevision(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(history_.size())) return;
    const auto position = static_cast<std::size_t>(index);
    history_.modify(position, [](VelmoraItem& item) {
        item.syncRevision = std::min(item.syncRevision.value_or(1) + 1, maxSyncRevision);
    });
    history_.modify(position, [current = now()](VelmoraItem& item) { item.contentModifiedAt = current; });
}

std::vector<RecentlyDeletedRow> ClipboardManager::countableRecentlyDeletedRows() const {
    std::vector<RecentlyDeletedRow> bin = recentlyDeletedRows.get();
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
    for (const auto& row : countableRecentlyDeletedRows()) binBytes += std::max<std::int64_t>(row.metadata.size, 0);
    return history_.countableBytes() + binBytes + storePaging_.historyStoreDiskBytes();
}

std::int64_t ClipboardManager::countableStorageBytesRecounted() const {
    return ClipboardHistoryPolicy::countableStorageBytes(history_.items(), history_.unloadedRows(),
                                                         countableRecentlyDeletedRows(),
                                                         storePaging_.historyStoreDiskBytes());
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
    NotificationCenter::defaultCenter().post(HistoryNotices::openSettingsFromPopup, {{"targetSettingsTab", "Storage"}});
}

} // namespace velmora
