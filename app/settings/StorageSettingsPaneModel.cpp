/*
 * Drives the History & Storage pane: it caches counts and disk statistics, turns them into text,
 * and runs the clear and erase flows. Work starts at appeared(), which subscribes to the history
 * and settings and spawns the first load; later changes arrive through historyChanged() and
 * historyLimitChanged(), which refresh the cache and call announceChange(). Long work runs as
 * coroutines on the main executor, with only the folder scan moved to the background one. Those
 * coroutines reach the model through the shared Alive cell and look at it again after a
 * suspension. Clear All goes from requestClearAll() through the confirmation to confirmClearAll().
 */
#include "app/settings/StorageSettingsPaneModel.hpp"

#include "app/desktop/AppNotifications.hpp"
#include "app/security/auth/BiometricRevealGate.hpp"
#include "app/security/auth/RevealRefusalRecorder.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace velmora {

// The model as the tasks it started see it: gone once the model is.
struct StorageSettingsPaneModel::Alive {
    // Set by the constructor and nulled by the destructor. Holding the cell keeps the cell alive,
    // not the model, so a pointer read from it is good only until the next co_await; after that it
    // must be read again.
    StorageSettingsPaneModel* model = nullptr;
};

namespace {

std::string digits(std::int64_t value) { return std::to_string(value); }

// For static functions and for tasks that may outlive the model, neither of which can use the
// model's own logger_.
const Logger& storagePaneLog() {
    static const Logger logger("StorageSettingsPane");
    return logger;
}

} // namespace

// Four things are required and their absence throws; the rest are optional, and a missing one is
// logged here and handled where it is used. The check comes before anything is dereferenced, since
// the gate below is built from the settings and the executor.
StorageSettingsPaneModel::StorageSettingsPaneModel(Environment environment, Callbacks callbacks)
    : environment_(std::move(environment)), callbacks_(std::move(callbacks)), alive_(std::make_shared<Alive>()) {
    if (!environment_.main || !environment_.defaults || !environment_.viewModel || !environment_.history) {
        throw std::invalid_argument("The storage pane needs the main executor, the settings, the settings model and "
                                    "the history");
    }
    alive_->model = this;
    if (!environment_.background) {
        logger_.error("No background executor was given; the payload folder is scanned on the main executor");
    }
    if (!environment_.scanStorage) logger_.error("No storage scan was given; the statistics show an empty folder");
    if (!environment_.notifications) logger_.error("No notification centre was given; Clear History says so");
    if (!environment_.revealAuthenticator) {
        logger_.error("No reveal authenticator was given; a gated Recently Deleted stays closed and says why");
    }
    if (!environment_.vaultKeyErasureImpact || !environment_.eraseStoredVaultKeyCopies) {
        logger_.notice("No account key store in this build: Clear All has no account key to tell of or erase");
    }
    recentlyDeletedGate_ = std::make_unique<BiometricRevealGate>(*environment_.defaults, *environment_.main);
}

// From here on, tasks and callbacks still under way find a null model and stop touching it. This
// works without a lock as long as the model is destroyed on the main executor, where they look.
StorageSettingsPaneModel::~StorageSettingsPaneModel() { alive_->model = nullptr; }

void StorageSettingsPaneModel::announceChange() const {
    if (callbacks_.changed) callbacks_.changed();
}

void StorageSettingsPaneModel::present(Sheet sheet) const {
    if (callbacks_.present) {
        callbacks_.present(sheet);
    } else {
        logger_.error("The pane has no way to present a sheet");
    }
}

// The text is logged even when no callback can show it, so a failure reported this way leaves a
// trace.
void StorageSettingsPaneModel::notice(const std::string& title, const std::string& text) const {
    logger_.notice("{}: {}", {pub(title), pub(text)});
    if (callbacks_.showNotice) callbacks_.showNotice(title, text);
}

// A formatter from the environment wins; otherwise one shared formatter is built at the first call
// and reused.
std::string StorageSettingsPaneModel::formatDateTime(Date date) const {
    if (environment_.formatDateTime) return environment_.formatDateTime(date);
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    return formatter.format(date);
}

