#pragma once

#include "app/crypto/storage/StorageStatistics.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/settings/StorageSettingsHistory.hpp"
#include "app/sync/AccountSyncSetting.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class BiometricRevealGate;
class Executor;
class NotificationCenter;
class RevealAuthenticating;
class RevealRefusalRecorder;
class SettingsViewModel;
class UserDefaults;
// core/account/keys/PersistedVaultKeyStore.hpp: none, locksSignedInAccount, deletesStoredKey.
enum class StoredVaultKeyErasureImpact;

// The rules of the History & Storage pane: the item-limit picker and the retention sweep's
// restarts, the counts behind the "History Limits" footer, the storage statistics (scanned off the
// main executor; the newest load decides), the capacity gauge, the Review rows, opening the sheets
// (Recently Deleted behind the reveal gate), the Clear History request, and "Clear All Data": the
// facts read before asking, its message and the erasure in order. Main executor only; every change
// of what the pane shows is announced through `changed`.
class StorageSettingsPaneModel {
public:
    // The pane's settings in the store.
    static constexpr const char* maxStorageKey = "MaxStorageSizeMB";                 // 10240
    static constexpr const char* exportRequiresPasswordKey = "exportRequiresPassword"; // false
    static constexpr std::int64_t defaultMaxStorageMB = 10240;
    static constexpr std::int64_t largestHistoryLimit = 100000;
    // The file of retained crash reports under the data folder.
    static constexpr const char* crashReportsFileName = "CrashReports.v1.json";

    static constexpr const char* unavailableText = "This isn't available in this build.";

    enum class Sheet { recentlyDeleted, oversizedReview, exportHistory, importHistory };

    struct Environment {
        Executor* main = nullptr;
        // Where the payload folder is scanned.
        Executor* background = nullptr;
        UserDefaults* defaults = nullptr;
        NotificationCenter* notifications = nullptr;
        SettingsViewModel* viewModel = nullptr;
        std::shared_ptr<StorageSettingsHistory> history;
        // One scan of the payload folder (SecureStorageManager::getStorageStatistics); runs on `background`.
        std::function<StorageStatistics()> scanStorage;
        // Who confirms the owner before Recently Deleted opens (the security manager); made when first
        // needed. None: the owner cannot be confirmed, so a gated opening is refused and told.
        std::function<std::shared_ptr<RevealAuthenticating>()> revealAuthenticator;
        // The account's two calls. None: this build has no account key store, so the impact is `none`
        // and the erasure logs that it had no key store to erase.
        std::function<Task<StoredVaultKeyErasureImpact>()> vaultKeyErasureImpact;
        std::function<Task<void>()> eraseStoredVaultKeyCopies;
        // Removes the retained crash reports. None: the erasure logs that there was nothing to call.
        std::function<void()> clearCrashReports;
        // Dates of the Storage section (abbreviated date and short time) and of the set-aside
        // sentences (long date); the process locale's when none is given.
        std::function<std::string(Date)> formatDateTime;
        std::function<std::string(Date)> formatLongDate;
    };

    struct Callbacks {
        // Something the pane shows changed.
        std::function<void()> changed;
        // A sheet is to be presented (after the reveal gate for Recently Deleted).
        std::function<void(Sheet)> present;
        // "Clear All Data" is to be asked, with this message; the answer is confirmClearAll() or
        // cancelClearAll().
        std::function<void(const std::string& message)> confirmClearAll;
        // Something the user asked for did not happen: tell them.
        std::function<void(const std::string& title, const std::string& text)> showNotice;
    };

    // One entry of the "Maximum items" picker.
    struct HistoryLimitEntry {
        std::int64_t tag = 0;
        std::string title;
        bool operator==(const HistoryLimitEntry&) const = default;
    };

    // The rows of the "Review" section; none of them when the section is hidden.
    struct ReviewRows {
        std::optional<std::string> setAsideSubtitle;
        bool showsDismiss = false;
        std::optional<std::string> largeItemsSubtitle;
        std::optional<std::string> unreferencedFilesSubtitle;
        bool isShown() const { return setAsideSubtitle || largeItemsSubtitle || unreferencedFilesSubtitle; }
        bool operator==(const ReviewRows&) const = default;
    };

