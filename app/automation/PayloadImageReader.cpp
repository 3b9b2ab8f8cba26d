#include "app/automation/PayloadImageReader.hpp"

#include "app/automation/PDFScreeningWire.hpp"
#include "app/model/preview/ImageCodec.hpp"
#include "platform/foundation/Logger.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace velmora {

namespace {

const Logger& payloadReaderLogger() {
    static const Logger logger("PayloadImageReader");
    return logger;
}

// How often a running helper's read is checked for abandonment.
constexpr int abandonPollMilliseconds = 50;

// The helper as one child process: its standard input and output are one end
// of a socket pair (so a helper that dies never raises SIGPIPE here).
class ScreeningChild {
public:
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

    // Writes the document, then reads the answer to its end; false when
    // abandoned, on an I/O error or when the answer grows past its bound.
    bool exchange(const Bytes& input, std::string& answer, const std::function<bool()>& abandoned) {
        std::size_t written = 0;
        bool inputClosed = false;
        const std::size_t answerBound =
            1 + 4 + PayloadImageReader::maxPagesToRecognise * (4 + PDFScreeningWire::maxPageBytes);
        char buffer[65536];
        for (;;) {
            if (abandoned && abandoned()) return false;
            if (!inputClosed && written == input.size()) {
                ::shutdown(ours_, SHUT_WR);
                inputClosed = true;
            }
            pollfd entry{ours_, static_cast<short>(POLLIN | (inputClosed ? 0 : POLLOUT)), 0};
            const int ready = ::poll(&entry, 1, abandonPollMilliseconds);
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
                if (answer.size() > answerBound) return false;
            }
        }
    }

    // Stops the helper (if it still runs) and tells whether it ended cleanly.
    bool finish(bool stop) {
        if (ours_ >= 0) ::close(ours_);
        ours_ = -1;
        if (pid_ <= 0) return false;
        if (stop) ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0) {
            if (errno != EINTR) return false;
        }
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ~ScreeningChild() { finish(true); }

private:
    int ours_ = -1;
    pid_t pid_ = -1;
};

} // namespace

PayloadImageReader::PDFReading PayloadImageReader::readPDF(const std::filesystem::path& helper, const Bytes& pdf,
                                                           const std::function<bool()>& abandoned) {
    if (abandoned && abandoned()) return PDFReading::unreadable();
    if (pdf.size() > PDFScreeningWire::maxInputBytes) return PDFReading::unreadable();
    ScreeningChild child;
    if (!child.start(helper)) {
        payloadReaderLogger().error("The PDF screening helper could not be started");
        return PDFReading::unreadable();
    }
    std::string answer;
    const bool exchanged = child.exchange(pdf, answer, abandoned);
    const bool cleanExit = child.finish(!exchanged);
    if (!exchanged || !cleanExit) {
        if (!(abandoned && abandoned()))
            payloadReaderLogger().notice("A PDF could not be screened within the helper's limits");
        return PDFReading::unreadable();
    }
    auto reading = PDFScreeningWire::decode(answer);
    if (!reading) return PDFReading::unreadable();
    return std::move(*reading);
}

std::optional<std::pair<int, int>> PayloadImageReader::pixelSize(const ImageCodec* codec, const Bytes& image) {
    if (codec == nullptr) return std::nullopt;
    const auto size = codec->pixelSize(image);
    if (!size) return std::nullopt;
    return std::pair{size->width, size->height};
}

} // namespace velmora
