#pragma once

#include "app/capture/DontSaveAppList.hpp"
#include "app/capture/PasteboardDetection.hpp"
#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/intelligence/writing/OnDeviceAIPromptCatalog.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/PopupFilterCategory.hpp"
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/PopupActionPanelServices.hpp"
#include "app/popup/PopupActionPanelState.hpp"
#include "app/popup/PopupCategoryRules.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupHighlightTiming.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/PopupInlineEditor.hpp"
#include "app/popup/PopupItemActionCatalogue.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupKeyEvent.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupRenameWatch.hpp"
#include "app/popup/PopupRenderWindow.hpp"
#include "app/popup/PopupRowShape.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/PopupSortOrder.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"
#include "app/popup/PasteStackOrdinals.hpp"
#include "app/popup/PopupFocusOrder.hpp"
#include "app/popup/root/PopupHeaderValues.hpp"
#include "app/popup/chrome/PopupBannerModel.hpp"
#include "app/popup/chrome/PopupEmptyState.hpp"
#include "app/popup/root/PopupHoverPreviewPayload.hpp"
#include "app/desktop/DistributionChannel.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class ClipboardPopupViewModel;
class Clock;
class Executor;
class NotificationCenter;
class PasteStackManager;
class PopupContextMenuPanelController;
class PopupHoverSidePanelController;
class UserDefaults;
struct PopupHostLifetime;

// The popup root's state and rules, free of widgets: what it refreshes and
// resets when the popup shows and hides, the detail pane's presence, the
// banner inputs, keyboard focus and the keys the root claims before the view
// model's key map, hover-card routing and the header's values. The Qt root
// widget owns one, forwards key presses, focus moves, appearance and the
// list's hover reports to it, and redraws when `changed` fires. Main thread only.
class PopupRootModel {
public:
    using Target = PopupFocusOrder::Target;
    using TimePoint = std::chrono::system_clock::time_point;

    using DistributionChannel = velmora::DistributionChannel;
    struct PendingUpdateReminder {
        std::string version;
        bool operator==(const PendingUpdateReminder&) const = default;
    };
    // Where the pasteboard-denied notice stands.
    using PasteboardDeniedPlacement = velmora::PasteboardDeniedPlacement;
    // Which empty state replaces the empty list.
    enum class EmptyState { noSearchResults, noFilterResults, noClipboardItems, pasteboardDenied };
    enum class KeyPhase { down, repeat };

    // What the desktop and the shell give the root. A seam left empty makes the
    // root refuse what needs it and say so once in the log.
    struct Environment {
        // Shows or hides the popup (false: hide).
        std::function<void(bool)> setShowing;
        // The shell's flag that it is showing the popup.
        std::function<bool()> isShowingPopup;
        // Whether the desktop lets this app send synthetic keystrokes (auto-paste).
        // Empty: taken as not allowed.
        std::function<bool()> canSendKeystrokes;
        // A fixed answer to that question, for tests and previews.
        std::optional<bool> accessibilityGranted;
        // Whether Velmora holds its global shortcuts itself; empty: taken as yes.
        std::function<bool()> globalShortcutsTaken;
        std::function<bool()> encryptionKeyUnavailable;
        // The notice while this desktop gives no way to watch the clipboard; none while it does.
        std::function<std::optional<PopupClipboardUnwatchedNotice>()> clipboardUnwatched;
        std::function<bool()> syncUpgradeRequired;
        std::function<std::optional<TimePoint>()> scheduledAccountDeletion;
        std::function<std::optional<PendingUpdateReminder>()> pendingUpdateProvider;
        DistributionChannel distributionChannel = DistributionChannel::direct;
        // A fixed "now" for the list's relative times; none: the clock's.
        std::optional<TimePoint> pinnedNow;
        std::function<MonitoringPolicy::CaptureHealth()> captureHealth;
        std::function<void()> restartCapture;
        std::function<void()> refreshPasteboardAccessBehavior;
        // The notice while the system denies reading the clipboard; none while allowed.
        std::function<std::optional<PasteboardAccessPolicy::EmptyState>()> pasteboardDeniedState;
        // Capture is paused, and when a timed pause ends.
        std::function<bool()> isCapturePaused;
        std::function<std::optional<TimePoint>()> timedPauseResumeDate;
        std::function<void()> turnSavingBackOn;
        // Injected banner actions; empty: the notification the shell answers is posted.
        std::function<void()> onRetryEncryptionKey;
        std::function<void()> onSyncUpgrade;
        std::function<void()> onInstallPendingUpdate;
        // Opens an address in the desktop's browser or settings.
        std::function<void(const std::string&)> openURL;
        // Grows (true) or shrinks the popup by one step.
        std::function<void(bool growing)> resizePopup;
        // The toolbar menus the keyboard can open: whether one is on screen and
        // enabled, and opening it.
        std::function<bool(Target)> isControlEnabled;
        std::function<void(Target)> pressControl;
        std::function<void()> beginNewSnippetDraft;
        // The display text of the paste-from-stack shortcut ("" when none is set).
        std::function<std::string()> pasteStackDispenseShortcut;
        // The on-device writing drafts; empty: there are none.
        std::function<bool()> stopAIWritingIfStreaming;
        std::function<bool()> isAIWritingDraft;
        std::function<PopupCategoryRules()> categoryRules;
        // The detail pane's file actions.
        std::function<std::vector<std::string>(const VelmoraItem&)> detailFileTargets;
        std::function<void(const std::vector<std::string>&)> quickLookPresenter;
        std::function<void(const std::vector<std::string>&)> finderRevealer;
    };

