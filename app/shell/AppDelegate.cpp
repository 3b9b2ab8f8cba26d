/*
 * Wires the tray icon, popup and paste together, brings the application up and takes it down.
 * Launch is a chain of main-executor turns, from applicationDidFinishLaunching through
 * completeInitialization and startLaunchServices to finishInitialization, each posting the next.
 * To quit, terminate asks the history to finish, and finishTermination then cleans up and ends the
 * event loop. Many callbacks carry a weak pointer to alive_ and do nothing once the delegate is
 * destroyed. The first-run state in the settings decides whether capture may start and whether a
 * request for the popup opens the onboarding window instead.
 */
#include "app/shell/AppDelegate.hpp"

#include "app/account/UnsavedEmergencyKit.hpp"
#include "app/design/AppAppearance.hpp"
#include "app/desktop/AppLifecyclePolicy.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/HotkeyGrabber.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/diagnostics/BootReport.hpp"
#include "app/diagnostics/CrashReportPrompt.hpp"
#include "app/diagnostics/TelemetryEvent.hpp"
#include "app/diagnostics/TelemetryMeasurement.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/model/preview/ImageCapturePolicy.hpp"
#include "app/onboarding/ChordMonitor.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/security/auth/BiometricRevealGate.hpp"
#include "app/security/auth/RevealRefusalRecorder.hpp"
#include "app/shell/SelfTestShellPart.hpp"
#include "app/shell/ShellPaste.hpp"
#include "app/shell/ShellPopup.hpp"
#include "app/shell/ShellHistoryServices.hpp"
#include "app/shell/ShellServices.hpp"
#include "app/shell/ShellStatusItem.hpp"
#include "app/shell/paste/AccessibilityManager.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <algorithm>