std::string StorageSettingsPaneModel::formatLongDate(Date date) const {
    if (environment_.formatLongDate) return environment_.formatLongDate(date);
    static const DateFormatter formatter(DateFormatter::Style::longStyle, DateFormatter::Style::none);
    return formatter.format(date);
}

void StorageSettingsPaneModel::appeared() {
    // Showing the pane again must not subscribe twice, or each change would be handled twice.
    if (appeared_) return;
    appeared_ = true;
    std::weak_ptr<Alive> weak = alive_;
    // The callbacks hold the cell weakly and check the model too, so a delivery that comes after
    // the model has gone does nothing.
    subscriptions_ = environment_.history->watch(*environment_.main, [weak](StorageHistoryChange change) {
        if (const auto alive = weak.lock(); alive && alive->model) alive->model->historyChanged(change);
    });
    subscriptions_.push_back(environment_.viewModel->historyLimit.subscribe(*environment_.main, [weak](const std::int64_t& value) {
        if (const auto alive = weak.lock(); alive && alive->model) alive->model->historyLimitChanged(value);
    }));
    // Observing the key, rather than acting in setMaxStorageMB(), also takes in a limit written
    // elsewhere, as that setter is static and knows no model.
    maxStorageObservation_ = environment_.defaults->observe(maxStorageKey, [weak](const auto&) {
        const auto alive = weak.lock();
        if (!alive || !alive->model) return;
        alive->model->environment_.history->restartRetentionSweep();
        alive->model->announceChange();
    });

    // The appearance task: counts, the set-aside status, the statistics, then the review.
    auto appearance = [](std::shared_ptr<Alive> alive) -> Task<void> {
        StorageSettingsPaneModel* model = alive->model;
        if (!model) co_return;  // gone before the task began
        model->updateHistoryCounts();
        model->setAside_ = model->environment_.history->setAsideHistoryStatus();
        model->announceChange();
        // The model pointer is good up to the co_await; the lines after it go through alive again,
        // because the pane may have closed during the scan.
        auto load = model->loadStorageStats();
        co_await std::move(load);
        if (!alive->model) co_return;
        auto review = alive->model->environment_.history->refreshStorageReview();
        co_await std::move(review);
        if (!alive->model) co_return;
        // Set only once both the statistics and the storage review have been read.
        alive->model->settled_ = true;
        alive->model->announceChange();
    };
    // The cell is passed as an argument, which the coroutine keeps in its own frame. A lambda
    // capture would live in the lambda object, which is destroyed when appeared() returns while
    // the task may still be waiting.
    spawn(*environment_.main, appearance(alive_));
}

void StorageSettingsPaneModel::historyChanged(StorageHistoryChange change) {
    switch (change) {
    case StorageHistoryChange::items:
        // An import lists its clips a batch at a time until it ends: the figures, read over the
        // whole history, and the files on disk, scanned whole, are read once at its end
        // (`finishedImport`), not once a batch.
        if (environment_.history->isImportUnderWay()) return;
        // A burst of changes (a batch lists its clips at once, each its own change) is
        // taken in once, after the burst.
        if (!itemChangesQueued_) {
            // Raised before the spawn and lowered when the task runs, so ten changes arriving in
            // between lead to one task. The return below skips announceChange(), as the task
            // announces by itself.
            itemChangesQueued_ = true;
            spawn(*environment_.main, takeInItemChanges(alive_));
        }
        return;
    case StorageHistoryChange::finishedClears:
        // Starts a load of its own instead of joining a running refresh. It takes a newer load
        // number, so a scan begun before the clear ended cannot put its older figures in place
        // afterwards.
        spawn(*environment_.main, loadStorageStatsIfAlive(alive_));
        break;
    case StorageHistoryChange::finishedImport:
        // The import's batches grew history.sqlite's log, which its end folded back into the
        // database: the size and the gauge, read while the log was large, are read again.
        updateHistoryCounts();
        refreshStorageStats();
        break;
    case StorageHistoryChange::recentlyDeleted:
    // Nothing cached depends on these two: the bin's count and the review rows are read from the
    // history when asked for, so announcing is enough.
    case StorageHistoryChange::storageReview:
        break;
    }
    announceChange();
}