    struct Dependencies {
        Dependencies(ClipboardPopupViewModel& model, NotificationCenter& centre, const Clock& clockSource,
                     Executor& mainExecutor)
            : viewModel(model), center(centre), clock(clockSource), main(mainExecutor) {}

        ClipboardPopupViewModel& viewModel;
        NotificationCenter& center;
        const Clock& clock;
        Executor& main;
        // "enableAutoPaste" and "autoStartMonitoring"; none: both read as on.
        UserDefaults* userDefaults = nullptr;
        PasteStackManager* pasteStack = nullptr;
        std::shared_ptr<PopupHostLifetime> hostLifetime;
        Environment environment;
        // The panels from the environment, used when the lifetime holds none.
        std::shared_ptr<PopupHoverSidePanelController> hoverSidePanel;
        std::shared_ptr<PopupContextMenuPanelController> contextMenuPanel;
        // Whether the view starts with the detail pane open.
        bool isDetailVisible = false;
    };

    static constexpr const char* pendingAccountDeletionDidChange = "VelmoraPendingAccountDeletionDidChange";
    static constexpr const char* encryptionKeyAvailabilityDidChange = "encryptionKeyAvailabilityDidChange";
    static constexpr const char* enableAutoPasteKey = "enableAutoPaste";
    static constexpr const char* autoStartMonitoringKey = "autoStartMonitoring";
    static constexpr std::chrono::seconds captureHealthRefreshInterval{1};

    explicit PopupRootModel(Dependencies dependencies);
    ~PopupRootModel();
    PopupRootModel(const PopupRootModel&) = delete;
    PopupRootModel& operator=(const PopupRootModel&) = delete;

    // Fires after the root's own state changed; the widget redraws.
    std::function<void()> changed;

    // --- lifecycle ----------------------------------------------------------------------
    void appear();
    void disappear();
    bool isMountedInHost() const { return isMountedInHost_; }
    bool isPopupOnScreen() const { return isPopupOnScreen_; }
    // Re-reads what the root derives from the view model: the orphaned edit,
    // the present focus targets and the hover card's suppression.
    void reconcile();
    // The accessibility actions "Make Larger" and "Make Smaller".
    void makeLarger();
    void makeSmaller();

    // --- banner inputs -----------------------------------------------------------------
    bool hasAccessibility() const { return hasAccessibility_; }
    bool isEncryptionKeyUnavailable() const { return isEncryptionKeyUnavailable_; }
    bool isSyncUpgradeRequired() const { return isSyncUpgradeRequired_; }
    const std::optional<TimePoint>& scheduledAccountDeletionDate() const { return scheduledAccountDeletionDate_; }
    const std::optional<PendingUpdateReminder>& pendingUpdateReminder() const { return pendingUpdateReminder_; }
    const MonitoringPolicy::CaptureHealth& captureHealth() const { return captureHealth_; }
    // The failure the not-saved banner names: the one not yet seen when the
    // popup came on screen, else the one that still holds for the next copy (a
    // full disk refuses every copy until space is made; a flood is held back
    // until its back-off ends); while the popup is on screen a later failure
    // replaces it and a saved copy ends it.
    const std::optional<CopyFailure>& copyFailureShown() const { return copyFailureShown_; }
    const std::optional<std::int64_t>& earlierCopiesNotSavedShown() const { return earlierCopiesNotSavedShown_; }
    TimePoint referenceNow() const { return referenceNow_; }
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
    // What is on screen, as the focus order and the banner slot read it.
    PopupFocusOrder::Presence presence() const;
    void restartCapture();
    void turnSavingBackOn();
    // Opens the system page where reading the clipboard is allowed again.
    void openPasteboardSettings();
    void retryEncryptionKey();
    void openAccountSettingsFromScheduledDeletionBanner();
    void openSyncUpgrade();
    void installPendingUpdate();
    void openHistoryLimitSettings();

