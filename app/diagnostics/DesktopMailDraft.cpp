#include "app/diagnostics/DesktopMailDraft.hpp"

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

const Logger& mailDraftLogger() {
    static const Logger logger{"ReportAProblem"};
    return logger;
}

// Waits for the composer on its own thread; the result goes to `main`.
void watchMailComposer(pid_t pid, Executor& main, std::chrono::milliseconds settle,
                       std::function<void(bool)> done) {
    std::thread([pid, &main, settle, done = std::move(done)]() mutable {
        const auto deadline = std::chrono::steady_clock::now() + settle;
        int status = 0;
        for (;;) {
            const pid_t ended = ::waitpid(pid, &status, WNOHANG);
            if (ended == pid) {
                const bool opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!opened) {
                    mailDraftLogger().notice("The desktop's mail composer did not take the draft (exit {}).",
                                             {pub(WIFEXITED(status) ? WEXITSTATUS(status) : -1)});
                }
                main.post([done, opened] { done(opened); });
                return;
            }
            if (ended < 0 && errno != EINTR) {
                main.post([done] { done(false); });
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                // Still running: a composer in the foreground has the draft.
                main.post([done] { done(true); });
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }).detach();
}

} // namespace

MailDraftLauncher desktopMailDraftLauncher(Executor& main, std::chrono::milliseconds settle) {
    return [&main, settle](std::vector<std::string> command, std::function<void(bool)> done) {
        if (command.empty()) {
            main.post([done] { done(false); });
            return;
        }
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (auto& argument : command) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            mailDraftLogger().notice("The desktop's mail composer could not be started ({}).", {pub(argv[0])});
            main.post([done] { done(false); });
            return;
        }
        watchMailComposer(pid, main, settle, std::move(done));
    };
}

} // namespace velmora
