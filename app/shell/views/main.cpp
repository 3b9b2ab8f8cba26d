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
#include "app/shell/views/StorageSheetOpeners.hpp"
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
#include "app/shell/SelfTestAssembly.hpp"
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
#include "app/shell/AccountSettingsAssembly.hpp"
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

// A hover card's request for a link's page details: fetched (or taken from
// the fetcher's cache) and handed back on the main thread.
Task<void> loadHoverLinkDetails(LinkHoverMetadataFetcher& fetcher, std::string clipID, std::string url,
                                std::function<void(std::optional<LinkFetchedMetadata>)> done) {
    auto fetch = fetcher.fetchAndStore(std::move(clipID), std::move(url));
    auto fetched = co_await std::move(fetch);
    done(std::move(fetched));
}

// The popup's panel and content, built by the shell when it first needs them.
QtShellHost::PopupWidgets popupWidgets(AppDependencies& dependencies, QtShellHost& host, QtMainExecutor& main,
                                       const Clock& clock, UserDefaults& settings, AppDelegate*& delegate,
                                       std::optional<std::string> clipboardUnavailable, bool globalShortcutsTaken) {
    QtShellHost::PopupWidgets widgets;
    widgets.makePanel = [&main, &settings](ClipboardPopupViewModel&, const ShellHost::PopupShowing&) {
        auto panel = std::make_unique<ClipboardPopupPanel>(main);
        if (!panel->enableFrameMemory("VelmoraClipboardPopup", settings)) {
            Logger("App").error("Popup frame autosave name was refused; the popup will not remember its size");
        }
        return std::unique_ptr<QWidget>(std::move(panel));
    };
    widgets.makeContent = [&dependencies, &host, &main, &clock, &settings, &delegate, clipboardUnavailable,
                           globalShortcutsTaken](
                              QWidget& panel, ClipboardPopupViewModel& model, const ShellHost::PopupShowing& showing,
                              std::shared_ptr<PopupHostLifetime> lifetime, double) -> QWidget* {
        PopupRootModel::Dependencies root(model, dependencies.notificationCenter(), clock, main);
        root.userDefaults = &settings;
        root.pasteStack = &dependencies.pasteStackManager();
        root.hostLifetime = std::move(lifetime);
        auto& environment = root.environment;
        environment.setShowing = showing.set;
        environment.isShowingPopup = [&delegate] { return delegate != nullptr && delegate->isShowingPopup(); };
        environment.canSendKeystrokes = [&host] { return host.isAccessibilityTrusted(); };
        environment.globalShortcutsTaken = [globalShortcutsTaken] { return globalShortcutsTaken; };
        environment.encryptionKeyUnavailable = [&dependencies] { return dependencies.isActiveKeyUnavailable(); };
        // For the whole run: the session's clipboard does not come back while Velmora runs.
        environment.clipboardUnwatched = [clipboardUnavailable]() -> std::optional<PopupClipboardUnwatchedNotice> {
            if (!clipboardUnavailable) return std::nullopt;
            return PopupClipboardUnwatchedNotice{DesktopSession::noClipboardTitle(), DesktopSession::noClipboardMessage()};
        };
        environment.captureHealth = [&dependencies] { return dependencies.clipboardCapture().captureHealth(); };
        environment.restartCapture = [&dependencies] { dependencies.restartCapture(); };
        environment.resizePopup = [](bool growing) { ClipboardPopupPanel::resizePopup(growing); };
        environment.isCapturePaused = [&dependencies] { return dependencies.isCapturePaused(); };
        environment.timedPauseResumeDate = [&dependencies]() -> std::optional<PopupRootModel::TimePoint> {
            const auto date = dependencies.timedPauseResumeDate();
            if (!date) return std::nullopt;
            return date->timePoint();
        };
        environment.turnSavingBackOn = [&dependencies] { dependencies.resumeMonitoring(); };
        // Links from the popup (a clip's link, a settings page) open through the one opener.
        environment.openURL = [](const std::string& url) { DesktopLinks::open(url); };
        model.itemActions().openURLInBrowser = [](const std::string& url) { DesktopLinks::open(url); };
        // The paste-stack chip names the shortcut that dispenses the stack.
        // The Space key on the pane's file controls previews or reveals the clip's files.
        environment.detailFileTargets = [&model](const VelmoraItem& item) { return model.detailFileTargets(item); };
        environment.quickLookPresenter = [&model](const std::vector<std::string>& paths) {
            if (model.quickLookPresenter) model.quickLookPresenter(paths);
        };
        environment.finderRevealer = [&model](const std::vector<std::string>& paths) {
            if (model.finderRevealer) model.finderRevealer(paths);
        };
        environment.beginNewSnippetDraft = [&model] { model.beginNewSnippetDraft(); };
        environment.stopAIWritingIfStreaming = [&model] { return model.stopAIWritingIfStreaming(); };
        environment.isAIWritingDraft = [&model] { return model.isAIWritingDraft(); };
        environment.categoryRules = [&dependencies] { return dependencies.categoryRuleMatcher(); };
        // The hover cards beside the popup, in a window of their own that never takes focus.
        auto* hoverPanel = new PopupHoverSidePanel(&panel);
        auto hoverCards = std::make_shared<HoverSidePanelController>(
            main, *hoverPanel,
            [&dependencies, &main](const std::string& clipID, const std::string& url,
                                   std::function<void(std::optional<LinkFetchedMetadata>)> done) {
                auto load = loadHoverLinkDetails(dependencies.linkHoverMetadataFetcher(), clipID, url, std::move(done));
                (void)spawn(main, std::move(load));
            },
            &settings);
        root.hoverSidePanel = hoverCards;
        environment.pasteStackDispenseShortcut = [&delegate] {
            KeyboardShortcuts* shortcuts = delegate != nullptr ? delegate->keyboardShortcuts() : nullptr;
            return shortcuts != nullptr ? shortcuts->displayText(GlobalHotkeys::pasteFromStack) : std::string();
        };
        auto* content = new VelmoraClipboardPopup(model, std::make_unique<PopupRootModel>(std::move(root)), main,
                                                  dependencies.notificationCenter(), settings, &panel);
        static_cast<ClipboardPopupPanel&>(panel).setContentWidget(content);
        content->setMultiClipTip(&dependencies.multiClipPasteTip());
        // A live scroll of the list takes the hover card away.
        QObject::connect(content->itemsList()->verticalScrollBar(), &QScrollBar::valueChanged, content,
                         [cards = std::weak_ptr<HoverSidePanelController>(hoverCards)] {
                             if (const auto held = cards.lock()) held->dismissFromScroll();
                         });
        // The rows' pictures: thumbnails, file icons, hover images and source applications' icons.
        PopupRowImageLoader::Services pictures;
        pictures.clips = model.sharedClipList();
        pictures.fileThumbnails = dependencies.fileThumbnailProvider();
        pictures.storedThumbnails = dependencies.fileThumbnailStore();
        pictures.main = &main;
        pictures.background = &dependencies.backgroundExecutor();
        // Emptied a minute after the popup hides, kept when it shows again sooner.
        pictures.trimmer = &dependencies.popupImageCaches();
        content->itemsList()->setImageLoader(new PopupRowImageLoader(pictures, content));
        // The detail pane's payloads and pictures, loaded off the UI thread.
        DetailPaneServices detail;
        detail.main = &main;
        detail.background = &dependencies.backgroundExecutor();
        detail.clips = model.sharedClipList();
        detail.fileThumbnails = dependencies.fileThumbnailProvider();
        detail.storedThumbnails = dependencies.fileThumbnailStore();
        content->setDetailPaneServices(detail);
        // The detail pane's decoded pictures are purged with the rows' ones.
        dependencies.popupImageCaches().addCache([] { DetailTypedContentView::emptyDetailImageCache(); });
        return content;
    };
    // A click in the file previewer keeps the popup open, like a click inside it.
    widgets.isCompanion = [&dependencies](const QWidget& window) {
        const auto* previewer = dynamic_cast<const QuickLookPreviewer*>(&window);
        return previewer != nullptr && previewer == dependencies.quickLookManager().previewPanel();
    };
    widgets.placed = [](QWidget& panel, ShellHost::Point reference, bool anchored) {
        ClipboardPopupPanel::updateClosedAnchorOriginOnPresentation(&panel, reference, anchored,
                                                                   ClipboardPopupPanel::screensYUp());
    };
    widgets.focusSearchField = [](QWidget& panel, bool focus) {
        auto& popupPanel = static_cast<ClipboardPopupPanel&>(panel);
        if (focus) popupPanel.sendUnclaimedKeyboardHome();
    };
    return widgets;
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
    SettingsPanes::Sources paneSources;
    paneSources.main = &main;
    paneSources.defaults = &settings;
    paneSources.notifications = &NotificationCenter::defaultCenter();
    paneSources.accessControl = &dependencies.accessControlManager();
    paneSources.categoryRules = [&dependencies] { return &dependencies.categoryRuleList(); };
    paneSources.categoryCoordinator = [&dependencies] { return &dependencies.categoryCoordinator(); };
    paneSources.pasteStack = &dependencies.pasteStackManager();
    paneSources.shortcuts = [&delegateForSettings]() -> KeyboardShortcuts* {
        return delegateForSettings ? delegateForSettings->keyboardShortcuts() : nullptr;
    };
    paneSources.storage.clipboardManager = &dependencies.clipboardManager();
    paneSources.storage.storageManager = &dependencies.storageManager();
    paneSources.storage.background = &dependencies.backgroundExecutor();
    paneSources.storage.revealAuthenticator = [&dependencies]() -> std::shared_ptr<RevealAuthenticating> {
        return dependencies.sharedSecurityManager();
    };
    paneSources.storage.dataFolder = dataFolder;
    paneSources.storage.clearCrashReports = [&dependencies] { dependencies.metricKitSink().crashArchive().clear(); };
    // The pane's sheets; announcements go through the host, made just below.
    ShellHost* hostForSheets = nullptr;
    auto storageSheets = StorageSheetOpeners::make(dependencies, [&hostForSheets](const std::string& text, int priority) {
        if (hostForSheets) hostForSheets->announce(text, priority);
    });
    paneSources.storage.openRecentlyDeleted = std::move(storageSheets.openRecentlyDeleted);
    paneSources.storage.openOversizedReview = std::move(storageSheets.openOversizedReview);
    paneSources.storage.openExport = std::move(storageSheets.openExport);
    paneSources.storage.openImport = std::move(storageSheets.openImport);
    paneSources.privacy.exclusions = &dependencies.excludedApplications();
    paneSources.privacy.sensitiveApps = &dependencies.sensitiveAppList();
    paneSources.privacy.securityManager = &dependencies.securityManager();
    paneSources.privacy.adminPolicy = &dependencies.adminPolicyManager();
    // "Share crash reports" is offered only when reports have somewhere to go.
    paneSources.privacy.crashReportDataSourceName = dependencies.crashReportingController().destination();
    paneSources.security.securityManager = &dependencies.securityManager();
    paneSources.security.background = &dependencies.backgroundExecutor();
    paneSources.security.clock = &clock;
    paneSources.security.probeDiskEncryption = [dataFolder] { return DiskEncryptionProbe::detectBlocking(dataFolder); };
    paneSources.security.probeKeyProtection = [] {
        return SecurityManager::currentKeyProtection(KeyRotationManager::shared().isActiveKeyInLoginKeychain());
    };
    paneSources.security.auditLogger = &dependencies.auditLogger();
    paneSources.security.auditExportPolicy = [&dependencies] { return dependencies.adminAuditExportPolicy(); };
    // The Enterprise tab: the policy managers, and its audit exporter (which always asks the owner afresh).
    paneSources.enterprise.adminPolicy = &dependencies.adminPolicyManager();
    paneSources.enterprise.enterprisePolicy = &dependencies.enterprisePolicyManager();
    paneSources.enterprise.managedPolicy = [&dependencies, &clock] {
        return dependencies.enterpriseIntegrationManager().managedAdminPolicy(Date::fromTimePoint(clock.wallNow()));
    };
    paneSources.enterprise.clock = &clock;
    paneSources.enterprise.makeAuditExporter = [&dependencies, &main, &clock, &settings, dataFolder] {
        DashboardAuditExporter::Inputs exporter;
        exporter.auditLogger = dependencies.auditLogger().shared_from_this();
        exporter.policy = [&dependencies] { return dependencies.adminAuditExportPolicy(); };
        exporter.freshOwnerCheck = [security = dependencies.sharedSecurityManager()] {
            return security->authenticateFresh(AuthBoundary::exportAuditLog);
        };
        exporter.exportDirectory = dataFolder / "Exports";
        exporter.main = &main;
        exporter.clock = &clock;
        AuditComplianceReport::Inputs report;
        report.isRevealAuthEnabled = [&settings] { return settings.boolForKey("requireBiometricUnlock"); };
        report.diskEncryption = [&dependencies] { return dependencies.securityManager().diskEncryptionStatus(); };
        report.integrityReports = [&dependencies] { return dependencies.auditLogger().generateFullIntegrityReport(); };
        report.now = [&clock] { return Date::fromTimePoint(clock.wallNow()); };
        report.formatDate = [](Date date) {
            static const DateFormatter formatter(DateFormatter::Style::longStyle, DateFormatter::Style::shortStyle);
            return formatter.format(date);
        };
        exporter.complianceReport = AuditComplianceReport::builder(std::move(report));
        return DashboardAuditExporter::make(std::move(exporter));
    };
    paneSources.enterprise.organizationId = [&dependencies]() -> std::optional<Uuid> {
        const auto organization = dependencies.organizationManager().currentOrganization.get();
        return organization ? std::optional(organization->id) : std::nullopt;
    };
    paneSources.enterprise.revealInFileManager = [](const std::filesystem::path& file) {
        return FileManagerRevealer::reveal({file.string()});
    };
    // The feedback window: one at a time, opened from the tray menu and the About pane. Its
    // messages go to the account service when one is configured, otherwise through the mail app.
    // Its diagnostics, preview and problem reports are built through the one recipe over the crash archive.
    FeedbackWindowController feedbackWindows(
        [&main, &settings, &dependencies] {
            FeedbackWindow::Sources feedback;
            auto& environment = feedback.environment;
            environment.main = &main;
            const auto build = AboutPaneModel::live();
            if (const auto service = AccountServiceConfig::configured(settings)) {
                auto execute = FeedbackClient::egressExecute(dependencies.networkEgress(), dependencies.backgroundExecutor());
                const std::string client = FeedbackClient::defaultClientIdentifier({build.shortVersion, build.buildVersion});
                environment.send = [config = *service, execute, client](FeedbackClient::Topic topic, std::string message,
                                                                        std::string email, Date openedAt,
                                                                        std::optional<std::string> diagnostics,
                                                                        std::vector<FeedbackClient::Attachment> attachments) {
                    // A new client for every send, as the form expects.
                    return FeedbackClient::sendWithNewClient(config, client, execute, topic, std::move(message),
                                                             std::move(email), openedAt, std::move(diagnostics),
                                                             std::move(attachments));
                };
            }
            // The alert goes over the active window: the feedback window when one of its buttons was pressed.
            environment.mail = liveProblemReportEnvironment(dependencies, nullptr);
            feedback.openDiagnosticsPreview = makeDiagnosticsExportOpener(dependencies);
            environment.recordEvent = [&dependencies](std::string_view event) {
                static_cast<ShellServices&>(dependencies).recordTelemetry(event);
            };
            return feedback;
        },
        [&dependencies](std::string_view event) { static_cast<ShellServices&>(dependencies).recordTelemetry(event); });
    paneSources.about.openFeedback = [&feedbackWindows] { feedbackWindows.presentFeedbackWindow(FeedbackPreset::problem); };
    paneSources.about.openAcknowledgements = [](QWidget* parent) { AcknowledgementsSheet::open(parent); };
    paneSources.about.openDiagnostics = makeDiagnosticsExportOpener(dependencies);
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
    host.setPopupWidgets(popupWidgets(dependencies, host, main, clock, settings, delegateForPopup, clipboardUnavailable,
                                        hotkeyGrabber != nullptr));
    // The pairing settings window: the pane's controller through the shell services; the WebDAV
    // sheet's trust store on the standard defaults, its requests through the egress.
    {
        VelmoraSettingsWindow::Sources settingsSources;
        settingsSources.main = &main;
        settingsSources.defaults = &settings;
        ShellServices& settingsServices = dependencies;
        settingsSources.pairingController = [&settingsServices] { return settingsServices.localPairingController(); };
        settingsSources.webDAV.defaults = &settings;
        settingsSources.webDAV.clock = &clock;
        settingsSources.webDAV.sessions = WebDAVSyncTransport::egressSessionFactory(dependencies.networkEgress(),
                                                                                    dependencies.backgroundExecutor());
        // The Account & Sync tab is the account screens' own; every other tab is the settings panes'.
        AccountSettingsAssembly::Inputs account;
        account.dependencies = &dependencies;
        account.main = &main;
        account.settings = &settings;
        account.lockBoundaries = &lockBoundaries;
        account.openURL = &AccountOnboardingView::openInDesktopBrowser;
        account.isWebDAVSheetShowing = [&host] {
            auto* window = host.settingsWindow();
            return window && window->advancedModel().isWebDAVSheetShowing();
        };
        account.closeWebDAVSheet = [&host] {
            if (auto* window = host.settingsWindow()) window->advancedModel().dismissWebDAVSheet();
        };
            settingsSources.makePane = [&settingsPanes, &dependencies, &clock, account](SettingsTab tab) -> SettingsForm* {
            if (tab != SettingsTab::accountSync) return settingsPanes.makePane(tab);
            AccountSyncSettingsPane::Widgets widgets;
            widgets.screenMonitor = &dependencies.screenObservationMonitor();
            widgets.copySecret = [&dependencies](const std::string& text) {
                dependencies.clipboardManager().copyToClipboard(text, true);
                return true;
            };
            widgets.openExternalURL = account.openURL;
            auto issues = AccountSettingsAssembly::issueHooks(account, clock);
            widgets.issueHistory = [history = std::move(issues.history)] {
                const auto found = history();
                return AccountSyncSettingsPane::Widgets::IssueHistory{found.loaded, found.unloaded, found.excluded,
                                                                      found.redactionPolicy};
            };
            widgets.performIssueAction = std::move(issues.perform);
            widgets.watchHistory = std::move(issues.watchHistory);
            return new AccountSyncSettingsPane(AccountSettingsAssembly::paneSources(account), std::move(widgets));
        };
        settingsSources.availability = [&dependencies, &settings] {
            SettingsSearchAvailability availability;
            availability.showsEnterprise = true;
            availability.isAccountEnabled = AccountCapability::isEnabled();
            const auto switches = VelmoraSettingsWindow::switchesOfThisRun();
            availability.isWebDAVEnabled = switches.webDAV;
            availability.isLocalPairingEnabled = switches.localPairing;
            auto& manager = dependencies.clipboardManager();
            const auto review = manager.storageReview.get();
            availability.hasReviewItems =
                review.orphanCount > 0 || !review.oversized.empty() || !manager.setAsideHistoryStatus().isEmpty();
            availability.keepsRemovedClips = manager.keepsRemovalsInRecentlyDeleted();
            // No crash-report destination and no updater in this build.
            availability.isCrashReportingAvailable = false;
            availability.isUpdaterAvailable = false;
            availability.isOnDeviceAIAvailable = LocalModelServer::configuredEndpoint(settings).has_value();
            return availability;
        };
        settingsSources.recordTelemetry = [&dependencies](std::string_view event) {
            static_cast<ShellServices&>(dependencies).recordTelemetry(event);
        };
        host.setSettingsSources(std::move(settingsSources));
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
