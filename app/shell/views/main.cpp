// The velmora executable: one instance per data folder, in the system tray.

#include "app/automation/AutomationSocket.hpp"
#include "app/diagnostics/CrashReportController.hpp"
#include "app/diagnostics/MetricKitSink.hpp"
#include "app/diagnostics/TelemetryServiceExporter.hpp"
#include "app/design/SettingsTelemetry.hpp"
#include "app/diagnostics/views/CrashReportAlertDialog.hpp"
#include "app/diagnostics/views/UsageConsentAlertDialog.hpp"
#include "app/automation/VelmoraIntents.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/protection/ProcessHardening.hpp"
#include "app/security/SecurityManager.hpp"
#include "app/security/threats/DiskEncryptionProbe.hpp"
#include "app/security/views/DeviceOwnerPasswordDialog.hpp"
#include "app/desktop/launch/LaunchAtLoginService.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "app/onboarding/OnboardingSyncChoice.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/diagnostics/FileLogger.hpp"
#include "app/shell/AppPaths.hpp"
#include "app/shell/DependencyContainer.hpp"
#include "app/shell/DesktopSession.hpp"
#include "app/shell/views/DesktopSessionProbe.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/shell/launch/InstanceChannel.hpp"
#include "app/shell/launch/InstanceLock.hpp"
#include "app/shell/launch/NearbySelfTestReport.hpp"
#include "app/shell/views/ModalAlertDialog.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "app/shell/views/JoinPinboardWindowHost.hpp"
#include "app/shell/JoinPinboardWindowPolicy.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/ClipboardManagerPinboardAccess.hpp"
#include "app/collaboration/views/CollaborationWindowAssembly.hpp"
#include "app/shell/assembly/views/PopupViewAssembly.hpp"
#include "app/shell/assembly/views/SettingsViewAssembly.hpp"
#include "app/shell/assembly/views/StorageSheetOpeners.hpp"
#include "app/shell/views/AcknowledgementsSheet.hpp"
#include "app/shell/views/DiagnosticsSheetOpener.hpp"
#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/diagnostics/HangWatchdog.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "app/shell/NearbyNetworkChoice.hpp"
#include "app/sync/peer/MultipeerLoopbackSelfTest.hpp"
#include "app/selftest/SelfTestHarness.hpp"
#include "app/selftest/SelfTestLogFollower.hpp"
#include "app/shell/assembly/SelfTestAssembly.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "app/capture/ClipboardCapture.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/detail/DetailPaneServices.hpp"
#include "app/popup/hover/HoverSidePanelController.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/popup/list/PopupImageCaches.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/DetailTypedContentView.hpp"
#include "app/popup/QuickLookManager.hpp"
#include "app/popup/views/FileManagerRevealer.hpp"
#include "app/popup/views/ImageSavePanel.hpp"
#include "app/popup/views/PopupHoverSidePanel.hpp"
#include "app/popup/views/PopupRowImageLoader.hpp"
#include "app/popup/views/QuickLookPreviewWindow.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "core/account/AccountCapability.hpp"
#include "app/settings/SettingsSearchEntry.hpp"
#include "app/settings/views/SettingsPanes.hpp"
#include "app/account/views/AccountOnboardingView.hpp"
#include "app/account/views/AccountSyncSettingsPane.hpp"
#include "app/shell/assembly/AccountSettingsAssembly.hpp"
#include "app/settings/views/FeedbackWindow.hpp"
#include "app/settings/AboutPaneModel.hpp"
#include "core/account/AccountServiceConfig.hpp"
#include "core/account/AccountSupportContact.hpp"
#include "core/account/FeedbackClient.hpp"
#include "app/settings/AuditExportSheetModel.hpp"
#include "app/security/audit/AuditComplianceReport.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/policy/EnterpriseIntegrationManager.hpp"
#include "app/security/policy/EnterprisePolicyManager.hpp"
#include "app/security/access/OrganizationManager.hpp"
#include "app/security/SecurityManager.hpp"
#include "app/intelligence/writing/LocalModelServer.hpp"
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/history/ClipboardManager.hpp"
#include "app/security/access/AccessControlManager.hpp"
#include "app/shell/paste/AccessibilityManager.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/qt/DBusLockBoundarySource.hpp"
#include "platform/qt/DBusSystemWakeSource.hpp"
#include "platform/qt/QtNetworkReachability.hpp"
#include "platform/qt/DesktopEntryResolver.hpp"
#include "platform/qt/PrivateFileDialogSettings.hpp"
#include "platform/qt/QtImageCodec.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "platform/qt/QtPasteboardImageEncoder.hpp"
#include "platform/qt/QtThumbnailRenderer.hpp"
#include "platform/qt/UnixSignalNotifier.hpp"
#include "platform/qt/X11ActiveApplicationProbe.hpp"
#include "platform/qt/X11ClipboardPasteboard.hpp"
#include "platform/qt/X11HotkeyGrabber.hpp"
#include "platform/qt/X11PasteKeystrokePoster.hpp"
#include "platform/qt/X11PasteTargetWindows.hpp"
#include "platform/qt/X11PointerPressMonitor.hpp"
#include "platform/qt/X11WindowList.hpp"
#include "platform/pasteboard/UnavailablePasteboard.hpp"
#include "platform/wayland/WaylandClipboardPasteboard.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "platform/runtime/Task.hpp"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>

