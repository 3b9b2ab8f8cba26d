#pragma once

#include "app/history/CopyConfirmation.hpp"
#include "app/history/CopyOutcomeRoad.hpp"
#include "app/history/PasteRoute.hpp"
#include "app/model/PopupShellRequestRoad.hpp"
#include "app/popup/PopupDismissalPolicy.hpp"
#include "app/shell/PopupHosting.hpp"
#include "app/shell/PopupRoad.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/shell/UpdateReminderDelegate.hpp"
#include "app/shell/paste/PasteRoad.hpp"
#include "app/shell/paste/PasteTargetRecord.hpp"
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
class PasteKeystrokePoster;
class PopupImageCacheTrimmer;
class SelfTestHarness;
class ShellPaste;
class ShellPopup;
class ShellServices;
class ShellStatusItem;
struct Notification;
struct PersistedVaultKeyRestore;

// The application's delegate: brings the application up in a fixed order,
// turns the named requests of the rest of the program into shell actions,
// takes in links of the "velmora" scheme and hands of a second launch, and
// quits only after the history writes have landed. Main thread only.
class AppDelegate : private PasteReceiver,
                    private CopyOutcomeListener,
                    private PopupRequestReceiver,
                    private SyncStatusListener,
                    private SecurityLockdownListener,
                    private PopupShellRequestListener {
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
        // Told while the quit waits on the history's writes, each time they are seen still
        // ending: the shell moves that limit on. None: the limit stays where it was.
        std::function<void()> quitProgressed{};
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

    // --- the tray icon and its menu (ShellStatusItem) -----------------------------------------
    ShellStatusItem& statusItem() { return *statusItem_; }

    // --- windows (AppDelegate+Windows.cpp) -----------------------------------------------
    bool windowShouldClose(ShellHost::WindowKind window);
    void windowDidClose(ShellHost::WindowKind window, const std::string& title);
    void handleWindowClosure(ShellHost::WindowKind window);
    void restorePolicyIfNoRegularWindowsRemain();

    // --- new snippet and the paste stack (AppDelegate+PasteStack.cpp) ----------------------
    void newSnippet();

    StatusItemMenuSupport statusItemMenuSupport;
    UpdateReminderDelegate updaterReminderDelegate;

    // --- paste into the previous window (ShellPaste) -----------------------------------------
    // This application's identity among the desktop's windows.
    static constexpr const char* ownBundleID = ownApplicationBundleID;
    // The paste into the window the popup was asked for over (the window is noted by the popup).
    ShellPaste& paste() { return *paste_; }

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
    // The popup: its model and panel, its gate, its showing and every way it goes (ShellPopup).
    ShellPopup& popup() { return *popup_; }
    // An invitation link's token: the join-pinboard window, with the popup put away once it shows.
    void presentInvitation(const std::string& token);

private:
    void observe(const char* name, std::function<void(AppDelegate&, const Notification&)> handler);
    void setupSecondaryNotificationObservers();
    // The roads' listeners below hear on the main executor, each road being connected with it,
    // after the delivering code has returned.
    // PasteReceiver: a request is carried out; an outcome flashes the icon and, once the popup is
    // gone, tells a failure's reason.
    void receivePasteRequest(PasteRoute route) override;
    void receivePasteOutcome(const PasteOutcome& outcome) override;
    // PopupRequestReceiver: the popup is shown.
    void receiveClipboardHistoryRequest() override;
    void receiveClipboardPopupRequest() override;
    // SyncStatusListener.
    void syncBackendDidChange() override;
    void syncClientUpgradeRequired() override;
    // SecurityLockdownListener: the popup goes.
    void securityLockdownActivated(const std::string& reason) override;
    // PopupShellRequestListener: the settings window opens at the pane asked for; the category
    // and saved-search prompts show, the popup put away while they do.
    void openSettingsRequested(RequestedSettingsTab tab) override;
    void categoryComposerRequested(const CategoryComposerRequest& request) override;
    void saveSearchRequested(const std::string& query) override;
    // Runs the category and saved-search prompts' alerts through the host.
    ModalAlertRunner modalAlertRunner();
    void observeCopyOutcomes();
    // CopyOutcomeListener.
    void copyOutcomeRecorded(const CopyOutcomeRecord& record) override;
    void copyFailureAcknowledged() override;
    void copiesHeldBack(double retryAfter) override;
    void copiesNotSaved(CopyFailure failure) override;
    void clipboardWriteRefused(const std::string& reason) override;
    void clipRestoreUnread(const std::string& reason) override;
    // A paste from the stack that pasted nothing is told in the popup's banner; with the
    // popup put away, in a notice.
    void observePasteStackRefusals();
    Date wallNow() const;
    void noteEncryptionKey(bool available);
    bool shouldAutoStartMonitoring() const;
    void runSyncRetirements();
    void finishTermination();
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
    // The paste road's requests and outcomes reach this delegate while it is held.
    ObservationToken pasteRoadConnection_;
    // The requests to show the popup reach this delegate while it is held.
    ObservationToken popupRoadConnection_;
    // The sync's standing reaches this delegate while it is held.
    ObservationToken syncStatusConnection_;
    // The security lockdowns reach this delegate while it is held.
    ObservationToken securityLockdownConnection_;
    // The popup's requests to the shell reach this delegate while it is held.
    ObservationToken shellRequestConnection_;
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

    std::function<CrashReportAlertAnswer(const CrashReportAlert&)> runCrashReportAlert_;
    std::function<UsageConsentAlertAnswer(const UsageConsentAlert&)> runUsageConsentAlert_;
    std::function<bool()> hasUsageDataCollector_;
    std::function<void(int status)> quitAsked_;
    std::function<void()> quitProgressed_;
    std::function<OnboardingSyncAvailability(bool)> onboardingSyncAvailability_;
    LaunchAtLoginManaging* launchAtLogin_ = nullptr;
    JoinPinboardWindows* joinPinboardWindows_ = nullptr;

    // The tray icon and its menu; the popup; the paste, which puts the popup away.
    std::unique_ptr<ShellStatusItem> statusItem_;
    std::unique_ptr<ShellPopup> popup_;
    std::unique_ptr<ShellPaste> paste_;
};

} // namespace velmora
