#pragma once

#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/PasteboardDetection.hpp"
#include "app/history/CopyFailure.hpp"
#include "app/popup/chrome/PopupBannerModel.hpp"
#include "app/popup/root/PopupRootEnvironment.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Subscription.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class PopupRootContext;
struct CopyOutcomeRecord;

// The popup's notices: the states the top banner is chosen from (the
// keystroke permission, the encryption key, sync's upgrade, a scheduled
// account deletion, a pending update, capture's health, a copy not saved,
// saving off, the clipboard denied), kept fresh from the shell's
// notifications while the popup is on screen, and the banners' actions.
// The root owns it and tells it when the popup comes on screen. Main thread only.
class PopupRootNotices : private SyncStatusListener {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static constexpr const char* pendingAccountDeletionDidChange = "VelmoraPendingAccountDeletionDidChange";
    static constexpr const char* encryptionKeyAvailabilityDidChange = "encryptionKeyAvailabilityDidChange";
    static constexpr const char* enableAutoPasteKey = "enableAutoPaste";
    static constexpr const char* autoStartMonitoringKey = "autoStartMonitoring";
    static constexpr std::chrono::seconds captureHealthRefreshInterval{1};

    explicit PopupRootNotices(PopupRootContext& context);
    ~PopupRootNotices();
    PopupRootNotices(const PopupRootNotices&) = delete;
    PopupRootNotices& operator=(const PopupRootNotices&) = delete;

    // --- the banners' states
    bool hasAccessibility() const { return hasAccessibility_; }
    bool isEncryptionKeyUnavailable() const { return isEncryptionKeyUnavailable_; }
    bool isSyncUpgradeRequired() const { return isSyncUpgradeRequired_; }
    const std::optional<TimePoint>& scheduledAccountDeletionDate() const { return scheduledAccountDeletionDate_; }
    const std::optional<PopupPendingUpdateReminder>& pendingUpdateReminder() const { return pendingUpdateReminder_; }
    const MonitoringPolicy::CaptureHealth& captureHealth() const { return captureHealth_; }
    // The failure the not-saved banner names: the one not yet seen when the
    // popup came on screen, else the one that still holds for the next copy (a
    // full disk refuses every copy until space is made; a flood is held back
    // until its back-off ends); while the popup is on screen a later failure
    // replaces it and a saved copy ends it.
    const std::optional<CopyFailure>& copyFailureShown() const { return copyFailureShown_; }
    const std::optional<std::int64_t>& earlierCopiesNotSavedShown() const { return earlierCopiesNotSavedShown_; }
    bool autoPasteEnabled() const;
    bool autoStartMonitoring() const;
    // Saving is off: capture is not started automatically, or it is paused.
    bool isSavingOff() const;
    // The saving-off banner's title, counting down a timed pause only while
    // capture starts automatically.
    std::string pausedTitle() const;
    // The sync-upgrade banner's button.
    std::string syncActionTitle() const;
    std::optional<PasteboardAccessPolicy::EmptyState> pasteboardDeniedEmptyState() const;
    std::optional<PasteboardDeniedPlacement> pasteboardDeniedPlacement() const;
    // The states that choose the top banner, and the banner they choose (none: the slot is empty).
    PopupBannerInputs bannerInputs() const;
    std::optional<PopupBannerContent> banner();

    // --- the banners' actions
    void restartCapture();
    void turnSavingBackOn();
    // Opens the system page where reading the clipboard is allowed again.
    void openPasteboardSettings();
    void retryEncryptionKey();
    void openAccountSettingsFromScheduledDeletionBanner();
    void openSyncUpgrade();
    void installPendingUpdate();
    void openHistoryLimitSettings();

    // --- the root's steps
    // Reads again the permission, the key, sync's upgrade and the scheduled deletion.
    void refreshStates();
    void refreshPendingUpdate();
    // The popup came on screen by appearing in its host: what is shown is taken
    // again where nothing is shown yet.
    void takeNoticesForAppearance();
    // The popup came on screen by being shown; one already on screen keeps the
    // failure it shows unless a newer one came.
    void takeNoticesForShowing(bool alreadyVisible);
    // The popup came on screen or left it: capture's health is read again each
    // interval only while it is on screen.
    void popupOnScreenChanged(bool onScreen);

private:
    void observeNotifications();
    // SyncStatusListener: the upgrade notice is read again at once.
    void syncBackendDidChange() override;
    void syncClientUpgradeRequired() override;
    void refreshAccessibility();
    void refreshEncryptionKey();
    void refreshSyncUpgrade();
    void refreshScheduledAccountDeletion();
    std::optional<CopyFailure> copyFailureToShow(bool keepShown);
    // Takes the failure to show, and how many copies it stands for.
    void takeCopyFailureToShow(bool keepShown);
    void copyOutcomeRecorded(const std::optional<CopyOutcomeRecord>& record);
    void scheduleCaptureHealthRefresh(std::uint64_t generation);

    PopupRootContext& context_;
    // Bumped whenever the popup comes on screen or leaves it: ends the running health refresh.
    std::uint64_t onScreenGeneration_ = 0;
    bool hasAccessibility_ = false;
    bool isEncryptionKeyUnavailable_ = false;
    bool isSyncUpgradeRequired_ = false;
    std::optional<TimePoint> scheduledAccountDeletionDate_;
    std::optional<PopupPendingUpdateReminder> pendingUpdateReminder_;
    MonitoringPolicy::CaptureHealth captureHealth_ = MonitoringPolicy::CaptureHealth::healthy();
    std::optional<CopyFailure> copyFailureShown_;
    // How many copies the shown failure stands for, when the newest copy was saved after them.
    std::optional<std::int64_t> earlierCopiesNotSavedShown_;
    std::vector<ObservationToken> observations_;
    ObservationToken syncStatusConnection_;
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