// --- History Limits ---------------------------------------------------------------------------------

std::vector<StorageSettingsPaneModel::HistoryLimitEntry>
StorageSettingsPaneModel::historyLimitEntries(std::int64_t currentLimit) {
    // The current limit must appear in the list even when it is not a preset, or the pane would
    // have no entry to select. If 1234 is no preset, it is added last as "1234 (custom)"; an
    // unlisted value below 1 reads "Unlimited (custom)".
    std::vector<HistoryLimitEntry> entries;
    bool isPreset = false;
    for (const std::int64_t preset : historySizePresets) {
        entries.push_back({preset, preset == 0 ? std::string("Unlimited") : digits(preset)});
        isPreset = isPreset || preset == currentLimit;
    }
    if (!isPreset) {
        entries.push_back({currentLimit, (currentLimit < 1 ? std::string("Unlimited") : digits(currentLimit)) + " (custom)"});
    }
    return entries;
}

std::vector<StorageSettingsPaneModel::HistoryLimitEntry> StorageSettingsPaneModel::historyLimitEntries() const {
    return historyLimitEntries(historyLimit());
}

std::int64_t StorageSettingsPaneModel::historyLimit() const { return environment_.viewModel->historyLimit.get(); }

void StorageSettingsPaneModel::setHistoryLimit(std::int64_t limit) { environment_.viewModel->historyLimit.set(limit); }

void StorageSettingsPaneModel::historyLimitChanged(std::int64_t) {
    // Judged on the model's value now, not the one delivered: a later choice is never undone.
    const std::int64_t current = historyLimit();
    // A value of -5 becomes 0 and is set again, which brings a second call. That one finds 0 equal
    // to its clamped self, so the loop ends there and only a value in range is saved and swept by.
    const std::int64_t clamped = std::clamp<std::int64_t>(current, 0, largestHistoryLimit);
    if (clamped != current) {
        // The write is seen here again, in range, and saved then.
        environment_.viewModel->historyLimit.set(clamped);
        return;
    }
    environment_.viewModel->saveSettings(false);
    environment_.history->restartRetentionSweep();
    announceChange();
}

std::int64_t StorageSettingsPaneModel::maxStorageMB(const UserDefaults& defaults) {
    // Looks for the object first because 0 is a value that can be stored: reading the integer
    // alone would not tell a stored 0 from a key never written, which takes the default.
    return defaults.objectForKey(maxStorageKey) ? defaults.integerForKey(maxStorageKey) : defaultMaxStorageMB;
}

void StorageSettingsPaneModel::setMaxStorageMB(UserDefaults& defaults, std::int64_t megabytes) {
    // Out-of-range input is moved to the nearest bound: -1 is stored as 0 and 250000 as 100000.
    defaults.set(maxStorageKey, std::clamp<std::int64_t>(megabytes, 0, 100000));
}

bool StorageSettingsPaneModel::exportRequiresPassword() const {
    return environment_.defaults->boolForKey(exportRequiresPasswordKey);
}

void StorageSettingsPaneModel::setExportRequiresPassword(bool on) {
    environment_.defaults->set(exportRequiresPasswordKey, on);
    announceChange();
}

std::int64_t StorageSettingsPaneModel::historyItemCount() const {
    const auto figures = environment_.history->figures();
    // Takes the larger figure, not the sum, because both sides can count the same clips. With 200
    // loaded, 300 unloaded and 450 header entries the answer is 500. This reads the history now,
    // while itemCount_ holds the result of the last updateHistoryCounts().
    return std::max(figures.loadedCount + figures.unloadedCount, figures.headerTableCount);
}