    // --- detail pane -------------------------------------------------------------------
    bool isDetailVisible() const { return isDetailVisible_; }
    void setDetailVisible(bool visible);
    std::optional<VelmoraItem> selectedItem() const;
    std::optional<VelmoraItem> paneItem() const;
    bool isDetailPanePresent() const;
    // The view tells which clip its detail pane shows (none when the pane is
    // hidden); each time that changes to a clip, a peer's edit of it counts as seen.
    void noteDetailPaneShows(const std::optional<std::string>& id);
    std::optional<PopupInlineEdit> newSnippetDraft() const;

    // --- title row, list zone, reachability row ----------------------------------------
    std::string headerCountText() const;
    std::string headerCountLabel() const;
    std::optional<std::string> reachabilityNote() const;
    PopupOlderClipsControl olderClipsControl() const;
    std::int64_t unreachableOlderClips() const;
    std::string emptyFilterTitle() const;
    std::string emptyFilterMessage() const;
    // None while rows (or collapsed pinned rows) are shown.
    std::optional<EmptyState> emptyState() const;
    double listOpacity() const;
    // The states that choose the top banner, and the banner they choose (none: the slot is empty).
    PopupBannerInputs bannerInputs() const;
    std::optional<PopupBannerContent> banner();
    // What stands in the list's place; none while rows (or collapsed pinned rows) are shown.
    std::optional<PopupEmptyStateContent> emptyStateContent();
    bool isCustomCategoryPickerShown() const;
    bool isWindowDragEnabled() const;
    void closeCustomCategoryPicker();
    // A row was chosen: pastes it and hides the popup, unless an edit is open.
    void chooseItem(const VelmoraItem& item);
    void toggleOlderClipsLoad();
    PasteStackOrdinals pasteStackOrdinals() const;
    bool pasteStackNewestFirst() const;
    void setPasteStackNewestFirst(bool newestFirst);
    void clearPasteStack();
    void openShortcutSettings();

    // --- header controls ---------------------------------------------------------------
    PasteStackManager* pasteStack() const { return pasteStack_; }
    std::string pasteStackDispenseShortcut() const;
    bool canBeginNewSnippetDraft() const { return static_cast<bool>(env_.beginNewSnippetDraft); }
    void beginNewSnippetDraft();
    // The toolbar controls Space presses, as the widgets that draw them answer for them.
    void setControlPressing(std::function<bool(Target)> isEnabled, std::function<void(Target)> press);

    // --- focus and keys ----------------------------------------------------------------
    const std::optional<Target>& focusTarget() const { return focusTarget_; }
    const PopupFocusOrder::Request& requestedFocus() const { return requestedFocus_; }
    int operatorHintToggleToken() const { return operatorHintToggleToken_; }
    // Focus moved in the widget tree (none: no popup control holds it).
    void setFocusTarget(std::optional<Target> target);
    std::set<Target> presentFocusTargets() const;
    void advanceFocus(PopupFocusOrder::Direction direction);
    void performSpace(PopupFocusOrder::SpaceAction action, Target target);
    // True when the press was used; presses the root does not claim go to the
    // view model's key map.
    bool handleKeyPress(const PopupKeyEvent& event, KeyPhase phase = KeyPhase::down);

    // --- search row --------------------------------------------------------------------
    bool isSearchTextLocked() const;
    void searchCancel();
    void searchTab(PopupFocusOrder::Direction direction);
    void searchFieldFocusChanged(bool hasFocus);
    bool canSaveSearch() const;
    void saveSearch();

