#pragma once

#include "app/history/CopyConfirmation.hpp"
#include "app/history/PasteRoute.hpp"
#include "app/popup/PopupDismissalPolicy.hpp"
#include "app/shell/PopupHosting.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "app/shell/paste/PasteTargetWindows.hpp"
#include "app/shell/statusitem/StatusItemMenuSupport.hpp"
#include "app/shell/statusitem/StatusItemPolicy.hpp"
#include "app/shell/statusitem/StatusMenu.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class AccessibilityManager;
class ChordKeyRelay;
class LaunchAtLoginManaging;
struct OnboardingSyncAvailability;
class ClipboardPopupViewModel;
class Clock;
struct CrashReportAlert;
enum class CrashReportAlertAnswer;
struct UsageConsentAlert;
enum class UsageConsentAlertAnswer;
class BiometricRevealGate;
class RevealAuthenticating;
class RevealRefusalRecorder;
class LockBoundarySource;
class Executor;
class GlobalHotkeys;
class HotkeyGrabber;
class JoinPinboardWindows;
class KeyboardShortcuts;
class PasteHelper;
class PasteKeystrokePoster;
class PopupImageCacheTrimmer;
class SelfTestHarness;
class ShellServices;
struct Notification;
struct PersistedVaultKeyRestore;

// The application's delegate: brings the application up in a fixed order,
// turns the named requests of the rest of the program into shell actions,
// takes in links of the "velmora" scheme and hands of a second launch, and
// quits only after the history writes have landed. Main thread only.
class AppDelegate {
public:
    struct Dependencies {
        ShellServices& services;
        ShellHost& host;
        Executor& main;
        // The launch arguments, the program's name first.
        std::vector<std::string> arguments;
        // Where calendar time is read; none: the system clock.
        const Clock* clock = nullptr;
        // Takes the global shortcuts; none: this desktop has no global grabs (Wayland).
        HotkeyGrabber* hotkeyGrabber = nullptr;
        // Sends the paste keystroke; none: auto-paste reports failure.
        PasteKeystrokePoster* pasteKeystrokes = nullptr;
        // Reads and re-activates the window a paste goes to; none: pastes go to whatever is in front.
        PasteTargetWindows* pasteTargets = nullptr;
        // Makes the popup's view model over the application's services; none:
        // there is no popup (said once in the log).
        std::function<std::unique_ptr<ClipboardPopupViewModel>()> makePopupViewModel{};
        // The device-owner check in front of the popup when the user asks for
        // one (the security manager); none: the popup stays closed.
        std::shared_ptr<RevealAuthenticating> revealAuthenticator{};
        // Sleep, lock, screensaver and session switches; none: they do not
        // dismiss the popup (said once in the log).
        LockBoundarySource* lockBoundaries = nullptr;
        // Empties the popup's image caches a minute after it hides; none: they
        // keep their pictures while it is hidden (said once in the log).
        PopupImageCacheTrimmer* popupImageCaches = nullptr;
        // Opens the feedback window with the problem preset; none: "Send Feedback…" says it isn't available.
        std::function<void()> presentFeedback{};
        // Shows the alert that offers a retained crash report and returns the button chosen;
        // none: a crash that is due to be offered is logged as not asked about.
        std::function<CrashReportAlertAnswer(const CrashReportAlert&)> runCrashReportAlert{};
        // Brings the application to the front and runs the usage-consent alert modally, answering
        // how it ended; none: the launch asks nothing and usage data stays off (said in the log).
        std::function<UsageConsentAlertAnswer(const UsageConsentAlert&)> runUsageConsentAlert{};
        // Whether this build has a usage-data collector to send to; none: it has not, and usage
        // consent is never asked for.
        std::function<bool()> hasUsageDataCollector{};
        // What the first-run window's sync step may offer, given whether sync was on when it
        // opened; none: account sync is offered as unavailable (said in the log).
        std::function<OnboardingSyncAvailability(bool syncAlreadyOnAtOpen)> onboardingSyncAvailability{};
        // The login item the first-run window's finish step switches; none: that switch refuses
        // and says so.
        LaunchAtLoginManaging* launchAtLogin = nullptr;
        // The join-pinboard window an invitation link opens; none: the link is only logged.
        JoinPinboardWindows* joinPinboardWindows = nullptr;
        // Told once, as a quit is asked for (with its exit status), before the quit waits for
        // anything: the shell starts there the limit the whole quit must end by. None: no limit.
        std::function<void(int status)> quitAsked{};
    };