    // The lines of the "Storage" section once statistics are in.
    // What the storage limit's gauge counts, said under it so that its figure and "Storage used"
    // (every payload file and the history database as they lie on disk) are not read as one.
    static constexpr const char* gaugeMeasureText =
        "The limit counts the clips it can remove, by their size before encryption, with Recently Deleted and "
        "the history database. Pinned clips and snippets don't count. Storage used is everything on disk.";

    struct StorageLines {
        std::string clipboardItems;
        std::string encryptedFiles;
        std::string storageUsed;
        std::optional<ClipboardHistoryPolicy::StorageCapacityGauge> gauge;
        // Under the gauge, whenever it shows: what the gauge measures, beside "Storage used".
        std::optional<std::string> gaugeMeasure;
        std::optional<std::string> oldestItem;
        std::optional<std::string> newestItem;
        std::string footer;
    };

    // `main`, `defaults`, `viewModel` and `history` are required; the rest may be missing, which is
    // logged here and told where it would act.
    StorageSettingsPaneModel(Environment environment, Callbacks callbacks);
    ~StorageSettingsPaneModel();
    StorageSettingsPaneModel(const StorageSettingsPaneModel&) = delete;
    StorageSettingsPaneModel& operator=(const StorageSettingsPaneModel&) = delete;

    // The pane was shown: counts, the set-aside status, the statistics, then the storage review; and
    // from now on the reactions to later changes. Only the first call starts them.
    void appeared();
    // Whether the appearance's figures and review are in (what the pane shows has its full height).
    bool hasSettled() const { return settled_; }

    // --- History Limits --------------------------------------------------------------------------
    static constexpr std::array<std::int64_t, 8> historySizePresets = ClipboardHistoryPolicy::historySizePresets;
    static std::vector<HistoryLimitEntry> historyLimitEntries(std::int64_t currentLimit);
    std::vector<HistoryLimitEntry> historyLimitEntries() const;
    std::int64_t historyLimit() const;
    void setHistoryLimit(std::int64_t limit);
    std::int64_t maxStorageMB() const { return maxStorageMB(*environment_.defaults); }
    void setMaxStorageMB(std::int64_t megabytes) { setMaxStorageMB(*environment_.defaults, megabytes); }
    // The stored storage limit (10240 while none is stored), and storing one clamped to 0…100000.
    static std::int64_t maxStorageMB(const UserDefaults& defaults);
    static void setMaxStorageMB(UserDefaults& defaults, std::int64_t megabytes);
    bool exportRequiresPassword() const;
    void setExportRequiresPassword(bool on);

    void updateHistoryCounts();
    // The larger of the loaded clips plus the unloaded rows and the header table's entries.
    std::int64_t historyItemCount() const;
    std::int64_t itemCount() const { return itemCount_; }
    std::int64_t loadedCount() const { return loadedCount_; }
    std::int64_t pinnedCount() const { return pinnedCount_; }
    std::string historyFooterSummary() const;
    // The launch-window sentence, when it applies.
    std::optional<std::string> launchWindowDisclosure() const;

    // --- Storage ----------------------------------------------------------------------------------
    Task<void> loadStorageStats();
    const std::optional<StorageStatistics>& storageStats() const { return storageStats_; }
    std::int64_t newestLoad() const { return newestLoad_; }
    std::optional<StorageLines> storageLines() const;

    // --- Recently Deleted -------------------------------------------------------------------------
    bool showsRecentlyDeleted() const;
    std::string recentlyDeletedCountText() const;
    void openRecentlyDeleted();

    // --- Review -----------------------------------------------------------------------------------
    const SetAsideHistoryStatus& setAside() const { return setAside_; }
    ReviewRows reviewRows() const;
    void dismissSetAside();
    void reviewOversized();

    // --- Export and Import ------------------------------------------------------------------------
    void exportHistory();
    void importHistory();

