/*
 * Runs a child program with one end of a socket pair as its standard input and output, feeds it
 * bytes and collects what it writes back. The calls go start, one exchange, then finish; both
 * exchange overloads only hand the shared pump loop a different rule for when to stop. Between
 * calls the object holds the parent's socket and the child's pid, each -1 when there is none. A
 * failed exchange leaves both in place, so finish or the destructor still has to close and reap.
 */
#include "platform/foundation/HelperProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

extern char** environ;

namespace velmora {

namespace {

// How often a running exchange asks whether it is abandoned.
constexpr int abandonPollMilliseconds = 50;
// The longest one wait for the helper lasts before the deadline is looked at again.
constexpr std::int64_t deadlinePollMilliseconds = 1'000;
// How often a helper is looked for having ended while its reaping waits for a deadline.
constexpr useconds_t reapPollMicroseconds = 2'000;

bool exitedCleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

} // namespace

HelperProcess::~HelperProcess() { finish(true); }

bool HelperProcess::start(const std::filesystem::path& program) {
    int ends[2];
    // Close-on-exec keeps both original descriptors out of the helper; the copies dup2 makes on 0
    // and 1 lose that flag and survive the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    ours_ = ends[0];
    const int theirs = ends[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = program.string();
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int spawned = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(theirs);
    if (spawned != 0) {
        pid_ = -1;
        closeOurs();
        return false;
    }
    ::fcntl(ours_, F_SETFL, ::fcntl(ours_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool HelperProcess::exchange(const Bytes& input, std::string& answer, std::size_t answerBound,
                             const std::function<bool()>& abandoned) {
    return pump(input, answer, answerBound, [&]() -> std::optional<int> {
        if (abandoned && abandoned()) return std::nullopt;
        return abandonPollMilliseconds;
    });
}

bool HelperProcess::exchange(const Bytes& input, std::string& answer, std::size_t answerBound,
                             Clock::time_point deadline) {
    return pump(input, answer, answerBound, [&]() -> std::optional<int> {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        // With 2500 ms left the polls last at most 1000, 1000 and then about 500 ms; less than one
        // whole millisecond left counts as none.
        return static_cast<int>(std::min<std::int64_t>(left.count(), deadlinePollMilliseconds));
    });
}

bool HelperProcess::pump(const Bytes& input, std::string& answer, std::size_t answerBound,
                         const std::function<std::optional<int>()>& wait) {
    if (ours_ < 0) return false;
    std::size_t written = 0;
    bool inputClosed = false;
    char buffer[65536];
    for (;;) {
        const std::optional<int> timeout = wait();
        if (!timeout) return false;
        // Half-closing gives the helper its end of input while the answer can still arrive. Empty
        // input gets here on the first pass.
        if (!inputClosed && written == input.size()) {
            ::shutdown(ours_, SHUT_WR);
            inputClosed = true;
        }
        // POLLOUT is dropped once writing is closed, or poll would keep returning at once and the
        // loop would spin.
        pollfd entry{ours_, static_cast<short>(POLLIN | (inputClosed ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&entry, 1, *timeout);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        if (!inputClosed && (entry.revents & POLLOUT) != 0) {
            // The socket is non-blocking, so this may take only part of the input; MSG_NOSIGNAL
            // turns a vanished reader into an error instead of SIGPIPE.
            const auto sent = ::send(ours_, input.data() + written, input.size() - written, MSG_NOSIGNAL);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (sent > 0) written += static_cast<std::size_t>(sent);
        }
        // Reading goes on while input is still being sent: a helper that answers early could
        // otherwise fill its buffer and stall both sides.
        if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const auto got = ::recv(ours_, buffer, sizeof(buffer), 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got < 0) return false;
            if (got == 0) return true;
            answer.append(buffer, static_cast<std::size_t>(got));
            // Checked after appending, so a refused answer can exceed the bound by up to one
            // buffer.
            if (answer.size() > answerBound) return false;
        }
    }
}

bool HelperProcess::finish(bool stop) {
    // Closed before waiting, so a helper blocked on the socket is woken rather than waited for
    // forever.
    closeOurs();
    if (pid_ <= 0) return false;
    if (stop) ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            // Not ours to wait for (any more): never signal that id again.
            pid_ = -1;
            return false;
        }
    }
    pid_ = -1;
    return exitedCleanly(status);
}

bool HelperProcess::finish(bool stop, Clock::time_point deadline) {
    closeOurs();
    if (pid_ <= 0) return false;
    if (!stop) {
        for (;;) {
            int status = 0;
            const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                return exitedCleanly(status);
            }
            if (ended < 0 && errno != EINTR) {
                pid_ = -1;
                return false;
            }
            // Tested after waitpid, so a helper that has already ended still counts when the
            // deadline is past.
            if (Clock::now() >= deadline) break;
            ::usleep(reapPollMicroseconds);
        }
    }
    killAndReap();
    return false;
}

void HelperProcess::closeOurs() {
    if (ours_ >= 0) ::close(ours_);
    ours_ = -1;
}

void HelperProcess::killAndReap() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

} // namespace velmora