    // The four functions of copy feedback; the defaults act through the host.
    struct CopyFeedbackActions {
        std::function<void(AppDelegate&)> flashSaved;
        std::function<void(AppDelegate&)> repaintBadge;
        std::function<void(const std::string& text, int priority)> announce;
        std::function<void(const std::string& soundName)> playSound;
    };

    enum class TerminateReply { now, later };

    static constexpr std::chrono::seconds quitHoldTimeout{3};
    static constexpr std::chrono::seconds statusItemWatchdogInterval{5};
    static constexpr std::chrono::milliseconds statusItemFlashDuration{600};
    static constexpr std::chrono::milliseconds statusItemFlashDurationReducedMotion{500};

    explicit AppDelegate(Dependencies dependencies);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // --- launch ------------------------------------------------------------------------
    void applicationDidFinishLaunching();
    void completeInitialization();
    void startLaunchServices();
    void finishInitialization();
    bool awaitsFirstLaunchTermsAcceptance() const;
    void startMonitoringAfterTermsAcceptanceIfNeeded();
    void reconcileAccessibilityState();
    AccessibilityManager& accessibilityManager() { return *accessibility_; }
    void showOnboardingWindow();
    void runComplianceModeRetirement();
    // How long after launch the newest unoffered crash report is offered.
    static constexpr std::chrono::seconds retainedCrashReportOfferDelay{3};
    // Three seconds on, unless VELMORA_SELFTEST is "1", the delegate is gone or the onboarding
    // window is open: retries an approved crash send still pending, then offers the newest
    // retained crash report not yet offered and, when no crash alert was shown, asks for usage
    // consent if there is a reason to (AppDelegate+CrashReports.cpp).
    void scheduleRetainedCrashReportOffer();
    bool isInitializationComplete() const { return initializationComplete_; }
    // The last step of the initialisation: starts the built-in self test when the launch asked
    // for it (once per process).
    void runSelfTestIfEnabled();
    // A run over these arguments; `staysRunning` for one a second launch asked for.
    void startSelfTest(const std::vector<std::string>& arguments, bool staysRunning);
    // The self test's harness once a run was asked for; null otherwise.
    SelfTestHarness* selfTest() const { return selfTest_.get(); }
    // Whether the master key was found missing at launch (no keyring).
    bool encryptionKeyUnavailable() const { return encryptionKeyUnavailable_; }

    // --- quit --------------------------------------------------------------------------
    // A termination request (Quit, SIGTERM, SIGINT, the end of a self-test run):
    // holds for the history, then tears down and ends the event loop with `status`.
    void terminate(int status = 0);
    TerminateReply applicationShouldTerminate(std::function<void()> replyLater);
    void applicationWillTerminate();
    bool isTerminating() const { return terminating_; }

    // --- requests --------------------------------------------------------------------------
    void setupNotificationObservers();
    void clearHistory();
    void openSettings();
    void showClipboardHistory();
    // Shows the popup, or the first-run window while the terms are still to be
    // accepted; `afterPresenting` runs when the popup is then visible.
    void showClipboardPopup(std::function<void()> afterPresenting = {});
    // The one entry for showing the history: under `anchorPoint` (global,
    // y upward) or, with none, under the pointer; behind the device-owner
    // check when "requireBiometricUnlock" is on.
    void showClipboardPopup(std::optional<ShellHost::Point> anchorPoint, std::function<void()> afterPresenting);
    void restartSyncCoordinator();
    // The launch's vault-key restore (accounts on): started before the sync coordinator, which
    // is told the launch is ready once the restore has answered. False with accounts off.
    bool restoreAccountVaultKeyAtLaunch();
    void accountVaultKeyRestoredAtLaunch(const PersistedVaultKeyRestore& outcome);