void StorageSettingsPaneModel::updateHistoryCounts() {
    const auto figures = environment_.history->figures();
    // These two are kept only for takeInItemChanges() to compare with. The stored one is a plain
    // sum that may count a clip twice, which does no harm in a change marker but makes it unfit
    // for display.
    lastLoadedItems_ = figures.loadedCount;
    lastStoredItems_ = figures.unloadedCount + figures.headerTableCount;
    itemCount_ = std::max(figures.loadedCount + figures.unloadedCount, figures.headerTableCount);
    clipDates_ = environment_.history->clipDates();
    // After the cut-over, the clips not yet indexed are taken off the total: 500 clips with 40
    // unindexed give 460. The floor at 0 covers an unindexed count larger than the total. Before
    // the cut-over, only the loaded clips count.
    loadedCount_ = figures.isHistoryStoreCutOver ? std::max<std::int64_t>(itemCount_ - figures.unindexedOlderClipCount, 0)
                                                 : figures.loadedCount;
    // The header table is walked only when it is in use and has entries, as the walk grows with
    // the whole history; otherwise the pins counted among the loaded clips stand.
    pinnedCount_ = figures.isHistoryStoreCutOver && figures.headerTableCount >= 1
                       ? environment_.history->headerTablePinnedCount()
                       : figures.loadedPinnedCount;
    announceChange();
}

std::string StorageSettingsPaneModel::historyFooterSummary() const {
    return ClipboardHistoryPolicy::historyFooterSummary(itemCount_, loadedCount_, pinnedCount_);
}

std::optional<std::string> StorageSettingsPaneModel::launchWindowDisclosure() const {
    const auto figures = environment_.history->figures();
    // The disclosure is dropped only when both hold: the store is cut over and no older clip is
    // left unindexed. A single unindexed clip keeps it.
    if (figures.isHistoryStoreCutOver && figures.unindexedOlderClipCount < 1) return std::nullopt;
    return ClipboardHistoryPolicy::launchWindowDisclosure();
}

// --- Storage ------------------------------------------------------------------------------------------

Task<void> StorageSettingsPaneModel::loadStorageStats() {
    // Loads can overlap, and each takes the next number. If load 2 starts while load 1 is
    // scanning, load 1 sees 2 in newestLoad_ when it returns and drops its result, whichever scan
    // ends first.
    const std::int64_t load = ++newestLoad_;
    std::shared_ptr<Alive> alive = alive_;
    // Copied: the scan may still run when the pane has gone.
    const auto scan = environment_.scanStorage;
    Executor& main = *environment_.main;
    // From here until the return to the main executor the model must not be touched: it may be
    // destroyed meanwhile. Only the copied scan and the local stats are used.
    if (environment_.background) co_await resumeOn(*environment_.background);
    StorageStatistics stats;
    if (scan) {
        stats = scan();
    } else {
        // Without a scan the statistics stay empty and name the system's temporary folder; the
        // error code overload keeps a failed lookup from throwing.
        std::error_code ignored;
        stats.storageDirectory = std::filesystem::temp_directory_path(ignored);
    }
    co_await resumeOn(main);
    StorageSettingsPaneModel* model = alive->model;
    if (!model) co_return;
    // The database's size is added here and not in the scan because the history may be read only
    // on the main executor. A negative figure counts as 0, so it cannot shrink the total.
    stats.totalSize += std::max<std::int64_t>(model->environment_.history->historyStoreDiskBytes(), 0);
    if (model->newestLoad_ != load) co_return;  // a later load has started; it decides
    model->storageStats_ = std::move(stats);
    model->clipDates_ = model->environment_.history->clipDates();
    model->announceChange();
}

std::optional<StorageSettingsPaneModel::StorageLines> StorageSettingsPaneModel::storageLines() const {
    // Empty until the first load has finished, which lets the pane tell "not read yet" from a
    // folder with no files.
    if (!storageStats_) return std::nullopt;
    StorageLines lines;
    lines.clipboardItems = digits(historyItemCount());
    lines.encryptedFiles = digits(storageStats_->fileCount);
    lines.storageUsed = ByteCountFormatter::formatFileSize(storageStats_->totalSize);
    lines.gauge = ClipboardHistoryPolicy::StorageCapacityGauge::resolve(environment_.history->countableStorageBytes(),
                                                                        maxStorageMB());
    // Two measures of one history: the files on disk, and what the limit counts. Each says which.
    if (lines.gauge) lines.gaugeMeasure = std::string(gaugeMeasureText);
    // The clips' own dates: a payload file's time is when it was written (an import writes them all at once).
    if (clipDates_) {
        lines.oldestItem = formatDateTime(clipDates_->oldest);
        lines.newestItem = formatDateTime(clipDates_->newest);
    }
    lines.footer = "Encrypted with AES-256-GCM at " + storageStats_->storageDirectory.string() + ", file permissions 600.";
    return lines;
}