namespace velmora {

// Builds the parts in the order they need each other: the popup repaints through the tray icon,
// and the paste takes references to the popup and the accessibility manager, so those exist before
// it. The callables in `dependencies` are moved out along the way, and each may be read from there
// only once.
AppDelegate::AppDelegate(Dependencies dependencies)
    : services_(dependencies.services), host_(dependencies.host), popupHost_(dependencies.host.popupHost()),
      main_(dependencies.main), arguments_(std::move(dependencies.arguments)), clock_(dependencies.clock),
      hotkeyGrabber_(dependencies.hotkeyGrabber), runCrashReportAlert_(std::move(dependencies.runCrashReportAlert)),
      runUsageConsentAlert_(std::move(dependencies.runUsageConsentAlert)),
      hasUsageDataCollector_(std::move(dependencies.hasUsageDataCollector)),
      quitAsked_(std::move(dependencies.quitAsked)), quitProgressed_(std::move(dependencies.quitProgressed)),
      onboardingSyncAvailability_(std::move(dependencies.onboardingSyncAvailability)),
      launchAtLogin_(dependencies.launchAtLogin), joinPinboardWindows_(dependencies.joinPinboardWindows) {
    // keyboardShortcuts_ is looked up at each call because the constructor leaves it null. Until
    // it is set, the caller gets no text rather than a crash.
    auto shortcutText = [this](const std::string& name) -> std::optional<std::string> {
        if (!keyboardShortcuts_) return std::nullopt;
        return keyboardShortcuts_->displayText(name);
    };
    ShellStatusItem::Dependencies tray{services_, host_, popupHost_, main_, updaterReminderDelegate,
                                       statusItemMenuSupport};
    tray.logger = logger_;
    tray.clock = clock_;
    tray.presentFeedback = std::move(dependencies.presentFeedback);
    tray.shortcutText = shortcutText;
    tray.showPopup = [this] { showClipboardPopup(); };
    // popup_ is still null while the tray icon is being built, so this callback may run only once
    // the constructor has made the popup.
    tray.hidePopup = [this](ShellHost::HideRoute route) { popup_->hideClipboardPopup(route); };
    tray.newSnippet = [this] { newSnippet(); };
    tray.awaitsFirstLaunchTermsAcceptance = [this] { return awaitsFirstLaunchTermsAcceptance(); };
    tray.quit = [this] { terminate(); };
    tray.isTornDown = [this] { return tornDown_; };
    statusItem_ = std::make_unique<ShellStatusItem>(std::move(tray));

    ShellPopup::Dependencies popup{services_, host_, popupHost_, main_, statusItemMenuSupport};
    popup.logger = logger_;
    popup.makePopupViewModel = std::move(dependencies.makePopupViewModel);
    popup.revealAuthenticator = std::move(dependencies.revealAuthenticator);
    popup.lockBoundaries = dependencies.lockBoundaries;
    popup.popupImageCaches = dependencies.popupImageCaches;
    popup.pasteTargets = dependencies.pasteTargets;
    popup.hotkeyGrabber = hotkeyGrabber_;
    popup.shortcutText = std::move(shortcutText);
    popup.repaintStatusItem = [this] { statusItem_->refreshStatusItemPauseAppearance(); };
    popup_ = std::make_unique<ShellPopup>(std::move(popup));
    onboardingChordKeys_ = std::make_unique<ChordKeyRelay>();
    // With no tray icon, or with a flash already showing, this does nothing, so a second copy
    // during a flash doesn't start it again.
    copyFeedbackActions.flashSaved = [](AppDelegate& delegate) {
        if (!delegate.host_.hasStatusItem() || delegate.statusItem().isStatusItemFlashShowing()) return;
        delegate.statusItem().showStatusItemFlash(StatusFlash::copySaved,
                                                  delegate.host_.prefersReducedMotion()
                                                      ? ShellStatusItem::flashDurationReducedMotion
                                                      : ShellStatusItem::flashDuration);
    };
    copyFeedbackActions.repaintBadge = [](AppDelegate& delegate) {
        delegate.statusItem().refreshStatusItemPauseAppearance();
    };
    // This and playSound reach the host through `this`. The alive check covers copies of these
    // functions that are called after the delegate is gone.
    copyFeedbackActions.announce = [this, alive = std::weak_ptr<bool>(alive_)](const std::string& text, int priority) {
        if (alive.lock()) host_.announce(text, priority);
    };
    copyFeedbackActions.playSound = [this, alive = std::weak_ptr<bool>(alive_)](const std::string& name) {
        if (alive.lock()) host_.playSound(name);
    };
    accessibility_ = std::make_unique<AccessibilityManager>([this] { return host_.isAccessibilityTrusted(); }, main_,
                                                            services_.settings(), services_.notificationCenter());
    ShellPaste::Dependencies paste{services_, popupHost_, *popup_, main_, *accessibility_};
    paste.logger = logger_;
    paste.pasteKeystrokes = dependencies.pasteKeystrokes;
    paste.pasteTargets = dependencies.pasteTargets;
    paste_ = std::make_unique<ShellPaste>(std::move(paste));

    std::weak_ptr<bool> alive = alive_;
    updaterReminderDelegate.onChange = [this, alive] {
        if (!alive.lock()) return;
        statusItem_->refreshStatusItemPauseAppearance();
        services_.notificationCenter().post(AppNotifications::pendingUpdateReminderDidChange);
    };
    updaterReminderDelegate.onCriticalScheduledUpdate = [this, alive] {
        if (!alive.lock()) return;
        if (popupHost_.isPopupVisible()) popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
        statusItem_->checkForUpdates();
    };
}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    // These steps cut off what could still call into the delegate, and they hold for a delegate
    // destroyed without applicationWillTerminate having run.
    statusItem_->stopStatusItemWatchdog();
    // The paste was given references to the popup and the accessibility manager, so it goes while
    // both still exist.
    paste_.reset();
    popup_->removePopupDismissalMonitors();
    notificationObservers_.clear();
    shellRequestConnection_.cancel();
    copyOutcomeObservers_.clear();
    globalHotkeys_.reset();
    keyboardShortcuts_.reset();
    // The grabber isn't owned here and may live on. Its hold is emptied and a held keyboard let
    // go, so that neither is left behind by a delegate that no longer exists.
    if (hotkeyGrabber_ != nullptr) {
        hotkeyGrabber_->setKeyboardHold({});
        hotkeyGrabber_->releaseHeldKeyboard();
    }
}

