#include "app/shell/assembly/views/DesktopShell.hpp"

#include "app/shell/QuitDeadline.hpp"
#include "app/shell/assembly/PopupParts.hpp"

#include "app/automation/AutomationSocket.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/design/SettingsTelemetry.hpp"
#include "app/desktop/launch/LaunchAtLoginService.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "app/diagnostics/FileLogger.hpp"
#include "app/diagnostics/MetricKitSink.hpp"
#include "app/diagnostics/TelemetryServiceExporter.hpp"
#include "app/diagnostics/views/CrashReportAlertDialog.hpp"
#include "app/diagnostics/views/UsageConsentAlertDialog.hpp"
#include "app/onboarding/OnboardingSyncChoice.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/shell/assembly/AutomationParts.hpp"
#include "app/shell/assembly/CaptureParts.hpp"
#include "app/shell/assembly/DiagnosticsParts.hpp"
#include "app/shell/assembly/PolicyParts.hpp"
#include "app/shell/assembly/SecurityParts.hpp"
#include "app/shell/assembly/views/CollaborationViewAssembly.hpp"
#include "app/shell/assembly/views/PopupViewAssembly.hpp"
#include "app/shell/assembly/views/SettingsViewAssembly.hpp"
#include "app/shell/paste/AccessibilityManager.hpp"
#include "core/account/AccountCapability.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/pasteboard/Pasteboard.hpp"
#include "app/capture/views/DesktopEntryResolver.hpp"
#include "platform/qt/X11PointerPressMonitor.hpp"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace velmora {