using namespace velmora;

namespace {

// Gives the arguments to the instance that owns the data folder. The owner
// may still be starting and not listening yet: try for a few seconds.
bool handOff(const std::filesystem::path& socket, const std::vector<std::string>& arguments) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (InstanceChannel::send(socket, arguments)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

// `--testing --testing-egress-port=N`: the loopback port a test run sends its outside requests
// to; none outside a test run or for a port that is not a number from 1 to 65535.
std::optional<std::uint16_t> testEgressPort(const std::vector<std::string>& arguments) {
    if (!KeychainManager::isTestingMode()) return std::nullopt;
    static constexpr std::string_view prefix = "--testing-egress-port=";
    for (const auto& argument : arguments) {
        if (argument.rfind(prefix, 0) != 0) continue;
        const std::string digits = argument.substr(prefix.size());
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const unsigned long port = std::stoul(digits);
        if (port == 0 || port > 65535) return std::nullopt;
        return static_cast<std::uint16_t>(port);
    }
    return std::nullopt;
}

// `--testing --testing-egress-port=N --testing-egress-ca=FILE`: the CA whose certificates alone
// the test route trusts, keeping https to the loopback server; none without the port (so
// outside a test run). A relative path is taken from the working folder.
std::filesystem::path testEgressCA(const std::vector<std::string>& arguments) {
    if (!testEgressPort(arguments)) return {};
    static constexpr std::string_view prefix = "--testing-egress-ca=";
    for (const auto& argument : arguments) {
        if (argument.rfind(prefix, 0) != 0 || argument.size() == prefix.size()) continue;
        std::error_code error;
        auto file = std::filesystem::absolute(argument.substr(prefix.size()), error);
        return error ? std::filesystem::path(argument.substr(prefix.size())) : file;
    }
    return {};
}

// `--testing --testing-account-keyring`: the account on the session's keyring; never outside a test run.
bool testAccountKeyring(const std::vector<std::string>& arguments) {
    if (!KeychainManager::isTestingMode()) return false;
    return std::find(arguments.begin(), arguments.end(), "--testing-account-keyring") != arguments.end();
}

std::vector<std::string> linksIn(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].find("://") != std::string::npos) links.push_back(arguments[i]);
    }
    return links;
}


// The clipboard Velmora watches, and why there is none when there is none.
struct WatchedClipboard {
    std::unique_ptr<Pasteboard> pasteboard;
    std::optional<std::string> unavailableReason;
};