// --- launch ----------------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
    auto& settings = services_.settings();

    host_.applyAppearance(std::string(rawValue(AppAppearanceSetting::stored(settings))));

    services_.scratchServices().removeAbandonedExportStaging();

    // The stored settings are migrated before the shortcuts, the tray icon and the popup are set
    // up, so that these start from the new values. Each migration answers whether it changed
    // anything, and one with nothing to do logs nothing.
    if (ImageCapturePolicy::migrateLegacyDefaultCap(settings)) {
        logger_.notice("migrated legacy MaxImageSize {} MB -> {} MB", {pub(10), pub(100)});
    }
    if (ClipboardHistoryPolicy::migrateStoredDefaultItemLimit(settings)) {
        logger_.notice("migrated stored item limit {} -> {}", {pub(10000), pub(0)});
    }
    if (ClipboardHistoryPolicy::migratePromoteRestoredItemsDefaultOn(settings)) {
        logger_.notice("migrated PromoteRestoredItems off -> on (CLIP-1620)");
    }
    if (ClipboardHistoryPolicy::migrateStoredDefaultStorageLimit(settings)) {
        logger_.notice("migrated stored storage limit {} MB -> {} MB", {pub(1024), pub(10240)});
    }
    services_.securityServices().migrateSensitiveAppListSwitch();
    // Authentication: the device-owner gate's retired settings.
    if (BiometricGatePolicy::migrateLegacyKeys(settings)) {
        logger_.notice("migrated the device-owner check's settings to version {}",
                       {pub(BiometricGatePolicy::currentMigrationVersion)});
    }
    runComplianceModeRetirement();
    runSyncRetirements();
    if (services_.migrateCategoryStore()) {
        logger_.notice("Category store migrated from UserDefaults to encrypted category-store.json (CLIP-1502)");
    }

    logger_.info("Velmora starting...");

    // Comes before the first-run window further down, which takes keyboardShortcuts_ as a plain
    // pointer at the moment it opens.
    registerGlobalHotkeys();

    services_.scratchServices().sweepStaleScratchFiles(3600);

    statusItem_->setupFallbackMenuBar();
    popup_->createPersistentPopup();
    logger_.info("Tray icon setup completed");
    std::weak_ptr<bool> windowsAlive = alive_;
    // The first function answers whether a window may close, the second hears that it is closing.
    // Once the delegate is gone the answer is yes, so no window is kept open by a rule nobody can
    // lift any more.
    host_.setWindowEvents({[this, windowsAlive](ShellHost::WindowKind window) {
                               return !windowsAlive.lock() || windowShouldClose(window);
                           },
                           [this, windowsAlive](ShellHost::WindowKind window, const std::string& title) {
                               if (windowsAlive.lock()) windowDidClose(window, title);
                           }});
    setupNotificationObservers();
    reconcileAccessibilityState();
    // The window opens in this turn, while completeInitialization decides about capture in a later
    // one. If the terms are still open by then, capture waits for the window's onTermsAccepted.
    if (!settings.boolForKey("hasCompletedOnboarding")) showOnboardingWindow();

    std::weak_ptr<bool> alive = alive_;
    main_.post([this, alive] {
        if (alive.lock()) completeInitialization();
    });
}