    // --- hover cards -------------------------------------------------------------------
    std::optional<PopupHoverPreviewPayload> currentHoverPayload() const;
    const std::shared_ptr<PopupHostLifetime>& hostLifetime() const { return hostLifetime_; }
    bool isHoverSideCalloutSuppressed() const;
    static bool isHoverSideCalloutSuppressed(const ClipboardPopupViewModel& viewModel,
                                             const std::optional<std::string>& hoveredItemID);
    // A row's hover report, as the list's callback hands it on.
    static void routeHoverPreviewPayload(const std::optional<PopupHoverPreviewPayload>& payload,
                                         const std::shared_ptr<PopupHoverSidePanelController>& controller,
                                         const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                                         ClipboardPopupViewModel& viewModel);
    // The callback the list reports hovered rows through.
    std::function<void(const std::optional<PopupHoverPreviewPayload>&)> hoverReportRoute();
    // The rows' hover value changed in the widget tree.
    void hoverPreferenceChanged(const std::optional<PopupHoverPreviewPayload>& payload);
    void syncHoverSidePanel(const std::optional<PopupHoverPreviewPayload>& payload);
    // The user started dragging the popup window.
    void dismissOverlaysForDrag();

private:
    void observeNotifications();
    void showSteps(bool alreadyVisible, bool focusReassertion);
    void hideSteps();
    void popupOnScreenStep();
    void setPopupOnScreen(bool onScreen);
    std::optional<CopyFailure> copyFailureToShow(bool keepShown);
    // Takes the failure to show, and how many copies it stands for.
    void takeCopyFailureToShow(bool keepShown);
    void copyOutcomeRecorded(const std::optional<CopyOutcomeRecord>& record);
    void scheduleCaptureHealthRefresh(std::uint64_t generation);
    void refreshAccessibility();
    void refreshEncryptionKey();
    void refreshSyncUpgrade();
    void refreshScheduledAccountDeletion();
    void refreshPendingUpdate();
    void refreshReferenceTime();
    void mirrorDetailVisibility();
    void reconcileOrphanedEdit();
    void reconcilePresentTargets();
    void reconcileHoverSuppression();
    void reconcileUnloadedRows();
    void handFocusToSearchField();
    void closePopup();
    bool forwardToViewModel(const PopupKeyEvent& event);
    bool handleEscape();
    PopupFocusOrder::SpaceHandlers spaceHandlers();
    std::shared_ptr<PopupHoverSidePanelController> resolvedHoverPanel() const;
    std::shared_ptr<PopupContextMenuPanelController> resolvedContextMenuPanel() const;
    static void wireHoverPanel(PopupHoverSidePanelController& panel,
                               const std::shared_ptr<PopupHostLifetime>& hostLifetime,
                               ClipboardPopupViewModel& viewModel);
    static void updateHoverPanel(PopupHoverSidePanelController& panel,
                                 const std::optional<PopupHoverPreviewPayload>& payload, bool suppressed,
                                 ClipboardPopupViewModel& viewModel);
    // Logs once that a seam is missing.
    void noteMissing(const char* what) const;
    void notifyChanged();

    ClipboardPopupViewModel& viewModel_;
    NotificationCenter& center_;
    const Clock& clock_;
    Executor& main_;
    UserDefaults* defaults_;
    PasteStackManager* pasteStack_;
    std::shared_ptr<PopupHostLifetime> hostLifetime_;
    Environment env_;
    std::shared_ptr<PopupHoverSidePanelController> environmentHoverPanel_;
    std::shared_ptr<PopupContextMenuPanelController> environmentContextMenuPanel_;

    bool isMountedInHost_ = true;
    bool isPopupOnScreen_ = false;
    // Bumped whenever isPopupOnScreen_ changes: ends the running health refresh.
    std::uint64_t onScreenGeneration_ = 0;
    bool isDetailVisible_ = false;
    std::optional<std::string> detailPaneShows_;
    bool hasAccessibility_ = false;
    bool isEncryptionKeyUnavailable_ = false;
    bool isSyncUpgradeRequired_ = false;
    std::optional<TimePoint> scheduledAccountDeletionDate_;
    std::optional<PendingUpdateReminder> pendingUpdateReminder_;
    MonitoringPolicy::CaptureHealth captureHealth_ = MonitoringPolicy::CaptureHealth::healthy();
    std::optional<CopyFailure> copyFailureShown_;
    // How many copies the shown failure stands for, when the newest copy was saved after them.
    std::optional<std::int64_t> earlierCopiesNotSavedShown_;
    TimePoint referenceNow_;
    std::optional<Target> focusTarget_;
    PopupFocusOrder::Request requestedFocus_;
    int operatorHintToggleToken_ = 0;
    std::optional<PopupHoverPreviewPayload> hoveredRowPayload_;

    bool lastOrphaned_ = false;
    std::optional<std::size_t> lastUnloadedRowCount_;
    std::set<Target> lastPresentTargets_;
    bool lastSuppressed_ = false;
    std::optional<std::string> lastInlineEditItemID_;
    mutable std::set<std::string> missingLogged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