// Opens the best clipboard the session offers; one that cannot be opened (a display that went
// away since the probe) gives way to the next, and with none left the clipboard is unavailable.
// The choice is logged once, as "Clipboard: …".
WatchedClipboard openWatchedClipboard(const DesktopSession::Facts& session, const Logger& logger) {
    std::string reason;
    for (const auto choice : DesktopSession::clipboardChoices(session)) {
        try {
            if (choice == DesktopSession::Clipboard::wayland) {
                WaylandClipboardPasteboard::Options options;
                // A copy in one of Velmora's own windows: Qt holds the clipboard. Asked from any
                // thread, so the answer is kept up to date on the main thread as the clipboard changes.
                auto ownedByQt = std::make_shared<std::atomic<bool>>(false);
                QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, qApp, [ownedByQt](QClipboard::Mode mode) {
                    if (mode == QClipboard::Clipboard) ownedByQt->store(QGuiApplication::clipboard()->ownsClipboard());
                });
                options.applicationOwnsClipboard = [ownedByQt] { return ownedByQt->load(); };
                auto pasteboard = std::make_unique<WaylandClipboardPasteboard>(nullptr, options);
                logger.info("{}", {pub(DesktopSession::clipboardLogLine(choice, pasteboard->protocolName()))});
                return {std::move(pasteboard), std::nullopt};
            }
            auto pasteboard = std::make_unique<X11ClipboardPasteboard>();
            logger.info("{}", {pub(DesktopSession::clipboardLogLine(choice, {}))});
            return {std::move(pasteboard), std::nullopt};
        } catch (const std::exception& error) {
            reason = error.what();
            logger.error("The {} clipboard could not be opened: {}",
                         {pub(choice == DesktopSession::Clipboard::wayland ? "Wayland" : "X11"), pub(reason)});
        }
    }
    if (reason.empty()) reason = DesktopSession::noClipboardReason(session);
    logger.info("{}", {pub(DesktopSession::noClipboardLogLine(reason))});
    return {std::make_unique<UnavailablePasteboard>(reason), reason};
}

// Whether this launch asks for the self test (the argument or VELMORA_SELFTEST=1).
bool selfTestRequested() {
    static const bool requested = SelfTestHarness::isRequested(ProcessInfo::environment(), ProcessInfo::arguments());
    return requested;
}

int refuse(const std::string& message) {
    std::cerr << "velmora: " << message << std::endl;
    // A self test that cannot begin still ends in the log, as a failed run with the reason.
    if (selfTestRequested()) SelfTestAssembly::reportStartRefused(message);
    return 1;
}

// `velmora --self-test` while Velmora runs: the running copy owns the history and the clipboard's
// capture, so it makes the run; this launch prints the run's lines from the log as they come and
// exits with the run's status.
int runSelfTestInTheRunningCopy(const std::filesystem::path& socket, const std::vector<std::string>& arguments) {
    const auto& log = SelfTestAssembly::logPath();
    if (log.empty()) return refuse("there is no home folder for the self test's log");
    const auto offset = SelfTestLogFollower::currentEnd(log);
    if (!InstanceChannel::fits(arguments)) return refuse(InstanceChannel::tooLongText(arguments));
    if (!handOff(socket, arguments)) {
        return refuse("Velmora is already running for this data folder but did not answer, so it could not run the "
                      "self test. Try again in a moment; if it keeps happening, quit the running Velmora and start "
                      "it again.");
    }
    const auto status = SelfTestLogFollower::follow(log, offset, std::chrono::minutes(10), [](const std::string& line) {
        std::cout << line << std::endl;
    });
    if (!status) {
        std::cerr << "velmora: the running Velmora did not finish its self test within 10 minutes; its log is "
                  << log.string() << std::endl;
        return 1;
    }
    return *status;
}