void AppDelegate::completeInitialization() {
    // A false answer only leaves out the log line; the launch goes on either way.
    if (services_.securityServices().initializeSecurity()) logger_.info("Security initialized");
    // The condition does the work: the history is cleared only in testing mode, since && stops
    // before the call otherwise. It comes before capture starts, so clips copied in this run are
    // not among those cleared.
    if (services_.isTestingMode() && services_.historyServices().clearStaleHistoryForInMemoryKeys()) {
        logger_.info("Cleared stale history (in-memory keychain mode — old items can't decrypt)");
    }
    // Both have to hold: the first-run terms are no longer awaited, and the settings allow capture
    // to start by itself.
    if (!awaitsFirstLaunchTermsAcceptance() && shouldAutoStartMonitoring()) {
        services_.captureServices().startMonitoring();
        logger_.info("Clipboard monitoring started");
    }
    // The rest goes in turns of the main executor, so that the history's first page, read
    // meanwhile, is shown between them rather than after all of it.
    std::weak_ptr<bool> alive = alive_;
    main_.post([this, alive] {
        if (alive.lock()) startLaunchServices();
    });
}

void AppDelegate::startLaunchServices() {
    if (services_.securityServices().startScreenObservation()) logger_.info("Screen observation monitoring started");
    CrashReportPromptPolicy::establishBaselineIfAbsent(services_.settings(), wallNow());
    services_.diagnosticsServices().startDiagnostics();
    scheduleRetainedCrashReportOffer();
    std::weak_ptr<bool> alive = alive_;
    main_.post([this, alive] {
        if (alive.lock()) finishInitialization();
    });
}

void AppDelegate::finishInitialization() {
    // The restore starts first; the coordinator it hands the launch to exists by the time it answers.
    const bool restoringVaultKey = restoreAccountVaultKeyAtLaunch();
    restartSyncCoordinator();
    // Sync has to hear that the launch is ready. With a restore under way,
    // accountVaultKeyRestoredAtLaunch says so when the answer comes; with none, no answer will
    // come and it is said here. Without this line, sync would go on waiting when accounts are off.
    if (!restoringVaultKey) services_.syncServices().noteSyncLaunchReady();

    const auto report =
        BootReport::evaluate(true, services_.isTestingMode(), services_.vaultKeyServices().encryptedDataFolderExists());
    services_.diagnosticsServices().recordBootReport(report);
    // Faults are reported in the log and in the recorded boot report, but they don't stop the
    // launch.
    if (!report.faults().empty()) {
        logger_.error("Boot degraded — {}", {pub(report.summaryLine())});
    } else {
        logger_.info("Boot nominal — {}", {pub(report.summaryLine())});
    }

    std::weak_ptr<bool> alive = alive_;
    // Neither key call decides whether the launch goes on: recovery only repaints the tray icon,
    // and the check's answer goes to noteEncryptionKey.
    services_.vaultKeyServices().startKeyRecovery([this, alive] {
        if (alive.lock()) statusItem_->refreshStatusItemPauseAppearance();
    });
    services_.vaultKeyServices().checkEncryptionKey([this, alive](bool available) {
        if (alive.lock()) noteEncryptionKey(available);
    });
    statusItem_->startStatusItemWatchdog();
    // Set before the self test starts, so a run finds the initialization complete. It doesn't say
    // that the vault-key restore or the key check has answered; both report through callbacks.
    initializationComplete_ = true;
    logger_.info("Application initialization complete");
    // How long this launch took, from the process's start; the kernel may not say.
    if (const auto took = TelemetryMeasurement::timeSinceProcessStart(wallNow())) {
        services_.diagnosticsServices().recordMeasurement(TelemetryMeasurement::launch(*took));
    }
    runSelfTestIfEnabled();
}

void AppDelegate::runSelfTestIfEnabled() {
    // A harness that already exists, for instance from a run asked for earlier, keeps the launch
    // from starting another. startSelfTest itself has no such check and replaces the harness.
    if (selfTest_) return;
    if (!SelfTestHarness::isRequested(ProcessInfo::environment(), arguments_)) return;
    startSelfTest(arguments_, false);
}

