#include "app/account/EmergencyKitHelperReader.hpp"

#include "app/account/EmergencyKitPagesWire.hpp"
#include "platform/foundation/Logger.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

extern char** environ;

namespace velmora {

namespace {

const Logger& helperReaderLogger() {
    static const Logger logger("EmergencyKitHelperReader");
    return logger;
}

// PDF readers look for the header within the first 1024 bytes.
bool startsAsPDF(const Bytes& data) {
    const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), 1024));
    return head.find("%PDF-") != std::string_view::npos;
}

// One helper process: its standard input and output are one end of a socket pair, so a helper
// that dies never raises SIGPIPE here.
class KitReadingChild {
public:
    KitReadingChild() = default;
    KitReadingChild(const KitReadingChild&) = delete;
    KitReadingChild& operator=(const KitReadingChild&) = delete;
    ~KitReadingChild() { finish(true); }

    bool start(const std::filesystem::path& helper) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        ours_ = ends[0];
        const int theirs = ends[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, theirs, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string program = helper.string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(theirs);
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        ::fcntl(ours_, F_SETFL, ::fcntl(ours_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Writes the file, then reads the answer to its end; false on an I/O error, when the time
    // runs out or when the answer grows past its bound.
    bool exchange(const Bytes& input, std::string& answer, std::chrono::steady_clock::time_point deadline) {
        std::size_t written = 0;
        bool inputClosed = false;
        char buffer[65536];
        for (;;) {
            if (!inputClosed && written == input.size()) {
                ::shutdown(ours_, SHUT_WR);
                inputClosed = true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd entry{ours_, static_cast<short>(POLLIN | (inputClosed ? 0 : POLLOUT)), 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1'000)));
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            if (!inputClosed && (entry.revents & POLLOUT) != 0) {
                const auto sent = ::send(ours_, input.data() + written, input.size() - written, MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
                if (sent > 0) written += static_cast<std::size_t>(sent);
            }
            if ((entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const auto got = ::recv(ours_, buffer, sizeof(buffer), 0);
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (got < 0) return false;
                if (got == 0) return true;
                answer.append(buffer, static_cast<std::size_t>(got));
                if (answer.size() > EmergencyKitPagesWire::maxAnswerBytes) return false;
            }
        }
    }

    // Reaps the helper, killing it first when `stop` or when it has not ended by `deadline`;
    // whether it ended cleanly of itself.
    bool finish(bool stop, std::chrono::steady_clock::time_point deadline = {}) {
        if (ours_ >= 0) ::close(ours_);
        ours_ = -1;
        if (pid_ <= 0) return false;
        int status = 0;
        if (!stop) {
            for (;;) {
                const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
                if (ended == pid_) {
                    pid_ = -1;
                    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
                }
                if (ended < 0 && errno != EINTR) {
                    pid_ = -1;
                    return false;
                }
                if (std::chrono::steady_clock::now() >= deadline) break;
                ::usleep(2'000);
            }
        }
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return false;
    }

private:
    int ours_ = -1;
    pid_t pid_ = -1;
};

} // namespace

EmergencyKitHelperReader::EmergencyKitHelperReader(std::filesystem::path helper, std::chrono::milliseconds timeLimit)
    : helper_(std::move(helper)), timeLimit_(timeLimit) {}

std::filesystem::path EmergencyKitHelperReader::helperBesideExecutable() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path() / helperName;
}

std::shared_ptr<const EmergencyKitPDFReader> EmergencyKitHelperReader::makeForThisProgram() {
    return std::make_shared<const EmergencyKitHelperReader>(helperBesideExecutable());
}

std::optional<std::vector<EmergencyKitPDFReader::Page>> EmergencyKitHelperReader::pages(const Bytes& data) const {
    if (data.empty() || data.size() > EmergencyKitPagesWire::maxInputBytes || !startsAsPDF(data)) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit_;
    KitReadingChild child;
    if (helper_.empty() || !child.start(helper_)) {
        helperReaderLogger().error("The Emergency Kit reading helper could not be started");
        return std::nullopt;
    }
    std::string answer;
    const bool exchanged = child.exchange(data, answer, deadline);
    const bool cleanExit = child.finish(!exchanged, deadline);
    if (!exchanged || !cleanExit) {
        helperReaderLogger().notice("A kit file could not be read within the helper's limits");
        return std::nullopt;
    }
    std::optional<EmergencyKitPagesWire::Answer> decoded = EmergencyKitPagesWire::decode(answer);
    if (!decoded) {
        helperReaderLogger().notice("The Emergency Kit reading helper gave an answer that could not be read");
        return std::nullopt;
    }
    return std::move(decoded->pages);
}

} // namespace velmora