// Automation: `velmora intent <action> [query]` asks the running instance of this
// data folder and prints its answer (already screened and masked there).
int runIntent(const std::vector<std::string>& arguments) {
    const std::vector<std::string> request(arguments.begin() + 2, arguments.end());
    if (request.empty() || request.front() == "--help") {
        std::cout << VelmoraIntents::usage();
        return request.empty() ? 2 : 0;
    }
    std::optional<std::filesystem::path> socket;
    try {
        socket = AutomationSocket::socketPath(AppPaths::root(), Files::usableRuntimeDirectory());
    } catch (const DataFolderError& error) {
        return refuse(error.what());
    }
    if (!socket) return refuse("there is no private runtime folder ($XDG_RUNTIME_DIR) to reach Velmora through");
    const auto reply = AutomationSocket::send(*socket, request, AutomationSocket::replyTimeout + std::chrono::seconds(5));
    if (!reply) return refuse("Velmora is not running, or did not answer.");
    auto& out = reply->succeeded ? std::cout : std::cerr;
    const auto text = VelmoraIntents::printable(reply->text);
    out << text;
    if (!text.empty() && text.back() != '\n') out << '\n';
    return reply->succeeded ? 0 : 1;
}

// `velmora --multipeer-selftest`: two nearby links inside this process find each
// other and pass one blob; no instance lock, no history. The outcome goes to
// standard output and, on a desktop, into an alert; the exit status is 0 only
// when the blob arrived intact.
int runMultipeerSelfTest(int argc, char* argv[]) {
    SystemClock clock;
    ThreadPool executor("velmora.selftest", 2);
    MultipeerLoopbackSelfTest::Environment environment;
    environment.executor = &executor;
    environment.clock = &clock;
    environment.network = [] { return nearbyNetworkForThisRun(); };
    auto run = MultipeerLoopbackSelfTest::run(90.0, std::move(environment));
    const auto outcome = syncWait(std::move(run));
    std::cout << NearbySelfTestReport::outputText(outcome) << std::endl;

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) {
        QApplication application(argc, argv);
        QApplication::setApplicationName("Velmora");
        ModalAlertDialog(NearbySelfTestReport::alert(outcome)).run();
    }
    return outcome.success ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    ProcessHardening::disableCoreDumps();
    std::vector<std::string> arguments(argv, argv + argc);
    const Logger logger("App");
    // Automation: the intent subcommands only talk to the running instance.
    if (arguments.size() >= 2 && arguments[1] == "intent") return runIntent(arguments);
    // The nearby self test runs alone: no instance lock, no data folder.
    if (std::find(arguments.begin(), arguments.end(), "--multipeer-selftest") != arguments.end()) {
        return runMultipeerSelfTest(argc, argv);
    }

    std::filesystem::path dataFolder;
    try {
        dataFolder = AppPaths::preparePrivateFolder(AppPaths::root(), "the data folder");
        AppPaths::preparePrivateFolder(JSONFileDefaultsStore::defaultPath().parent_path(), "the settings folder");
    } catch (const DataFolderError& error) {
        return refuse(error.what());
    }
    // Diagnostics: from here on a fatal signal leaves a crash record in the data folder.
    try {
        CrashHandler::install(dataFolder);
    } catch (const std::exception&) {
        logger.error("The crash handler could not be installed ({}); a crash of this run leaves no report.",
                     {pub(currentExceptionTypeName())});
    }

    // One instance per data folder: a second launch hands its arguments over and yields.
    const auto lock = InstanceLock::acquire(dataFolder);
    if (lock.outcome == InstanceLock::Outcome::failed) {
        return refuse("cannot take the instance lock of the data folder, so another Velmora could be using it: " +
                      lock.error);
    }
    const auto socket = InstanceChannel::socketPath(dataFolder, Files::usableRuntimeDirectory());
    if (lock.outcome == InstanceLock::Outcome::busy) {
        // Giving way to the running copy is the normal course of a second launch, not an error.
        logger.info("Another Velmora already owns this data — yielding");
        if (selfTestRequested() && socket) return runSelfTestInTheRunningCopy(*socket, arguments);
        if (!InstanceChannel::fits(arguments)) {
            // Waiting cannot help a request the running copy will never take.
            logger.error("This launch's arguments are too long for the hand-off; nothing was passed on");
            return refuse(InstanceChannel::tooLongText(arguments));
        }
        if (socket && handOff(*socket, arguments)) return 0;
        logger.error("The running Velmora did not take the hand-off");
        return refuse("Velmora is already running for this data folder but did not answer, so this launch's "
                      "request was not passed on to it. Try again in a moment; if it keeps happening, quit the "
                      "running Velmora and start it again.");
    }

    // What the session offers, read before Qt connects: a launch with no display, or one that
    // does not answer, ends here with the reason instead of Qt's abort.
    const auto environment = ProcessInfo::environment();
    const DesktopSession::Facts session = DesktopSessionProbe::probe(environment);
    if (const auto refusal = DesktopSession::launchRefusal(environment, session)) {
        logger.error("Velmora cannot start: {}", {pub(*refusal)});
        return refuse(*refusal);
    }
    // Qt's platform: in a Wayland session the native one, XWayland when that cannot start; the
    // user's QT_QPA_PLATFORM (or -platform) is kept as it is.
    std::vector<char*> qtArguments(argv, argv + argc);
    std::string platformFlag = "-platform";
    std::string platformRequest;
    const bool platformNamed = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "-platform" || argument == "--platform";
    });
    if (const auto request = DesktopSession::qtPlatformRequest(environment, session); request && !platformNamed) {
        platformRequest = *request;
        qtArguments.insert(qtArguments.begin() + 1, {platformFlag.data(), platformRequest.data()});
    }
    int qtArgumentCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    QApplication application(qtArgumentCount, qtArguments.data());
    QApplication::setApplicationName("Velmora");
    QApplication::setDesktopFileName("velmora");
    QApplication::setQuitOnLastWindowClosed(false);
    // The file dialogs' recent folders stay private.
    new PrivateFileDialogSettings(&application);

    QtMainExecutor main;
    SystemClock clock;
    UserDefaults settings(std::make_unique<JSONFileDefaultsStore>());
    QtImageCodec imageCodec;
    QtThumbnailRenderer thumbnailRenderer;
    QtPasteboardImageEncoder imageEncoder;
    DBusLockBoundarySource lockBoundaries;
    // Sync: wake from sleep and the network's state, for the sync coordinator.
    DBusSystemWakeSource wakeSource;
    QtNetworkReachability reachability;

    // Over XWayland the X server sees only X windows and keys: in a Wayland session (whatever
    // Qt's platform) nothing is read or sent over X11 beyond the clipboard.
    const bool onX11 = DesktopSession::usesX11Input(session.kind) && QGuiApplication::platformName() == QLatin1String("xcb");
    logger.info("Session: {}, Qt platform {}",
                {pub(session.kind == DesktopSession::Kind::wayland ? "Wayland"
                     : session.kind == DesktopSession::Kind::x11   ? "X11"
                                                                   : "none"),
                 pub(QGuiApplication::platformName().toStdString())});
    // Screen observation: the on-screen windows and running programs, read over X11 (none on Wayland).
    const auto screenWindowList = onX11 ? X11WindowList::open() : nullptr;

    // The clipboard: chosen by what the session offers. With none, Velmora starts and says so.
    auto watched = std::make_shared<WatchedClipboard>(openWatchedClipboard(session, logger));
    const std::optional<std::string> clipboardUnavailable = watched->unavailableReason;

    AppDependencies::Platform platform;
    if (screenWindowList) platform.screenWindows = screenWindowList->seams();
    platform.makePasteboard = [watched]() -> std::unique_ptr<Pasteboard> {
        if (watched->pasteboard) return std::move(watched->pasteboard);
        return std::make_unique<UnavailablePasteboard>(watched->unavailableReason.value_or("the clipboard was closed"));
    };
    // The program a copy came from, read from the X11 session's window manager; none on Wayland,
    // where XWayland knows only its own windows, and none when the display went away since the probe.
    if (DesktopSession::readsX11Windows(session.kind) && session.xDisplayReachable) {
        platform.makeActiveApplicationProbe = [logger]() -> std::unique_ptr<ActiveApplicationProbe> {
            try {
                return std::make_unique<X11ActiveApplicationProbe>(DesktopEntryResolver::forThisSession());
            } catch (const std::exception& error) {
                logger.error("The program a copy comes from cannot be read: {}", {pub(error.what())});
                return nullptr;
            }
        };
    }
    platform.imageCodec = &imageCodec;
    platform.thumbnailRenderer = &thumbnailRenderer;
    platform.lockBoundaries = &lockBoundaries;
    platform.wakeSource = &wakeSource;
    platform.reachability = &reachability;
    platform.imageEncoder = &imageEncoder;
    platform.makeQuickLookPreviewer = [](std::function<void()> escape) -> std::unique_ptr<QuickLookPreviewer> {
        auto window = std::make_unique<QuickLookPreviewWindow>();
        window->onEscape = std::move(escape);
        return window;
    };
    platform.revealInFileManager = [](const std::vector<std::string>& paths) { FileManagerRevealer::reveal(paths); };
    platform.imageExportCodec = &imageCodec;
    platform.chooseImageSavePath = [] { return ImageSavePanel::choosePath(); };
    // Authentication: the owner's password prompt.
    platform.passwordPrompt = std::make_shared<QtDeviceOwnerPasswordPrompt>();

    AppDependencies dependencies(AppDependencies::Options{AppDependencies::Environment::production, dataFolder,
                                                          KeychainManager::isTestingMode(), main, clock, settings,
                                                          NotificationCenter::defaultCenter(),
                                                          KeyRotationManager::shared(), KeychainManager::shared(),
                                                          std::move(platform), testEgressPort(arguments),
                                                          testEgressCA(arguments), testAccountKeyring(arguments)});
    // The history starts loading now, while the rest of the launch goes on.
    dependencies.clipboardManager();
    // A change the user makes in a settings row counts as "settings_changed"; the recorder goes
    // with the container.
    SettingsTelemetry::setRecorder([&dependencies](std::string_view event) { dependencies.recordTelemetry(event); });
    struct SettingsTelemetryRemoval {
        ~SettingsTelemetryRemoval() { SettingsTelemetry::setRecorder({}); }
    } settingsTelemetryRemoval;
    // Every link the windows open goes through one opener; "Copy Link" after a failure is the
    // program's own copy, kept out of the history. It goes with the container.
    DesktopLinks::install(
        DesktopLinks::make([&dependencies](const std::string& text) { return dependencies.copyOwnText(text); }));
    struct DesktopLinksRemoval {
        ~DesktopLinksRemoval() { DesktopLinks::install(nullptr); }
    } desktopLinksRemoval;
    // Diagnostics: the hang watchdog watches the main executor once the event loop runs and counts
    // its hangs in the container's metrics sink; declared after the container, so its thread is
    // joined before the sink goes. The sink itself starts, and takes in the previous run's crash
    // record, when the delegate completes its initialisation.
    HangWatchdog hangWatchdog(main, clock, {}, dependencies.metricKitSink().hangWatchdogHandler());
    main.post([&hangWatchdog] { hangWatchdog.start(); });
    // The settings window's panes: made before the host, whose window they live in, so that they
    // outlive it; the shortcuts and the accessibility manager are the delegate's, made below.
    AppDelegate* delegateForSettings = nullptr;
    SettingsViewAssembly::Inputs settingsInputs;
    settingsInputs.dependencies = &dependencies;
    settingsInputs.main = &main;
    settingsInputs.clock = &clock;
    settingsInputs.settings = &settings;
    settingsInputs.dataFolder = dataFolder;
    settingsInputs.shortcuts = [&delegateForSettings]() -> KeyboardShortcuts* {
        return delegateForSettings ? delegateForSettings->keyboardShortcuts() : nullptr;
    };
    // The pane's sheets; announcements go through the host, made just below.
    ShellHost* hostForSheets = nullptr;
    settingsInputs.announce = [&hostForSheets](const std::string& text, int priority) {
        if (hostForSheets) hostForSheets->announce(text, priority);
    };
    SettingsPanes::Sources paneSources = SettingsViewAssembly::paneSources(settingsInputs);
    // The feedback window: one at a time, opened from the tray menu and the About pane. Its
    // messages go to the account service when one is configured, otherwise through the mail app.
    // Its diagnostics, preview and problem reports are built through the one recipe over the crash archive.
    FeedbackWindowController feedbackWindows(
        SettingsViewAssembly::feedbackSources(dependencies, main, settings),
        [&dependencies](std::string_view event) { static_cast<ShellServices&>(dependencies).recordTelemetry(event); });
    SettingsViewAssembly::addAboutPane(paneSources, feedbackWindows, dependencies);
    SettingsPanes settingsPanes(std::move(paneSources));
    QtShellHost host;
    hostForSheets = &host;
    settingsPanes.setAccessibility([&host] { return host.isAccessibilityTrusted(); },
                                   [&delegateForSettings] {
                                       if (delegateForSettings) delegateForSettings->accessibilityManager().requestAccessibilityPermission();
                                   });
    settingsPanes.setAppearanceTarget([&host](AppAppearance appearance) { host.applyAppearance(std::string(rawValue(appearance))); });
    // On X11 the shortcuts are grabbed here; on Wayland the desktop binds them to `velmora --show`.
    const auto hotkeyGrabber = onX11 ? X11HotkeyGrabber::forApplication() : nullptr;
    // Auto-paste: the window to paste into and the keystroke, both over X11 (none on Wayland,
    // where the popup and the settings say that auto-paste is off).
    if (!onX11) {
        host.refuseSyntheticKeystrokes();
        host.setPressMonitor(nullptr);
    }
    const auto pasteKeystrokes = onX11 ? X11PasteKeystrokePoster::open() : nullptr;
    const auto pasteTargets = onX11 ? X11PasteTargetWindows::open(DesktopEntryResolver::forThisSession()) : nullptr;
    AppDelegate* delegateForPopup = nullptr;
    host.setPopupWidgets(PopupViewAssembly::popupWidgets(dependencies, host, main, clock, settings, delegateForPopup,
                                                         clipboardUnavailable, hotkeyGrabber != nullptr));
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
    {
        JoinPinboardWindowHost::Inputs joinWindow;
        joinWindow.main = &main;
        joinWindow.clock = &clock;
        joinWindow.collaborationManager = &dependencies.collaborationManager();
        joinWindow.invitationManager = &dependencies.invitationManager();
        joinWindow.lockBoundaries = &lockBoundaries;
        // After a join the window becomes the browser, over the live manager that let it open.
        joinWindow.makeBrowser = [&main, &clock, &settings, &dependencies](QWidget* parent,
                                                                         const std::string& pinboardID) -> QWidget* {
            CollaborationManager* live = JoinPinboardWindowPolicy::liveManager(dependencies.collaborationManager());
            if (!live) return nullptr;
            ClipboardManager& clipboard = dependencies.clipboardManager();
            CollaborationWindowServices services;
            services.main = &main;
            services.clock = &clock;
            services.defaults = &settings;
            services.invitationManager = &dependencies.invitationManager();
            services.clipboard = std::make_shared<ClipboardManagerPinboardAccess>(clipboard, main);
            services.copy = [&clipboard](const std::string& text, bool forceConceal) {
                clipboard.copyToClipboard(text, forceConceal);
                return true;
            };
            services.viewModelDependencies.accessControlManager = &dependencies.accessControlManager();
            services.containerManager = &dependencies.collaborationManager();
            return CollaborationWindowAssembly::makeBrowser(parent, services, live->shared_from_this(),
                                                            Uuid::parse(pinboardID));
        };
        host.setJoinPinboardWindows(std::make_unique<JoinPinboardWindowHost>(std::move(joinWindow)));
    }
    AppDelegate::Dependencies delegateDependencies{dependencies,
                                                   host,
                                                   main,
                                                   arguments,
                                                   &clock,
                                                   hotkeyGrabber.get(),
                                                   pasteKeystrokes.get(),
                                                   pasteTargets.get(),
                                                   [&dependencies] { return dependencies.makePopupViewModel(); },
                                                   dependencies.sharedSecurityManager(),
                                                   &lockBoundaries,
                                                   &dependencies.popupImageCaches(),
                                                   [&feedbackWindows] {
                                                       feedbackWindows.presentFeedbackWindow(FeedbackPreset::problem);
                                                   },
                                                   CrashReportAlertDialog::runner(),
                                                   UsageConsentAlertDialog::runner()};
    // Usage consent is asked for only when the settings name a usage-data collector (none by default).
    delegateDependencies.hasUsageDataCollector = [&settings] { return telemetryCollectorEndpoint(settings).has_value(); };
    // The first-run window: what its sync step may offer, and the XDG autostart entry its finish step switches.
    // Account sync is offered when an account service is configured: the Account & Sync pane signs in.
    delegateDependencies.onboardingSyncAvailability = [&dependencies, &settings](bool syncAlreadyOnAtOpen) {
        return liveOnboardingSyncAvailability(dependencies.adminPolicyManager().effectivePolicy(),
                                              AccountCapability::isEnabled(settings), syncAlreadyOnAtOpen);
    };
    delegateDependencies.launchAtLogin = &LaunchAtLoginService::shared();
    delegateDependencies.joinPinboardWindows = host.joinPinboardWindows();
    // Its first use removes the debug log older builds left in the home folder.
    FileLogger::shared().log("App delegate created");
    AppDelegate delegate(std::move(delegateDependencies));
    delegateForSettings = &delegate;
    delegateForPopup = &delegate;

    std::unique_ptr<InstanceChannel> channel;
    if (socket) {
        try {
            channel = std::make_unique<InstanceChannel>(*socket, [&main, &delegate](std::vector<std::string> handed) {
                main.post([&delegate, handed = std::move(handed)] { delegate.handleHandOff(handed); });
            });
        } catch (const std::exception& error) {
            logger.error("A second launch cannot hand over its links: {}", {pub(error.what())});
        }
    }
    UnixSignalNotifier signalNotifier({SIGTERM, SIGINT, SIGHUP}, [&delegate](int) { delegate.terminate(); });

    delegate.applicationDidFinishLaunching();
    // No clipboard to watch: said once, in a desktop notification (the popup's banner says it
    // while it is open; the log said "Clipboard: none (…)").
    if (clipboardUnavailable) {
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
    if (const auto automationSocket = AutomationSocket::socketPath(dataFolder, Files::usableRuntimeDirectory())) {
        dependencies.startAutomation(*automationSocket);
    } else {
        logger.error("No private runtime folder: automation requests cannot reach Velmora");
    }
    if (const auto links = linksIn(arguments); !links.empty()) {
        main.post([&delegate, links] { delegate.openURLs(links); });
    }
    main.post([&delegate, arguments] { delegate.runCommandLineRequests(arguments); });
    const int status = QApplication::exec();
    // The event loop can also end without a termination request (the display went away).
    if (!delegate.isTerminating()) delegate.applicationWillTerminate();
    // The popup's widgets read its view model, which goes with the delegate; the settings window's
    // Hotkeys pane reads the delegate's shortcuts, and a change still waiting for its save is written.
    host.destroyPopupPanel();
    host.destroySettingsWindow();
    host.setJoinPinboardWindows(nullptr);
    settingsPanes.saveNow();
    delegateForSettings = nullptr;
    hostForSheets = nullptr;
    channel.reset();
    return status;
}