void AppDelegate::startSelfTest(const std::vector<std::string>& arguments, bool staysRunning) {
    std::weak_ptr<bool> alive = alive_;
    SelfTestShellPart shell;
    shell.main = &main_;
    // Static because the harness is handed a pointer to it, which has to stay valid after this
    // method returns.
    static const SystemClock systemClock;
    shell.clock = clock_ != nullptr ? clock_ : &systemClock;
    shell.arguments = arguments;
    shell.staysRunning = staysRunning;
    shell.isPopupPanelVisible = [this, alive] { return alive.lock() && popupHost_.isPopupVisible(); };
    shell.popupAwaitsFirstLaunchTerms = [this, alive] { return alive.lock() && awaitsFirstLaunchTermsAcceptance(); };
    shell.isWelcomeWindowShown = [this, alive] { return alive.lock() && host_.hasOnboardingWindow(); };
    // The run ends through terminate, like any other quit, so the history's writes are waited for
    // and the run's status becomes the exit status.
    shell.exit = [this, alive](int status) {
        if (alive.lock()) terminate(status);
    };
    selfTest_ = services_.makeSelfTestHarness(shell);
    // With no harness from the services, one is made from the shell's part alone, so that the run
    // still takes place and reports what is missing instead of ending without a word.
    if (!selfTest_) {
        logger_.error("This shell has no services for the self test: the run reports each as missing");
        selfTest_ = std::make_shared<SelfTestHarness>(shell.takeEnvironment());
    }
    selfTest_->runIfEnabled();
}

void AppDelegate::noteEncryptionKey(bool available) {
    // The icon is repainted for either answer, while the error and the notice belong to a missing
    // key only. The launch isn't stopped: the notice tells the user to start a keyring and try
    // again.
    encryptionKeyUnavailable_ = !available;
    statusItem_->refreshStatusItemPauseAppearance();
    if (available) return;
    logger_.error("No keyring answered: Velmora keeps no key and saves no copies until one is available");
    host_.showNotice("Velmora can't save copies",
                     "No Secret Service keyring is available, so Velmora has no key to encrypt your clipboard "
                     "history and is not saving copies. Start your desktop's keyring (for example GNOME Keyring "
                     "or KeePassXC's Secret Service) and choose Try Again.");
}

bool AppDelegate::shouldAutoStartMonitoring() const {
    return AppLifecyclePolicy::shouldAutoStartMonitoring(services_.settings());
}

// True only while both facts are missing. Accepted terms end the wait even with the window still
// open, and a completed onboarding ends it without looking at the terms. With completed false and
// accepted true, for example, the result is false and capture may start.
bool AppDelegate::awaitsFirstLaunchTermsAcceptance() const {
    auto& settings = services_.settings();
    return !settings.boolForKey("hasCompletedOnboarding") && !TermsAcceptance::hasAccepted(settings);
}

// May be called repeatedly: it returns while the terms are open, when capture is already running,
// and when the settings keep capture from starting by itself.
void AppDelegate::startMonitoringAfterTermsAcceptanceIfNeeded() {
    if (awaitsFirstLaunchTermsAcceptance()) return;
    if (services_.captureServices().isMonitoring()) return;
    if (!shouldAutoStartMonitoring()) return;
    services_.captureServices().startMonitoring();
    logger_.info("Clipboard monitoring started");
}

// Permission is watched only while it is missing. Once the host reports the application as trusted
// there is nothing left to wait for, and the watching stops.
void AppDelegate::reconcileAccessibilityState() {
    const bool trusted = host_.isAccessibilityTrusted();
    if (trusted) {
        accessibility_->stopMonitoringPermissions();
    } else {
        accessibility_->startMonitoringPermissions();
    }
    // The permission tooltip is set only while the icon carries no badge; with a badge showing,
    // the tooltip is left as it is.
    if (statusItem_->currentStatusBadge() == StatusBadge::none) {
        host_.setStatusToolTip(AutoPastePermissionPane::statusItemTooltip(trusted));
    }
}