    // --- the status item (AppDelegate+StatusItem.cpp) -------------------------------------
    void setupFallbackMenuBar();
    StatusInputs currentStatusInputs();
    StatusBadge currentStatusBadge() { return StatusItemPolicy::badge(currentStatusInputs()); }
    // Repaints icon and tooltip and records the badge and sync reason painted for.
    void refreshStatusItemPauseAppearance();
    void startStatusItemWatchdog();
    void stopStatusItemWatchdog();
    void statusItemWatchdogTick();
    // A click on the tray icon (the secondary click opens the menu in the host).
    void statusItemClicked(ShellHost::StatusClick click);
    // The menu the tray shows on a secondary click: built now, with the last
    // copy failure acknowledged as seen.
    StatusMenu statusMenuRequested();
    void flashStatusItem(bool success);
    void showStatusItemFlash(StatusFlash flash, std::chrono::milliseconds duration);
    bool isStatusItemFlashShowing() const { return statusItemFlashWorkItem_.has_value(); }
    std::optional<StatusBadge> lastObservedBadge() const { return lastObservedBadge_; }

    // --- the status menu (AppDelegate+StatusMenu.cpp) --------------------------------------
    StatusMenu makeStatusItemContextMenu();
    void addCaptureControls(std::vector<StatusMenuItem>& menu);
    void addResumeSyncItem(std::vector<StatusMenuItem>& menu);
    void checkForUpdates();
    void retryEncryptionKeyAction();
    void restartCaptureAction();
    void ignoreNextCopy();
    void pauseFor5Minutes();
    void pauseFor1Hour();
    void turnSavingOff();
    void turnSavingBackOn();
    void openAccountSettings();
    // Shows the settings window, or tells the user that this build has none:
    // the account's words when the account pane was asked for.
    void openSettingsWindow(bool forAccount);
    void sendFeedback();
    void quitApp();
    void performSyncUpgradeAction();
    // The clear-history confirmation's informative text.
    std::string clearHistoryMessage();
    // Saving on or off through the one switch (also the pause-or-resume shortcut).
    void setSavingHistory(bool enabled, bool allowLiveStart);

    // --- windows (AppDelegate+Windows.cpp) -----------------------------------------------
    bool windowShouldClose(ShellHost::WindowKind window);
    void windowDidClose(ShellHost::WindowKind window, const std::string& title);
    void handleWindowClosure(ShellHost::WindowKind window);
    void restorePolicyIfNoRegularWindowsRemain();

    // --- new snippet and the paste stack (AppDelegate+PasteStack.cpp) ----------------------
    void newSnippet();
    StatusMenuItem makePasteStackStatusMenuItem();
    void togglePasteStackRecordingFromMenu();
    void pasteNextFromStackFromMenu();
    void clearPasteStackFromMenu();

    StatusItemMenuSupport statusItemMenuSupport;
    UpdateReminderDelegate updaterReminderDelegate;

    // --- paste into the previous window (AppDelegate+Paste.cpp) -----------------------------
    // This application's identity among the desktop's windows.
    static constexpr const char* ownBundleID = "velmora";
    // How often a paste waiting for its target looks whether the target is in front yet.
    static constexpr std::chrono::milliseconds pasteActivationPollInterval{10};
    // Notes `front` (the window in front when the popup was asked for) as the
    // paste target unless it is one of ours; the one remembered before stays otherwise.
    void rememberPasteTarget(const std::optional<PasteTargetWindow>& front);
    // A paste request ("pasteRequested"): plans it and carries the plan out on the
    // main executor. A request abandons the activation wait of an earlier one.
    void performPaste(PasteRoute route);
    // Posts the paste that waits for activation `generation`, once; a wait that
    // was abandoned or already served does nothing.
    void firePaste(std::uint64_t generation);
    const std::optional<PasteTargetWindow>& pasteTargetApp() const { return pasteTargetApp_; }
    const std::optional<std::string>& popupOriginBundleID() const { return popupOriginBundleID_; }
    bool isPasteWaitingForActivation() const { return pendingPasteActivation_.has_value(); }
    PasteHelper& pasteHelper() { return *pasteHelper_; }

    // --- links and the second launch ------------------------------------------------------
    // Links handed to the application (launch arguments or a second launch).
    void openURLs(const std::vector<std::string>& urls);
    // What a second launch handed over: its arguments, program name first.
    void handleHandOff(const std::vector<std::string>& arguments);
    // Carries out "--show", "--paste-slot N" and "--paste-stack" (the shortcuts'
    // requests from the command line); true when the arguments held one.
    bool runCommandLineRequests(const std::vector<std::string>& arguments);

