/*
 * Asks the desktop for a mailto handler, starts the composer and reports whether a draft opened.
 * Each launch with a command runs on its own detached thread: query, spawn, then watch. Every path
 * posts `done` to the main executor exactly once. The executor is held by reference and nothing
 * joins the threads, so it must outlive them.
 */
#include "app/diagnostics/DesktopMailDraft.hpp"

#include "platform/foundation/ChildProcess.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velmora {

namespace {

const Logger& mailDraftLogger() {
    static const Logger logger{"ReportAProblem"};
    return logger;
}

pid_t spawnMailTool(std::vector<std::string> command, int output) {
    // Copied before the move below, because the log line still needs the name.
    const std::string program = command.empty() ? std::string() : command.front();
    const pid_t pid = ChildProcess::spawn(std::move(command), output);
    if (pid < 0) mailDraftLogger().notice("{} could not be started.", {pub(program)});
    return pid;
}

int waitForMailToolExit(pid_t pid) { return ChildProcess::waitForExit(pid); }

// True when the query exits with 0 within a few seconds and prints a handler.
bool desktopNamesMailHandler(const std::vector<std::string>& query) {
    int pipeEnds[2];
    // Close-on-exec keeps the pipe out of programs other threads start meanwhile; a stray copy of
    // the write end would hold off end of file.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    // The parent's write end is closed straight after the spawn. Left open, it would keep read
    // from ever seeing end of file, and the loop would run to its deadline.
    const pid_t pid = spawnMailTool(query, pipeEnds[1]);
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return false;
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    char buffer[256];
    bool timedOut = false;
    for (;;) {
        // Each round polls only for the time left, so slow output or signals cannot stretch the
        // limit: after 1200 ms, poll gets 1800. Zero or less must stop here, since poll takes a
        // negative timeout as no limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Output beyond the cap is still read but thrown away, so the tool cannot block on a full
        // pipe. The test precedes the append, so at most 4095 + 256 = 4351 bytes are kept.
        if (output.size() < 4096) output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    // The kill must come before the wait, which would otherwise last as long as the tool runs.
    if (timedOut) ::kill(pid, SIGKILL);
    const int exitCode = waitForMailToolExit(pid);
    // An exit code of 0 with nothing but white space printed still counts as no handler.
    const bool named = !timedOut && exitCode == 0 && output.find_first_not_of(" \t\r\n") != std::string::npos;
    if (!named) mailDraftLogger().notice("The desktop names no mail program for mailto: links.");
    return named;
}

// Waits for the composer; the result goes to `main`.
void watchMailComposer(pid_t pid, Executor& main, std::chrono::milliseconds settle, const std::function<void(bool)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + settle;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the composer runs. Exit is tested before the deadline, so a
        // composer that ended during the last sleep is judged by its real status.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            // WEXITSTATUS has a meaning only after WIFEXITED; a composer ended by a signal counts
            // as not opened and is logged as -1.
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
            // The answer is already posted; this thread stays until the composer ends, so that its
            // process is reaped.
            waitForMailToolExit(pid);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

std::vector<std::string> mailtoHandlerQuery() { return {"xdg-mime", "query", "default", "x-scheme-handler/mailto"}; }

MailDraftLauncher desktopMailDraftLauncher(Executor& main, std::chrono::milliseconds settle,
                                           std::vector<std::string> handlerQuery) {
    return [&main, settle, handlerQuery](std::vector<std::string> command, std::function<void(bool)> done) {
        if (command.empty()) {
            // Posted rather than called directly, so the caller never sees `done` run inside the
            // launch call.
            main.post([done] { done(false); });
            return;
        }
        std::thread([&main, settle, handlerQuery, command = std::move(command), done = std::move(done)]() mutable {
            // An empty query skips the check and goes straight to the composer.
            if (!handlerQuery.empty() && !desktopNamesMailHandler(handlerQuery)) {
                main.post([done] { done(false); });
                return;
            }
            const pid_t pid = spawnMailTool(std::move(command), -1);
            if (pid < 0) {
                main.post([done] { done(false); });
                return;
            }
            watchMailComposer(pid, main, settle, done);
        }).detach();
    };
}

} // namespace velmora