// Opens the first-run window unless it is already there. The flow model gets its surroundings as
// functions, so it reaches the host and the services only through this environment. The host then
// owns the model, but holds onboardingChordKeys_ by reference, so the relay must exist for as long
// as the window uses it.
void AppDelegate::showOnboardingWindow() {
    if (host_.hasOnboardingWindow()) return;
    auto& settings = services_.settings();
    std::weak_ptr<bool> alive = alive_;
    OnboardingFlowModel::Environment environment{main_,
                                                 settings,
                                                 settings,
                                                 services_.notificationCenter(),
                                                 OnboardingSyncWriter{settings},
                                                 OnboardingSharingWriter{settings}};
    environment.onComplete = [this, alive] {
        if (alive.lock()) host_.closeOnboardingWindow();
    };
    environment.onOpenAccountSettings = [this, alive] {
        if (!alive.lock()) return;
        // The tab is stored before the settings window is opened, so that the window can find it
        // there when it opens.
        services_.settings().set("selectedSettingsTab", DefaultsValue(std::string("AccountSync")));
        statusItem_->openSettingsWindow(true);
    };
    // The window's close button follows the model; capture starts here.
    environment.onTermsAccepted = [this, alive] {
        if (alive.lock()) startMonitoringAfterTermsAcceptanceIfNeeded();
    };
    environment.recordTelemetry = [this, alive](const TelemetryEvent& event) {
        if (alive.lock()) services_.diagnosticsServices().recordTelemetry(event.rawValue());
    };
    environment.now = [this] { return wallNow(); };
    environment.openExternalURL = [this, alive](const std::string& url) {
        // Returns quietly when the page was opened or the delegate is gone; the notice is for a
        // failed opening only.
        if (!alive.lock() || host_.openExternalURL(url)) return;
        host_.showNotice("The page couldn't be opened", "No web browser opened " + url + ".");
    };
    environment.announce = [this, alive](const std::string& text) {
        if (alive.lock()) host_.announce(text, 50);
    };
    environment.isTrustedAccessibilityClient = [this, alive] { return alive.lock() && host_.isAccessibilityTrusted(); };
    // The host has one answer for accessibility trust, and it serves both this question and the
    // one above.
    environment.mayPostEvents = [this, alive] { return alive.lock() && host_.isAccessibilityTrusted(); };
    environment.requestAccessibilityPermission = [this, alive] {
        if (alive.lock()) accessibility_->requestAccessibilityPermission();
    };
    environment.requestPostEventPermission = [this, alive] {
        if (alive.lock()) accessibility_->requestPostEventPermission();
    };
    environment.isApplicationActive = [this, alive] { return alive.lock() && host_.isApplicationActive(); };
    // A plain pointer that stays null if the shortcuts haven't been set up. The delegate keeps
    // ownership of both the shortcuts and the relay.
    environment.shortcuts = keyboardShortcuts_.get();
    environment.chordKeys = onboardingChordKeys_.get();
    // Without a function from the shell, the environment keeps its own default instead of being
    // given an empty function to call.
    if (onboardingSyncAvailability_) environment.liveSyncAvailability = onboardingSyncAvailability_;
    environment.launchAtLogin = launchAtLogin_;
    environment.newestHistoryClip = [this, alive]() -> std::optional<FirstHistoryClip> {
        if (!alive.lock()) return std::nullopt;
        return services_.historyServices().newestHistoryClip();
    };
    auto model = std::make_unique<OnboardingFlowModel>(
        std::move(environment), OnboardingFlowModel::optionsForThisBuild(settings, SandboxEnvironment::current()));
    // An open popup is put away before the window is shown, so the two are not up together.
    if (popupHost_.isPopupVisible()) popupHost_.hidePopup(ShellHost::HideRoute::keepFocus);
    host_.showOnboardingWindow(std::move(model), *onboardingChordKeys_);
    logger_.info("Onboarding window shown");
}

void AppDelegate::restartSyncCoordinator() { services_.syncServices().restartSyncCoordinator(); }

// True means that an answer will follow through accountVaultKeyRestoredAtLaunch;
// finishInitialization relies on this to decide who tells sync that the launch is ready.
bool AppDelegate::restoreAccountVaultKeyAtLaunch() {
    std::weak_ptr<bool> alive = alive_;
    return services_.restoreAccountVaultKeyAtLaunch([this, alive](const PersistedVaultKeyRestore& outcome) {
        if (alive.lock()) accountVaultKeyRestoredAtLaunch(outcome);
    });
}