DesktopShell::DesktopShell(const DesktopLaunch::Prepared& launch, const std::vector<std::string>& arguments)
    : launch_(launch), arguments_(arguments), settings_(std::make_unique<JSONFileDefaultsStore>()),
      platform_(launch.session, main_),
      dependencies_(AppDependencies::Options{
          launch.dataFolder, KeychainManager::isTestingMode(), main_, clock_, settings_,
          NotificationCenter::defaultCenter(), KeyRotationManager::shared(), KeychainManager::shared(),
          platform_.containerPlatform(launch.session), DesktopLaunch::testEgressPort(arguments),
          DesktopLaunch::testEgressCA(arguments), DesktopLaunch::testAccountKeyring(arguments)}) {
    // Names for the members: a lambda below that captures one of them by reference refers to the
    // member itself, which lives as long as the shell.
    AppDependencies& dependencies = dependencies_;
    QtMainExecutor& main = main_;
    const Clock& clock = clock_;
    UserDefaults& settings = settings_;
    LockBoundarySource& lockBoundaries = platform_.lockBoundaries();
    const bool onX11 = platform_.onX11();
    const std::optional<std::string>& clipboardUnavailable = platform_.clipboardUnavailable();
    // The history starts loading now, while the rest of the launch goes on.
    dependencies.clipboardManager();
    // A change the user makes in a settings row counts as "settings_changed"; the recorder goes
    // with the container.
    SettingsTelemetry::setRecorder(
        [&dependencies](std::string_view event) { dependencies.diagnostics().recordTelemetry(event); });
    // Every link the windows open goes through one opener; "Copy Link" after a failure is the
    // program's own copy, kept out of the history. It goes with the container.
    DesktopLinks::install(DesktopLinks::make(
        [&dependencies](const std::string& text) { return dependencies.capture().copyOwnText(text); }));
    // Diagnostics: the hang watchdog watches the main executor once the event loop runs and counts
    // its hangs in the container's metrics sink; declared after the container, so its thread is
    // joined before the sink goes. The sink itself starts, and takes in the previous run's crash
    // record, when the delegate completes its initialisation.
    HangWatchdog& hangWatchdog = hangWatchdog_.emplace(
        main, clock, HangWatchdog::Options{}, dependencies.diagnostics().metricKitSink().hangWatchdogHandler());
    main.post([&hangWatchdog] { hangWatchdog.start(); });
    // The settings window's panes: made before the host, whose window they live in, so that they
    // outlive it; the shortcuts and the accessibility manager are the delegate's, made below.
    AppDelegate*& delegateForSettings = delegateForSettings_;
    SettingsViewAssembly::Inputs settingsInputs;
    settingsInputs.dependencies = &dependencies;
    settingsInputs.main = &main;
    settingsInputs.clock = &clock;
    settingsInputs.settings = &settings;
    settingsInputs.dataFolder = launch_.dataFolder;
    settingsInputs.shortcuts = [&delegateForSettings]() -> KeyboardShortcuts* {
        return delegateForSettings ? delegateForSettings->keyboardShortcuts() : nullptr;
    };
    // The pane's sheets; announcements go through the host, made just below.
    ShellHost*& hostForSheets = hostForSheets_;
    settingsInputs.announce = [&hostForSheets](const std::string& text, int priority) {
        if (hostForSheets) hostForSheets->announce(text, priority);
    };
    SettingsPanes::Sources paneSources = SettingsViewAssembly::paneSources(settingsInputs);
    // The feedback window: one at a time, opened from the tray menu and the About pane. Its
    // messages go to the account service when one is configured, otherwise through the mail app.
    // Its diagnostics, preview and problem reports are built through the one recipe over the crash archive.
    FeedbackWindowController& feedbackWindows = feedbackWindows_.emplace(
        SettingsViewAssembly::feedbackSources(dependencies, main, settings),
        [&dependencies](std::string_view event) { dependencies.diagnostics().recordTelemetry(event); });
    SettingsViewAssembly::addAboutPane(paneSources, feedbackWindows, dependencies);
    SettingsPanes& settingsPanes = settingsPanes_.emplace(std::move(paneSources));
    QtShellHost& host = host_.emplace();
    hostForSheets = &host;
    settingsPanes.setAccessibility([&host] { return host.isAccessibilityTrusted(); },
                                   [&delegateForSettings] {
                                       if (delegateForSettings)
                                           delegateForSettings->accessibilityManager().requestAccessibilityPermission();
                                   });
    settingsPanes.setAppearanceTarget(
        [&host](AppAppearance appearance) { host.applyAppearance(std::string(rawValue(appearance))); });
    // On X11 the shortcuts are grabbed here; on Wayland the desktop binds them to `velmora --show`.
    hotkeyGrabber_ = onX11 ? X11HotkeyGrabber::forApplication(main) : nullptr;
    // The keys typed between the show-history shortcut and the popup taking the keyboard go to
    // the popup once it has it.
    if (hotkeyGrabber_) {
        host.popupHost().setPopupKeyboardArrival(
            [grabber = hotkeyGrabber_.get()](std::uint64_t window) { grabber->handHeldKeysTo(window); });
    }
    // Auto-paste: the window to paste into and the keystroke, both over X11 (none on Wayland,
    // where the popup and the settings say that auto-paste is off).
    if (!onX11) {
        host.refuseSyntheticKeystrokes();
        host.popupHost().setPressMonitor(nullptr);
    }
    pasteKeystrokes_ = onX11 ? X11PasteKeystrokePoster::forDisplay() : nullptr;
    pasteTargets_ = onX11 ? X11PasteTargetWindows::forApplication(DesktopEntryResolver::forThisSession()) : nullptr;
    AppDelegate*& delegateForPopup = delegateForPopup_;
    host.popupHost().setPopupWidgets(PopupViewAssembly::popupWidgets(dependencies, host, main, clock, settings,
                                                                     delegateForPopup, clipboardUnavailable,
                                                                     hotkeyGrabber_ != nullptr, fieldPaste_));
    // The pairing settings window: the pane's controller through the shell services; the WebDAV
    // sheet's trust store on the standard defaults, its requests through the egress.
    {
        SettingsViewAssembly::WindowInputs window;
        window.dependencies = &dependencies;
        window.main = &main;
        window.clock = &clock;
        window.settings = &settings;
        window.lockBoundaries = &lockBoundaries;
        window.host = &host;
        window.panes = &settingsPanes;
        host.setSettingsSources(SettingsViewAssembly::windowSources(window));
    }
    // The join-pinboard window an invitation link opens. With the inert collaboration manager, the only
    // one this build has, it never opens: the link is logged.
    host.setJoinPinboardWindows(
        CollaborationViewAssembly::joinPinboardWindows(dependencies.collaboration(), dependencies.history(),
                                                       dependencies.policy(), main, clock, settings, lockBoundaries));
    makeDelegate();
}