// --- Recently Deleted ---------------------------------------------------------------------------------

bool StorageSettingsPaneModel::showsRecentlyDeleted() const { return environment_.history->keepsRemovedClips(); }

std::string StorageSettingsPaneModel::recentlyDeletedCountText() const {
    return digits(environment_.history->recentlyDeletedCount());
}

void StorageSettingsPaneModel::openRecentlyDeleted() {
    // The recorder is made at the first opening and kept. When no authenticator could be had
    // nothing is kept, so the next attempt asks for one again.
    if (!revealRecorder_ && environment_.revealAuthenticator) {
        if (auto authenticator = environment_.revealAuthenticator()) {
            revealRecorder_ = std::make_shared<RevealRefusalRecorder>(std::move(authenticator));
        }
    }
    std::weak_ptr<Alive> weak = alive_;
    // Runs when the gate refuses. No recorder means no authenticator was available, which gets a
    // general explanation; with one, a notice appears only if it recorded why the check was
    // unavailable.
    auto denied = [weak] {
        const auto alive = weak.lock();
        if (!alive || !alive->model) return;
        StorageSettingsPaneModel& model = *alive->model;
        // A refusal the user gave needs no word; a check that could not run at all does.
        if (!model.revealRecorder_) {
            model.notice("Recently Deleted stays closed",
                         "Velmora can't confirm that you own this computer in this build, so Recently Deleted can't "
                         "be opened while unlocking is required.");
        } else if (const auto reason = model.revealRecorder_->lastUnavailableReason()) {
            model.notice("Recently Deleted stays closed", *reason);
        }
    };
    auto granted = [weak] {
        if (const auto alive = weak.lock(); alive && alive->model) alive->model->present(Sheet::recentlyDeleted);
    };
    recentlyDeletedGate_->run(AuthBoundary::openHistory, revealRecorder_, std::move(denied), std::move(granted));
}

// --- Review ---------------------------------------------------------------------------------------

StorageSettingsPaneModel::ReviewRows StorageSettingsPaneModel::reviewRows() const {
    ReviewRows rows;
    if (!setAside_.isEmpty()) {
        std::string joined;
        // The sentences become one subtitle, with a space between them and none before the first.
        for (const auto& sentence : setAside_.sentences([this](Date date) { return formatLongDate(date); })) {
            if (!joined.empty()) joined += ' ';
            joined += sentence;
        }
        rows.setAsideSubtitle = joined;
        // Dismissing removes only the stored notice, so a row shown for any other reason has no
        // Dismiss button.
        rows.showsDismiss = setAside_.notice.has_value();
    }
    const auto review = environment_.history->storageReview();
    if (review.oversizedCount >= 1) {
        const std::int64_t n = review.oversizedCount;
        // The verb follows the count: 1 gives "1 item is using", 3 gives "3 items are using". With
        // a count of 0 the subtitle is left unset.
        rows.largeItemsSubtitle = digits(n) + " " + (n == 1 ? "item is" : "items are") + " using " +
                                  ByteCountFormatter::formatFileSize(review.oversizedBytes) +
                                  " — more than your current image limit allows.";
    }
    if (review.orphanCount >= 1) {
        const std::int64_t c = review.orphanCount;
        rows.unreferencedFilesSubtitle = digits(c) + " encrypted " + (c == 1 ? "file" : "files") + " (" +
                                         ByteCountFormatter::formatFileSize(review.orphanBytes) +
                                         ") have no clipboard item. Left in place, never deleted automatically.";
    }
    return rows;
}