// Logs what the restore's outcome means for the user, reminds of an unsaved Emergency Kit, and
// tells sync to go ahead. That last step has no condition: an outcome without a key must release
// sync as well, or it would wait for the rest of the session.
void AppDelegate::accountVaultKeyRestoredAtLaunch(const PersistedVaultKeyRestore& outcome) {
    // The vault key's backup notices would be checked here, once at launch and at every change
    // of the backup's availability. This desktop has no cloud keychain: the account layer never
    // offers the backup, so no notice can be pending and none is ever shown.
    logger_.info(
        "No cloud keychain on this computer: the vault key is not backed up there, and no backup notices are shown");
    using Kind = PersistedVaultKeyRestore::Kind;
    // This is no early exit. With nothing stored, account sync on and a kit still owed, the user's
    // launch logs the locked state here, shows the kit notice below and then still reports the
    // launch as ready.
    if (outcome.kind == Kind::nothingStored && services_.settings().boolForKey("sync.accountSyncEnabled")) {
        logger_.notice(
            "Account sync is on and no Vault Key copy is saved on this computer — sync stays locked until Unlock");
    }
    if (outcome.kind == Kind::skippedByLaunchOption) {
        logger_.notice(
            "VELMORA_START_LOCKED is set — this computer's Vault Key copy was not read, so the account starts locked");
    }
    // A creation cut short before its Emergency Kit was kept: said at every launch of a signed-in
    // account until a kit is kept.
    const bool signedIn = outcome.kind != Kind::signedOut && outcome.kind != Kind::accountsDisabled &&
                          outcome.kind != Kind::notConfigured;
    if (signedIn && UnsavedEmergencyKit(services_.settings()).owedFor()) {
        logger_.notice("The account's creation ended before its Emergency Kit was kept; told the user");
        host_.showNotice(UnsavedEmergencyKit::noticeTitle, UnsavedEmergencyKit::noticeMessage);
    }
    // Every other outcome is the account layer's to report. The coordinator's own rule decides
    // whether its first pass starts now.
    services_.syncServices().noteSyncLaunchReady();
}

// --- quit ----------------------------------------------------------------------------------