    // --- global shortcuts (AppDelegate+Hotkeys.cpp) ---------------------------------------
    void registerGlobalHotkeys();
    KeyboardShortcuts* keyboardShortcuts() { return keyboardShortcuts_.get(); }
    void pauseResumeFromHotkey();
    void pasteSlotFromHotkey(int slot);
    void pasteFromStackFromHotkey();
    void togglePasteStackRecordingFromHotkey();
    // Remote notifications never arrive on this platform; the entry stays for
    // the cloud-database payload it would carry.
    void didReceiveRemoteNotification(const nlohmann::json& userInfo);
    static std::string deviceTokenText(const std::vector<std::uint8_t>& token);

    CopyFeedbackActions copyFeedbackActions;
    const std::optional<CopyConfirmation::Feedback>& lastCopyFeedback() const { return lastCopyFeedback_; }

    // --- the popup (AppDelegate+Popup.cpp) -------------------------------------------------
    static constexpr const char* requireBiometricUnlockKey = "requireBiometricUnlock";
    static constexpr std::chrono::seconds popupAuthenticationTimeout{120};
    static constexpr std::chrono::milliseconds popupKeyFocusRetryInterval{150};
    // How long the popup's image caches outlive a hide.
    static constexpr std::chrono::seconds popupImageCacheTrimDelay{60};
    static constexpr int popupKeyFocusAttempts = 3;
    // Builds the view model and the panel once, while the tray icon is set up.
    void createPersistentPopup();
    // The popup panel's widgets, once; a panel that could not be made is not tried again.
    void buildPopupPanel();
    ClipboardPopupViewModel* popupViewModel() const { return popupViewModel_.get(); }
    ShellHost::PopupShowing popupShowingBinding();
    // Runs `present` behind the device-owner check (boundary: opening the history).
    void gatedReveal(std::function<void()> present);
    // Places and shows the panel; nothing without one.
    void presentClipboardPopup(std::optional<ShellHost::Point> anchorPoint);
    // Rebuilds the panel's content when the glass tint amount changed; a
    // popup that was hidden also starts its browsing state afresh.
    bool refreshPopupHostingViewIfNeeded(bool wasAlreadyVisible);
    void reassertPopupKeyFocus(int attemptsRemaining);
    void installPopupDismissalMonitors();
    void removePopupDismissalMonitors();
    bool arePopupDismissalMonitorsInstalled() const { return popupMonitorsInstalled_; }
    // Every way the popup goes away: hides it, tells the program once and
    // hands focus back by `route`.
    void hideClipboardPopup(ShellHost::HideRoute route);
    // An invitation link's token: the join-pinboard window, with the popup put away once it shows.
    void presentInvitation(const std::string& token);
    // Whether a reported event dismisses the popup, and with which route.
    void handlePopupDismissal(PopupDismissalPolicy::Trigger trigger, std::optional<ShellHost::Point> pointer,
                              bool isLeftPress);
    // The desktop's active window changed while the popup is shown.
    void handlePopupActiveWindowChange();
    // The last device-owner prompt of the popup's gate ended.
    void handlePopupAuthenticationsCleared();
    bool isShowingPopup() const { return isShowingPopup_; }
    int popupAuthenticationsInFlight() const;
    bool popupActivatedForVoiceOver() const { return popupActivatedForVoiceOver_; }
    const PopupHosting& popupHosting() const { return popupHosting_; }

private:
    void observe(const char* name, std::function<void(AppDelegate&, const Notification&)> handler);
    void handleCopyOutcome();
    void setupSecondaryNotificationObservers();
    void setupTextPromptObservers();
    // Runs the category and saved-search prompts' alerts through the host.
    ModalAlertRunner modalAlertRunner();
    void observeCopyOutcomes();
    // A paste from the stack that pasted nothing is told in the popup's banner; with the
    // popup put away, in a notice.
    void observePasteStackRefusals();
    void recordTelemetry(std::string_view event);
    Date wallNow() const;
    void noteEncryptionKey(bool available);
    bool shouldAutoStartMonitoring() const;
    void runSyncRetirements();
    void finishTermination();
    void schedulePaste(std::chrono::nanoseconds delay);
    void pollPasteActivation(std::uint64_t generation, PasteTargetWindow target);
    void cancelPendingPasteActivation();
    Task<void> offerRetainedCrashReport(std::weak_ptr<bool> alive);