    // --- Maintenance ------------------------------------------------------------------------------
    bool isLoading() const { return isLoading_; }
    bool clearHistoryEnabled() const;
    bool clearAllEnabled() const { return !isLoading_; }
    void requestClearHistory();
    // "Clear All…": reads the account facts, then asks (Callbacks::confirmClearAll).
    void requestClearAll();
    bool showingClearAlert() const { return showingClearAlert_; }
    StoredVaultKeyErasureImpact accountImpact() const { return accountImpact_; }
    bool iCloudBackupSaved() const { return iCloudBackupSaved_; }
    void cancelClearAll();
    // "Clear All": starts the erasure, which runs to its end even when the pane goes meanwhile.
    void confirmClearAll();
    // The erasure last started, for those who wait for it.
    const std::optional<JoinHandle<void>>& erasure() const { return erasure_; }
    // The message of "Clear All Data". `iCloudBackupSaved` is always false on this desktop: there is
    // no iCloud Keychain, so a locked account is told the same either way.
    static std::string clearAllAlertMessage(SyncDeletionReach reach, StoredVaultKeyErasureImpact accountImpact,
                                            bool iCloudBackupSaved, std::int64_t setAsideCopies);
    std::string clearAllAlertMessage() const;
    // What the last erasure could not remove, in words; none when it removed everything.
    static std::optional<std::string> erasureProblem(const HistoryErasureOutcome& outcome);

    // The crash-report step of the erasure when the shell gives none: removes the archive file under
    // the data folder when it exists; a failure is logged, never thrown.
    static std::function<void()> crashReportRemover(std::filesystem::path dataFolder);

private:
    struct Alive;
    void announceChange() const;
    void present(Sheet sheet) const;
    void notice(const std::string& title, const std::string& text) const;
    void historyLimitChanged(std::int64_t value);
    void historyChanged(StorageHistoryChange change);
    // Tasks spawned on the main executor start later: each looks for the model first.
    static Task<void> readClearAllFacts(std::shared_ptr<Alive> alive);
    static Task<void> loadStorageStatsIfAlive(std::weak_ptr<Alive> alive);
    static Task<void> takeInItemChanges(std::weak_ptr<Alive> alive);
    // Reads the statistics again after the history changed, one scan at a time.
    void refreshStorageStats();
    static Task<void> refreshStorageStatsWhileWanted(std::weak_ptr<Alive> alive);
    static Task<void> eraseEverything(std::shared_ptr<Alive> alive, Environment environment);
    std::string formatDateTime(Date date) const;
    std::string formatLongDate(Date date) const;

    Environment environment_;
    Callbacks callbacks_;
    std::shared_ptr<Alive> alive_;
    std::unique_ptr<BiometricRevealGate> recentlyDeletedGate_;
    std::shared_ptr<RevealRefusalRecorder> revealRecorder_;

    std::optional<StorageStatistics> storageStats_;
    // The oldest and newest clip's dates, read with the counts.
    std::optional<StorageSettingsHistory::ClipDates> clipDates_;
    std::int64_t newestLoad_ = 0;
    bool statsRefreshRunning_ = false;
    bool statsRefreshWanted_ = false;
    // A change of the clips is waiting to be taken in.
    bool itemChangesQueued_ = false;
    bool isLoading_ = false;
    bool readingFacts_ = false;
    bool showingClearAlert_ = false;
    // `none` (the first case) until the facts are read.
    StoredVaultKeyErasureImpact accountImpact_{};
    bool iCloudBackupSaved_ = false;
    SetAsideHistoryStatus setAside_;
    std::int64_t itemCount_ = 0;
    std::int64_t loadedCount_ = 0;
    std::int64_t pinnedCount_ = 0;
    std::int64_t lastLoadedItems_ = -1;
    // The unloaded rows and the stored rows, as of the last count.
    std::int64_t lastStoredItems_ = -1;
    bool appeared_ = false;
    bool settled_ = false;
    std::optional<JoinHandle<void>> erasure_;

    std::vector<Subscription> subscriptions_;
    ObservationToken maxStorageObservation_;
    Logger logger_{"StorageSettingsPane"};
};

} // namespace velmora