void AppDelegate::terminate(int status) {
    // The first request wins, and its status is kept: after terminate(2), a later terminate(0)
    // changes nothing and the process ends with 2.
    if (terminating_) return;
    terminating_ = true;
    exitStatus_ = status;
    if (quitAsked_) quitAsked_(status);
    std::weak_ptr<bool> alive = alive_;
    // The function is used only if the history holds the quit. The alive check matters because the
    // answer can come after this method has returned.
    const auto reply = applicationShouldTerminate([this, alive] {
        if (alive.lock()) finishTermination();
    });
    // With nothing to wait for, no later reply will come, so the quit is finished here.
    if (reply == TerminateReply::now) finishTermination();
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(std::function<void()> replyLater) {
    // The history decides whether the quit has to wait, within the three seconds of
    // quitHoldTimeout. quitProgressed_ is copied rather than moved, so the delegate keeps its own.
    const bool held = services_.historyServices().holdQuitUntilHistoryWritesLand(quitHoldTimeout, std::move(replyLater),
                                                                                 quitProgressed_);
    return held ? TerminateReply::later : TerminateReply::now;
}

void AppDelegate::finishTermination() {
    // Keeps the event loop from being ended twice, should a held quit be answered more than once.
    if (tornDown_) return;
    applicationWillTerminate();
    host_.exitEventLoop(exitStatus_);
}

void AppDelegate::applicationWillTerminate() {
    if (tornDown_) return;
    // Set before any step runs, so that a call made during the cleanup returns at once and the
    // tray icon's isTornDown already answers true.
    tornDown_ = true;
    logger_.info("Application terminating - performing cleanup");
    services_.diagnosticsServices().flushTelemetry();
    statusItem_->stopStatusItemWatchdog();
    accessibility_->stopMonitoringPermissions();
    // The observers go before the windows are closed and the services stopped, so that
    // notifications sent by those steps no longer reach the delegate through them.
    notificationObservers_.clear();
    shellRequestConnection_.cancel();
    copyOutcomeObservers_.clear();
    popup_->removePopupDismissalMonitors();
    host_.closeWindows();
    // Capture stops before the secure cleanup, so no new clip comes in while that runs. The audit
    // queue is drained last, which also covers entries the cleanup itself may add.
    services_.captureServices().stopMonitoring();
    services_.securityServices().stopScreenObservation();
    services_.vaultKeyServices().stopKeyRecovery();
    services_.securityServices().performSecureCleanup();
    services_.securityServices().drainAuditQueue();
    logger_.info("Application cleanup complete");
}

// --- requests ------------------------------------------------------------------------------

void AppDelegate::openSettings() { statusItem_->openSettingsWindow(false); }

void AppDelegate::clearHistory() {
    // The application comes to the front first, because the request can arrive while another
    // application is active and the question needs to be seen. Anything but a yes leaves the
    // history untouched, and the telemetry event is recorded only after it.
    host_.activate();
    if (!host_.confirmClearHistory(statusItem_->clearHistoryMessage())) return;
    services_.diagnosticsServices().recordTelemetry("history_cleared");
    logger_.debug("Clearing clipboard history, keeping pinned clips");
    services_.historyServices().clearHistory();
}

void AppDelegate::showClipboardHistory() {
    logger_.info("Hotkey pressed - showing clipboard history popup");
    showClipboardPopup();
}

void AppDelegate::showClipboardPopup(std::function<void()> afterPresenting) {
    showClipboardPopup(std::nullopt, std::move(afterPresenting));
}

void AppDelegate::showClipboardPopup(std::optional<ShellHost::Point> anchorPoint,
                                     std::function<void()> afterPresenting) {
    // The facts of the moment of the request: a prompt or the popup itself
    // may be in front by the time the popup is presented.
    const std::optional<PasteTargetWindow> front = popup_->frontWindowAtRequest();
    // False while a device-owner check is running or after the popup was activated for VoiceOver;
    // the window in front is then not recorded as the popup's origin. Like `front`, this is read
    // now and carried into the callback, since both can change during the check.
    const bool mayRecordOrigin = popup_->popupAuthenticationsInFlight() <= 0 && !popup_->popupActivatedForVoiceOver();

    // In this case the popup is not shown and afterPresenting is dropped without being called, so
    // callers can't count on it as a sign that the request has ended.
    if (awaitsFirstLaunchTermsAcceptance()) {
        showOnboardingWindow();
        host_.activate();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The callback runs only when the gate lets the popup through. The origin and the paste target
    // are noted before the popup is presented, as it may become the front window itself.
    popup_->gatedReveal([this, alive, front, mayRecordOrigin, anchorPoint, after = std::move(afterPresenting)] {
        if (!alive.lock()) return;
        if (mayRecordOrigin) popup_->notePopupOrigin(front ? front->bundleID : std::nullopt);
        popup_->notePasteTarget(front);
        popup_->presentClipboardPopup(anchorPoint);
        // Presenting can end without a visible popup, so visibility is checked before the
        // follow-up runs.
        if (after && popupHost_.isPopupVisible()) after();
    });
}

// Launch code that needs calendar time asks here, so a clock passed in the dependencies governs
// all of those readings.
Date AppDelegate::wallNow() const { return clock_ ? Date::fromTimePoint(clock_->wallNow()) : Date::now(); }

std::string AppDelegate::deviceTokenText(const std::vector<std::uint8_t>& token) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(token.size() * 2);
    // Writes two lowercase digits for each byte, high half first, so that leading zeros are kept:
    // the bytes 0x0A and 0xFF give "0aff". An empty token gives an empty text.
    for (const auto byte : token) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

} // namespace velmora