void StorageSettingsPaneModel::dismissSetAside() {
    environment_.history->dismissSetAsideNotice();
    // The status is read again rather than emptied, because set-aside copies may still be waiting
    // after the notice is gone, and the row and the Clear All warning depend on them.
    setAside_ = environment_.history->setAsideHistoryStatus();
    announceChange();
}

void StorageSettingsPaneModel::reviewOversized() { present(Sheet::oversizedReview); }

void StorageSettingsPaneModel::exportHistory() { present(Sheet::exportHistory); }

void StorageSettingsPaneModel::importHistory() { present(Sheet::importHistory); }

// --- Maintenance ---------------------------------------------------------------------------------------

bool StorageSettingsPaneModel::clearHistoryEnabled() const {
    // Off while Clear All runs, since isLoading_ stays set until its statistics have been read
    // again.
    return !isLoading_ && environment_.history->clearHistoryWouldRemoveAClip();
}

void StorageSettingsPaneModel::requestClearHistory() {
    // Checked again here because the history may have changed since the button was drawn. The
    // model only posts the request; a finished clear reaches it through historyChanged().
    if (!clearHistoryEnabled()) return;
    if (!environment_.notifications) {
        notice("Clear History", unavailableText);
        return;
    }
    environment_.notifications->post(AppNotifications::clearHistoryRequested);
}

void StorageSettingsPaneModel::requestClearAll() {
    // readingFacts_ covers the time between the click and the alert, when isLoading_ is not yet
    // set. Without it a second click would start a second read and ask for confirmation twice.
    if (isLoading_ || readingFacts_) return;
    readingFacts_ = true;
    spawn(*environment_.main, readClearAllFacts(alive_));
}

void StorageSettingsPaneModel::refreshStorageStats() {
    // One scan at a time: changes that come while one runs are taken in by one more scan after it.
    if (statsRefreshRunning_) {
        statsRefreshWanted_ = true;
        return;
    }
    statsRefreshRunning_ = true;
    spawn(*environment_.main, refreshStorageStatsWhileWanted(alive_));
}

Task<void> StorageSettingsPaneModel::refreshStorageStatsWhileWanted(std::weak_ptr<Alive> weak) {
    for (;;) {
        const auto alive = weak.lock();
        if (!alive || !alive->model) co_return;
        // Lowered before the scan starts, so a request made during the scan raises it again and is
        // seen afterwards. Three changes during one scan lead to one further scan, not three.
        alive->model->statsRefreshWanted_ = false;
        auto load = alive->model->loadStorageStats();
        co_await std::move(load);
        StorageSettingsPaneModel* model = alive->model;
        if (!model) co_return;
        if (!model->statsRefreshWanted_) {
            // The check and this reset run on the main executor with no suspension between them,
            // so a request cannot slip in after the check and be left waiting.
            model->statsRefreshRunning_ = false;
            co_return;
        }
    }
}

Task<void> StorageSettingsPaneModel::takeInItemChanges(std::weak_ptr<Alive> weak) {
    const auto alive = weak.lock();
    if (!alive || !alive->model) co_return;
    StorageSettingsPaneModel* model = alive->model;
    // Lowered before the figures are read, so a change that arrives later queues a new task.
    model->itemChangesQueued_ = false;
    const auto figures = model->environment_.history->figures();
    // An import may leave the loaded clips as they were and add only stored ones.
    if (figures.loadedCount != model->lastLoadedItems_ ||
        figures.unloadedCount + figures.headerTableCount != model->lastStoredItems_) {
        model->updateHistoryCounts();
        // Clips came or went (a copy, a deletion, an import): the files on disk and their size
        // are read again, so the figures beside the counts and the gauge tell of the same history.
        model->refreshStorageStats();
    }
    // Announced even when the counts match, because a change to the clips need not change how many
    // there are.
    model->announceChange();
}

Task<void> StorageSettingsPaneModel::loadStorageStatsIfAlive(std::weak_ptr<Alive> weak) {
    const auto alive = weak.lock();
    if (!alive || !alive->model) co_return;
    auto load = alive->model->loadStorageStats();
    co_await std::move(load);
}