void DesktopShell::makeDelegate() {
    AppDelegate::Dependencies delegateDependencies{
        dependencies_,
        *host_,
        main_,
        arguments_,
        &clock_,
        hotkeyGrabber_.get(),
        pasteKeystrokes_.get(),
        pasteTargets_.get(),
        dependencies_.popup().viewModelFactory(),
        dependencies_.security().sharedSecurityManager(),
        &platform_.lockBoundaries(),
        &dependencies_.popup().imageCaches(),
        [&feedbackWindows = *feedbackWindows_] { feedbackWindows.presentFeedbackWindow(FeedbackPreset::problem); },
        CrashReportAlertDialog::runner(),
        UsageConsentAlertDialog::runner()};
    // Usage consent is asked for only when the settings name a usage-data collector (none by default).
    delegateDependencies.hasUsageDataCollector = [&settings = settings_] {
        return telemetryCollectorEndpoint(settings).has_value();
    };
    // The first-run window: what its sync step may offer, and the XDG autostart entry its finish step switches.
    // Account sync is offered when an account service is configured: the Account & Sync pane signs in.
    delegateDependencies.onboardingSyncAvailability = [&dependencies = dependencies_,
                                                       &settings = settings_](bool syncAlreadyOnAtOpen) {
        return liveOnboardingSyncAvailability(dependencies.policy().adminPolicyManager().effectivePolicy(),
                                              AccountCapability::isEnabled(settings), syncAlreadyOnAtOpen);
    };
    delegateDependencies.launchAtLogin = &LaunchAtLoginService::shared();
    delegateDependencies.joinPinboardWindows = host_->joinPinboardWindows();
    // A quit ends within its limit, whatever the teardown after it still waits for.
    delegateDependencies.quitAsked = [](int status) { QuitDeadline::start(status); };
    delegateDependencies.quitProgressed = [] { QuitDeadline::postpone(); };
    // Its first use removes the debug log older builds left in the home folder.
    FileLogger::shared().log("App delegate created");
    AppDelegate& delegate = delegate_.emplace(std::move(delegateDependencies));
    delegateForSettings_ = &delegate;
    delegateForPopup_ = &delegate;
}

void DesktopShell::installFieldPastes() {
    // Every text field of every window pastes without the main thread waiting on the clipboard's
    // owner: the filter sees their paste keys, menus and middle clicks first. Installed before the
    // event loop runs, so before any key or click reaches a field.
    AppDependencies& dependencies = dependencies_;
    Pasteboard* clipboard = dependencies.capture().watchedClipboard();
    if (clipboard == nullptr) {
        logger_.error("The text fields have no clipboard to paste from but Qt's own");
        return;
    }
    fieldPaste_ = std::make_shared<FieldPaste>(*clipboard, main_, dependencies.backgroundExecutor());
    std::shared_ptr<FieldPaste> selectionPaste;
    if (const Pasteboard* selection = platform_.primarySelection()) {
        selectionPaste = std::make_shared<FieldPaste>(*selection, main_, dependencies.backgroundExecutor());
    }
    fieldPasteFilter_ = std::make_unique<FieldPasteFilter>(fieldPaste_, std::move(selectionPaste));
    QCoreApplication::instance()->installEventFilter(fieldPasteFilter_.get());
}

