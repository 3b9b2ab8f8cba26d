#include "app/account/DesktopBrowserOpener.hpp"

#include "app/account/AuthCallbackInbox.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velmora {

namespace {

const Logger& browserOpenerLogger() {
    static const Logger logger{"DesktopBrowserOpener"};
    return logger;
}

// Starts the command with its standard streams on /dev/null; -1 when it cannot start.
pid_t spawnBrowserOpener(std::vector<std::string> command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The opener's exit status; -1 when it ended otherwise.
int waitForBrowserOpener(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

SystemProviderAuthenticator::URLOpener DesktopBrowserOpener::make(Executor& main, AuthCallbackInbox& inbox,
                                                                   std::vector<std::string> command) {
    return [&main, &inbox, command = std::move(command)](const std::string& url) {
        if (command.empty()) {
            browserOpenerLogger().error("No program to open a web browser with is set");
            return false;
        }
        if (!url.starts_with("https://")) {
            browserOpenerLogger().error("Refused to open a sign-in page that is not an https address");
            return false;
        }
        std::vector<std::string> full = command;
        full.push_back(url);
        const pid_t pid = spawnBrowserOpener(std::move(full));
        if (pid < 0) {
            browserOpenerLogger().error("{} could not be started", {pub(command.front())});
            return false;
        }
        const auto ticket = inbox.waitingTicket();
        std::thread([&main, &inbox, pid, ticket, program = command.front()] {
            const int exitCode = waitForBrowserOpener(pid);
            if (exitCode == 0) return;
            browserOpenerLogger().error("{} could not open the sign-in page (exit {})", {pub(program), pub(exitCode)});
            if (!ticket) return;
            main.post([&inbox, ticket] {
                inbox.fail(*ticket, OAuthSignInError::provider(OAuthSignInError::couldNotOpenBrowser));
            });
        }).detach();
        return true;
    };
}

} // namespace velmora