Task<void> StorageSettingsPaneModel::readClearAllFacts(std::shared_ptr<Alive> alive) {
    if (!alive->model) co_return;  // gone before the task began
    StoredVaultKeyErasureImpact impact = StoredVaultKeyErasureImpact::none;
    // A copy of the function, so that it outlives the model if the pane closes while the answer is
    // awaited.
    if (const auto read = alive->model->environment_.vaultKeyErasureImpact) {
        try {
            auto asked = read();
            impact = co_await std::move(asked);
        } catch (const std::exception& error) {
            // The account's answer is unknown: tell the worst case rather than nothing.
            storagePaneLog().error("Could not read what Clear All does to the account's key ({}); telling that it "
                                   "deletes a stored copy",
                                   {pub(error.what())});
            impact = StoredVaultKeyErasureImpact::deletesStoredKey;
        }
    }
    StorageSettingsPaneModel* model = alive->model;
    if (!model) co_return;
    // The facts are stored before the alert is announced, as clearAllAlertMessage() builds its
    // text from them.
    model->readingFacts_ = false;
    model->accountImpact_ = impact;
    // No iCloud Keychain here: the key is never saved there.
    model->iCloudBackupSaved_ = false;
    model->showingClearAlert_ = true;
    model->announceChange();
    if (model->callbacks_.confirmClearAll) {
        model->callbacks_.confirmClearAll(model->clearAllAlertMessage());
    } else {
        // With no way to ask, the alert state is taken back and nothing is erased: confirmation is
        // never assumed.
        model->showingClearAlert_ = false;
        model->notice("Clear All Data", unavailableText);
    }
}

void StorageSettingsPaneModel::cancelClearAll() {
    showingClearAlert_ = false;
    announceChange();
}

// Gathers the model's facts for the static overload, which depends on its arguments alone.
std::string StorageSettingsPaneModel::clearAllAlertMessage() const {
    return clearAllAlertMessage(AccountSyncSetting::deletionReach(*environment_.defaults), accountImpact_,
                                iCloudBackupSaved_, setAside_.waitingCopies);
}

std::string StorageSettingsPaneModel::clearAllAlertMessage(SyncDeletionReach reach,
                                                           StoredVaultKeyErasureImpact accountImpact,
                                                           bool iCloudBackupSaved, std::int64_t setAsideCopies) {
    (void)iCloudBackupSaved;
    // The message grows in a fixed order: the basic warning, set-aside copies, synced computers,
    // then the account key. With 3 copies and deletions that propagate, it names "the 3 copies"
    // and then the other computers; a count of 0 with no syncing and no key effect leaves the
    // first sentence alone.
    std::string message =
        "This permanently deletes every stored clipboard item on this computer, including pinned ones, and cannot be "
        "undone.";
    if (setAsideCopies == 1) {
        message += " It also deletes the copy of your history that Velmora set aside when it could not read it, so the "
                   "clips it lists can no longer be restored.";
    } else if (setAsideCopies >= 2) {
        message += " It also deletes the " + digits(setAsideCopies) +
                   " copies of your history that Velmora set aside when it could not read them, so the clips they "
                   "list can no longer be restored.";
    }
    switch (reach) {
    case SyncDeletionReach::notSyncing:
        break;
    case SyncDeletionReach::propagates:
        message += " The same clips will also be deleted on your other computers when they next sync.";
        break;
    case SyncDeletionReach::staysLocal:
        message += " Clips already synced to your other computers stay there — clear them there too.";
        break;
    }
    switch (accountImpact) {
    case StoredVaultKeyErasureImpact::none:
        break;
    case StoredVaultKeyErasureImpact::locksSignedInAccount:
        message += " Your Velmora Account stays signed in but will be locked the next time Velmora starts, so have "
                   "your master password or Emergency Kit ready.";
        break;
    case StoredVaultKeyErasureImpact::deletesStoredKey:
        message += " This also deletes any copy of your Velmora Account's key stored on this computer, so have your "
                   "master password or Emergency Kit ready the next time you use your account here.";
        break;
    }
    return message;
}