    ShellServices& services_;
    ShellHost& host_;
    PopupPanelHost& popupHost_;
    Executor& main_;
    std::vector<std::string> arguments_;
    const Clock* clock_ = nullptr;
    const Logger logger_{"App"};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<ObservationToken> notificationObservers_;
    std::vector<ObservationToken> copyOutcomeObservers_;
    std::optional<CopyConfirmation::Feedback> lastCopyFeedback_;
    bool initializationComplete_ = false;
    bool encryptionKeyUnavailable_ = false;
    bool terminating_ = false;
    int exitStatus_ = 0;
    std::shared_ptr<SelfTestHarness> selfTest_;
    bool tornDown_ = false;
    bool hasTriggeredSyncUpgradeBackgroundCheck_ = false;

    std::unique_ptr<AccessibilityManager> accessibility_;

    // Global shortcuts.
    HotkeyGrabber* hotkeyGrabber_ = nullptr;
    std::unique_ptr<KeyboardShortcuts> keyboardShortcuts_;
    // The first-run window's chord monitor hears the popup shortcut through this, both the
    // presses made in the window and the desktop-wide grab.
    std::unique_ptr<ChordKeyRelay> onboardingChordKeys_;
    std::unique_ptr<GlobalHotkeys> globalHotkeys_;
    std::vector<std::string> pendingHotkeyConflicts_;

    // Paste into the previous window.
    PasteKeystrokePoster* pasteKeystrokes_ = nullptr;
    PasteTargetWindows* pasteTargets_ = nullptr;
    std::unique_ptr<PasteHelper> pasteHelper_;
    std::optional<PasteTargetWindow> pasteTargetApp_;
    std::optional<std::string> popupOriginBundleID_;
    // The popup took focus for a screen reader (never on this desktop yet).
    bool popupActivatedForVoiceOver_ = false;
    // Counts the popup's showings and hidings: a late answer about the screen reader is for the current one only.
    std::uint64_t popupShowings_ = 0;
    bool saidNoPasteTargets_ = false;
    std::uint64_t pasteGeneration_ = 0;
    std::optional<std::uint64_t> pendingPasteActivation_;
    std::optional<TimerHandle> pasteActivationPoll_;
    std::optional<TimerHandle> pasteActivationTimeout_;

    // The popup.
    std::function<std::unique_ptr<ClipboardPopupViewModel>()> makePopupViewModel_;
    std::unique_ptr<ClipboardPopupViewModel> popupViewModel_;
    // The popup's device-owner gate (authentication area).
    std::shared_ptr<RevealRefusalRecorder> revealAuthenticator_;
    std::unique_ptr<BiometricRevealGate> revealGate_;
    LockBoundarySource* lockBoundaries_ = nullptr;
    PopupImageCacheTrimmer* popupImageCaches_ = nullptr;
    std::function<void()> presentFeedback_;
    std::function<CrashReportAlertAnswer(const CrashReportAlert&)> runCrashReportAlert_;
    std::function<UsageConsentAlertAnswer(const UsageConsentAlert&)> runUsageConsentAlert_;
    std::function<bool()> hasUsageDataCollector_;
    std::function<void(int status)> quitAsked_;
    std::function<OnboardingSyncAvailability(bool)> onboardingSyncAvailability_;
    LaunchAtLoginManaging* launchAtLogin_ = nullptr;
    JoinPinboardWindows* joinPinboardWindows_ = nullptr;
    PopupHosting popupHosting_;
    bool isShowingPopup_ = false;
    bool popupMonitorsInstalled_ = false;
    bool saidNoPopupModel_ = false;
    bool popupPanelBuilt_ = false;
    bool popupPanelFailed_ = false;
    bool saidNoLockBoundaries_ = false;
    bool saidNoPopupImageCaches_ = false;
    ObservationToken popupLockBoundaryObserver_;

    // The status item.
    bool statusItemCreated_ = false;
    std::optional<TimerHandle> statusItemFlashWorkItem_;
    std::optional<TimerHandle> statusItemWatchdog_;
    std::optional<StatusBadge> lastObservedBadge_;
    std::optional<std::string> lastObservedSyncReason_;
};

} // namespace velmora
