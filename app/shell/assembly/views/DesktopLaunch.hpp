#pragma once

#include "app/shell/DesktopSession.hpp"
#include "app/shell/launch/InstanceLock.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class QApplication;

namespace velmora {

// The steps of a launch before and around the toolkit's start: the command-line modes that run
// alone, the data folder and the instance lock, the session probe and Qt's platform.
struct DesktopLaunch {
    // What a launch that goes on to the desktop found; kept until the program ends.
    struct Prepared {
        std::filesystem::path dataFolder;
        InstanceLock::Result lock;
        std::optional<std::filesystem::path> socket;
        DesktopSession::Environment environment;
        DesktopSession::Facts session;
    };

    // `velmora intent …` and `velmora --multipeer-selftest` run alone: their exit status; none
    // for a launch of the desktop program.
    static std::optional<int> runAlone(int argc, char* argv[], const std::vector<std::string>& arguments);

    // The private data and settings folders, the crash handler, the instance lock (a second launch
    // hands its arguments over and yields) and the session probe: the exit status of a launch that
    // ends here (said on standard error), else what the launch goes on with.
    static std::variant<int, Prepared> prepare(const std::vector<std::string>& arguments);

    // Qt's arguments: the program's own, with the platform this session calls for unless the
    // user named one. Kept alive as long as the application that reads them.
    class QtArguments {
    public:
        QtArguments(int argc, char* argv[], const std::vector<std::string>& arguments, const Prepared& launch);
        QtArguments(const QtArguments&) = delete;
        QtArguments& operator=(const QtArguments&) = delete;
        int& count() { return count_; }
        char** values() { return qtArguments_.data(); }

    private:
        std::string platformFlag_ = "-platform";
        std::string platformRequest_;
        std::vector<char*> qtArguments_;
        int count_ = 0;
    };

    // Reads the master key, then the audit log's signing key and chain tip, from the keyring on a
    // thread of its own while Qt starts, once the launch holds the data folder: the keyring's
    // session is open and the keys at hand by the time the audit log and the history ask for
    // them. Waits for the thread when it goes.
    class KeyringWarmUp {
    public:
        KeyringWarmUp();
        ~KeyringWarmUp();
        KeyringWarmUp(const KeyringWarmUp&) = delete;
        KeyringWarmUp& operator=(const KeyringWarmUp&) = delete;

    private:
        std::thread thread_;
    };

    // The application's name, its desktop entry, that it stays when its last window closes, and
    // the file dialogs' private settings.
    static void nameApplication(QApplication& application);

    // `--testing --testing-egress-port=N`: the loopback port a test run sends its outside requests
    // to; none outside a test run or for a port that is not a number from 1 to 65535.
    static std::optional<std::uint16_t> testEgressPort(const std::vector<std::string>& arguments);
    // `--testing-egress-ca=FILE` beside the port: the CA the test route alone trusts.
    static std::filesystem::path testEgressCA(const std::vector<std::string>& arguments);
    // `--testing --testing-account-keyring`: the account on the session's keyring.
    static bool testAccountKeyring(const std::vector<std::string>& arguments);
    // The links among the arguments (anything with "://").
    static std::vector<std::string> linksIn(const std::vector<std::string>& arguments);
};

} // namespace velmora