void StorageSettingsPaneModel::confirmClearAll() {
    showingClearAlert_ = false;
    // A second confirmation while an erasure runs closes the alert but starts nothing.
    if (isLoading_) return;
    isLoading_ = true;
    announceChange();
    // Its own task, holding what it needs: it runs to its end even if the pane goes.
    erasure_ = spawn(*environment_.main, eraseEverything(alive_, environment_));
}

// A failure in the first two steps is logged and does not hold back the history's erasure, which
// matters most to the user. Only the history step fills the outcome that the closing notice is
// made from.
Task<void> StorageSettingsPaneModel::eraseEverything(std::shared_ptr<Alive> alive, Environment environment) {
    const Logger& log = storagePaneLog();
    // 1. The retained crash reports.
    if (environment.clearCrashReports) {
        try {
            environment.clearCrashReports();
        } catch (const std::exception& error) {
            log.error("Could not remove the retained crash reports ({}); the erasure goes on", {pub(error.what())});
        }
    } else {
        log.error("No crash-report remover was given; the erasure goes on without that step");
    }
    // 2. This computer's stored copies of the account's key.
    if (environment.eraseStoredVaultKeyCopies) {
        try {
            auto erase = environment.eraseStoredVaultKeyCopies();
            co_await std::move(erase);
        } catch (const std::exception& error) {
            log.error("Could not erase the stored copies of the account's key ({}); the erasure goes on",
                      {pub(error.what())});
        }
    } else {
        log.notice("No account key store in this build: no stored account key to erase");
    }
    // 3. The history and everything stored with it.
    HistoryErasureOutcome outcome;
    try {
        auto erase = environment.history->eraseAllStoredData();
        outcome = co_await std::move(erase);
    } catch (const std::exception& error) {
        log.error("The total erasure failed ({})", {pub(error.what())});
        // An exception leaves the outcome without a failure of its own, so one is noted here;
        // erasureProblem() would otherwise have no failed step to report.
        outcome.noteFailedStep("erasure");
    }
    StorageSettingsPaneModel* model = alive->model;
    // The erasure itself is complete at this point; what follows only updates the pane, so it is
    // skipped when the pane has gone.
    if (!model) co_return;
    // 4. The set-aside row goes; 5. the statistics are read again.
    model->setAside_ = environment.history->setAsideHistoryStatus();
    model->announceChange();
    auto load = model->loadStorageStats();
    co_await std::move(load);
    model = alive->model;
    if (!model) co_return;
    // Lowered only after the statistics are back, so the buttons do not come alive beside figures
    // from before the erasure. The notice comes last, over an up-to-date pane.
    model->isLoading_ = false;
    model->updateHistoryCounts();
    model->announceChange();
    if (const auto problem = erasureProblem(outcome)) model->notice("Not everything was erased", *problem);
}

// Returns nothing on success. Otherwise the clips with files left and the unfinished steps are
// each named only if there are some: 2 clips left gives "Files of 2 clips are still on disk."
std::optional<std::string> StorageSettingsPaneModel::erasureProblem(const HistoryErasureOutcome& outcome) {
    if (outcome.succeeded()) return std::nullopt;
    std::string text = "Velmora couldn't erase everything.";
    if (!outcome.dataLeftFor.empty()) {
        const auto n = static_cast<std::int64_t>(outcome.dataLeftFor.size());
        text += " Files of " + digits(n) + (n == 1 ? " clip are" : " clips are") + " still on disk.";
    }
    if (!outcome.failedSteps.empty()) text += " Steps that didn't finish: " + outcome.failedStepsText() + ".";
    text += " Try Clear All again.";
    return text;
}

std::function<void()> StorageSettingsPaneModel::crashReportRemover(std::filesystem::path dataFolder) {
    // The path is built once and owned by the callable, which needs no model and can run after the
    // pane has closed.
    return [file = std::move(dataFolder) / crashReportsFileName] {
        std::error_code error;
        // A file that does not exist is not an error for this overload, so having no reports to
        // remove passes silently. Other failures are logged and not thrown.
        std::filesystem::remove(file, error);
        if (error) storagePaneLog().error("Could not remove the retained crash reports: {}", {pub(error.message())});
    };
}

} // namespace velmora
