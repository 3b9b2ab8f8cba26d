#include "app/shell/assembly/views/DesktopLaunch.hpp"

#include "app/automation/AutomationSocket.hpp"
#include "app/automation/VelmoraIntents.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "app/selftest/SelfTestHarness.hpp"
#include "app/selftest/SelfTestLogFollower.hpp"
#include "app/shell/AppPaths.hpp"
#include "app/shell/NearbyNetworkChoice.hpp"
#include "app/shell/SelfTestShellPart.hpp"
#include "app/shell/assembly/SelfTestParts.hpp"
#include "app/shell/launch/InstanceChannel.hpp"
#include "app/shell/launch/NearbySelfTestReport.hpp"
#include "app/shell/views/DesktopSessionProbe.hpp"
#include "app/shell/views/ModalAlertDialog.hpp"
#include "app/sync/peer/MultipeerLoopbackSelfTest.hpp"
#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/qt/PrivateFileDialogSettings.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SystemClock.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace velmora {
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

// Whether this launch asks for the self test (the argument or VELMORA_SELFTEST=1).
bool selfTestRequested() {
    static const bool requested = SelfTestHarness::isRequested(ProcessInfo::environment(), ProcessInfo::arguments());
    return requested;
}

int refuse(const std::string& message) {
    std::cerr << "velmora: " << message << std::endl;
    // A self test that cannot begin still ends in the log, as a failed run with the reason.
    if (selfTestRequested()) SelfTestParts::reportStartRefused(message);
    return 1;
}

// `velmora --self-test` while Velmora runs: the running copy owns the history and the clipboard's
// capture, so it makes the run; this launch prints the run's lines from the log as they come and
// exits with the run's status.
int runSelfTestInTheRunningCopy(const std::filesystem::path& socket, const std::vector<std::string>& arguments) {
    const auto& log = SelfTestShellPart::logPath();
    if (log.empty()) return refuse("there is no home folder for the self test's log");
    const auto offset = SelfTestLogFollower::currentEnd(log);
    if (!InstanceChannel::fits(arguments)) return refuse(InstanceChannel::tooLongText(arguments));
    if (!handOff(socket, arguments)) {
        return refuse("Velmora is already running for this data folder but did not answer, so it could not run the "
                      "self test. Try again in a moment; if it keeps happening, quit the running Velmora and start "
                      "it again.");
    }
    const auto status = SelfTestLogFollower::follow(log, offset, std::chrono::minutes(10),
                                                    [](const std::string& line) { std::cout << line << std::endl; });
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
    const auto reply =
        AutomationSocket::send(*socket, request, AutomationSocket::replyTimeout + std::chrono::seconds(5));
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

// `--testing --testing-egress-port=N`: the loopback port a test run sends its outside requests
// to; none outside a test run or for a port that is not a number from 1 to 65535.
std::optional<std::uint16_t> DesktopLaunch::testEgressPort(const std::vector<std::string>& arguments) {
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
std::filesystem::path DesktopLaunch::testEgressCA(const std::vector<std::string>& arguments) {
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

// `--testing --testing-account-keyring`: the account on the session's keyring, as the history's key
// is (KeychainManager::usesInMemoryKeys); never outside a test run.
bool DesktopLaunch::testAccountKeyring(const std::vector<std::string>& arguments) {
    if (!KeychainManager::isTestingMode()) return false;
    return std::find(arguments.begin(), arguments.end(), "--testing-account-keyring") != arguments.end();
}

std::vector<std::string> DesktopLaunch::linksIn(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].find("://") != std::string::npos) links.push_back(arguments[i]);
    }
    return links;
}

std::optional<int> DesktopLaunch::runAlone(int argc, char* argv[], const std::vector<std::string>& arguments) {
    // Automation: the intent subcommands only talk to the running instance.
    if (arguments.size() >= 2 && arguments[1] == "intent") return runIntent(arguments);
    // The nearby self test runs alone: no instance lock, no data folder.
    if (std::find(arguments.begin(), arguments.end(), "--multipeer-selftest") != arguments.end()) {
        return runMultipeerSelfTest(argc, argv);
    }
    return std::nullopt;
}

std::variant<int, DesktopLaunch::Prepared> DesktopLaunch::prepare(const std::vector<std::string>& arguments) {
    const Logger logger("App");
    Prepared prepared;
    std::filesystem::path& dataFolder = prepared.dataFolder;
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
    prepared.lock = lock;
    if (lock.outcome == InstanceLock::Outcome::failed) {
        return refuse("cannot take the instance lock of the data folder, so another Velmora could be using it: " +
                      lock.error);
    }
    const auto socket = InstanceChannel::socketPath(dataFolder, Files::usableRuntimeDirectory());
    prepared.socket = socket;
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
    prepared.environment = ProcessInfo::environment();
    const auto& environment = prepared.environment;
    prepared.session = DesktopSessionProbe::probe(environment);
    const DesktopSession::Facts& session = prepared.session;
    if (const auto refusal = DesktopSession::launchRefusal(environment, session)) {
        logger.error("Velmora cannot start: {}", {pub(*refusal)});
        return refuse(*refusal);
    }
    return prepared;
}

DesktopLaunch::QtArguments::QtArguments(int argc, char* argv[], const std::vector<std::string>& arguments,
                                        const Prepared& launch) {
    // Qt's platform: in a Wayland session the native one, XWayland when that cannot start; the
    // user's QT_QPA_PLATFORM (or -platform) is kept as it is.
    qtArguments_.assign(argv, argv + argc);
    const bool platformNamed = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "-platform" || argument == "--platform";
    });
    if (const auto request = DesktopSession::qtPlatformRequest(launch.environment, launch.session);
        request && !platformNamed) {
        platformRequest_ = *request;
        qtArguments_.insert(qtArguments_.begin() + 1, {platformFlag_.data(), platformRequest_.data()});
    }
    count_ = static_cast<int>(qtArguments_.size());
    qtArguments_.push_back(nullptr);
}

DesktopLaunch::KeyringWarmUp::KeyringWarmUp()
    : thread_([] {
          // What it finds (or makes, on a first launch) is the key every later caller gets; a keyring
          // that does not answer leaves the key to the recovery at unlock and on "try again", as a
          // failed first load always did. The audit record of a key made here waits for the log.
          try {
              (void)KeyRotationManager::shared().prepareActiveKey();
          } catch (...) {
              Logger("App").error("The master key could not be read while the launch started ({})",
                                  {pub(currentExceptionTypeName())});
          }
          // The audit log's entries come next on the keyring's queue: the audit log the history's
          // parts make reads them as its own queue's first work, and finds them at hand.
          SecurityAuditLogger::readKeyringEntriesAhead(KeychainManager::shared());
      }) {}

DesktopLaunch::KeyringWarmUp::~KeyringWarmUp() {
    if (thread_.joinable()) thread_.join();
}

void DesktopLaunch::nameApplication(QApplication& application) {
    QApplication::setApplicationName("Velmora");
    QApplication::setDesktopFileName("velmora");
    QApplication::setQuitOnLastWindowClosed(false);
    // The file dialogs' recent folders stay private.
    new PrivateFileDialogSettings(&application);
}

} // namespace velmora