DesktopShell::~DesktopShell() {
    // A middle click's read of the primary selection may be waiting on its owner on the background
    // executor, whose stop in the container's teardown would wait for it: it ends first, unread, as
    // the clipboard's reads do.
    if (const Pasteboard* selection = platform_.primarySelection()) selection->stopReading();
    // The grabber goes before the host, whose panel may still change focus as it goes.
    if (host_) host_->popupHost().setPopupKeyboardArrival({});
}

DesktopShell::SettingsTelemetryRemoval::~SettingsTelemetryRemoval() { SettingsTelemetry::setRecorder({}); }

DesktopShell::DesktopLinksRemoval::~DesktopLinksRemoval() { DesktopLinks::install(nullptr); }

void DesktopShell::startUp() {
    const Logger& logger = logger_;
    AppDelegate& delegate = *delegate_;
    QtShellHost& host = *host_;
    QtMainExecutor& main = main_;
    AppDependencies& dependencies = dependencies_;
    const std::vector<std::string>& arguments = arguments_;
    if (const auto& socket = launch_.socket) {
        try {
            channel_ = std::make_unique<InstanceChannel>(*socket, [&main, &delegate](std::vector<std::string> handed) {
                main.post([&delegate, handed = std::move(handed)] { delegate.handleHandOff(handed); });
            });
        } catch (const std::exception& error) {
            logger.error("A second launch cannot hand over its links: {}", {pub(error.what())});
        }
    }
    signalNotifier_.emplace(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP},
                            [&delegate](int) { delegate.terminate(); });

    delegate.applicationDidFinishLaunching();
    installFieldPastes();
    // No clipboard to watch: said once, in a desktop notification (the popup's banner says it
    // while it is open; the log said "Clipboard: none (…)").
    if (platform_.clipboardUnavailable()) {
        logger.notice("Told the user: {}", {pub(DesktopSession::noClipboardTitle())});
        host.showNotice(DesktopSession::noClipboardTitle(), DesktopSession::noClipboardMessage());
    }
    // `--testing --testing-crash=segv` (or `=abort`) crashes this run once launched, for the
    // end-to-end test of the crash archive: two hops, so that the crash of the previous run,
    // which the sink takes in while the initialisation completes, is archived first.
    for (const auto& argument : arguments) {
        if (!KeychainManager::isTestingMode() || argument.rfind("--testing-crash=", 0) != 0) continue;
        const bool abortRun = argument == "--testing-crash=abort";
        main.post([&main, abortRun] {
            main.post([abortRun] {
                if (abortRun) std::abort();
                std::raise(SIGSEGV);
            });
        });
    }
    // Automation: `velmora intent …` reaches this instance through its own socket.
    if (const auto automationSocket =
            AutomationSocket::socketPath(launch_.dataFolder, Files::usableRuntimeDirectory())) {
        dependencies.automation().start(*automationSocket);
    } else {
        logger.error("No private runtime folder: automation requests cannot reach Velmora");
    }
    if (const auto links = DesktopLaunch::linksIn(arguments); !links.empty()) {
        main.post([&delegate, links] { delegate.openURLs(links); });
    }
    main.post([&delegate, arguments] { delegate.runCommandLineRequests(arguments); });
}

void DesktopShell::shutDown() {
    AppDelegate& delegate = *delegate_;
    QtShellHost& host = *host_;
    SettingsPanes& settingsPanes = *settingsPanes_;
    // The event loop can also end without a termination request (the display went away).
    if (!delegate.isTerminating()) delegate.applicationWillTerminate();
    // The popup's widgets read its view model, which goes with the delegate; the settings window's
    // Hotkeys pane reads the delegate's shortcuts, and a change still waiting for its save is written.
    host.popupHost().destroyPopupPanel();
    host.destroySettingsWindow();
    host.setJoinPinboardWindows(nullptr);
    settingsPanes.saveNow();
    delegateForSettings_ = nullptr;
    hostForSheets_ = nullptr;
    channel_.reset();
}

} // namespace velmora
