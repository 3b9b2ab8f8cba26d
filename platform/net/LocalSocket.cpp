/*
 * Carries messages between two processes of one user over a Unix stream socket. A client connects
 * with connectToOwnListener, and bytes move with writeAll and readToEnd, which go through waitFor
 * because the sockets are non-blocking. encodeArguments and decodeArguments turn a list of strings
 * into such a message and back. LocalSocketListener owns the socket file, a thread and a wake
 * pipe: its constructor sets the socket up before it starts run(), which serves connections one
 * after another until the destructor writes to the pipe.
 */
#include "platform/net/LocalSocket.hpp"

#include "platform/foundation/Logger.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmora {

namespace {

sockaddr_un localAddressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy takes the path's closing NUL too, hence the + 1; callers check fitsAddress first,
    // since the copy goes by the path's own length.
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

const Logger& localSocketLogger() {
    static const Logger logger("LocalSocket");
    return logger;
}

} // namespace

bool LocalSocket::fitsAddress(const std::filesystem::path& path) {
    // Strictly less, so the closing NUL still fits: where sun_path holds 108 bytes, as on Linux,
    // the longest path is 107.
    return path.native().size() < sizeof(sockaddr_un{}.sun_path);
}

bool LocalSocket::peerIsThisUser(int connection) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::geteuid();
}

bool LocalSocket::waitFor(int descriptor, short events, Deadline deadline) {
    for (;;) {
        // The time left is worked out again on every pass, so a poll cut short by a signal (EINTR)
        // does not restart the full wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        // A hang-up or error counts as ready: the recv or send that follows then reports what
        // happened.
        if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

std::optional<std::string> LocalSocket::readToEnd(int connection, Deadline deadline, std::size_t bound) {
    std::string message;
    char buffer[4096];
    for (;;) {
        if (!waitFor(connection, POLLIN, deadline)) return std::nullopt;
        const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return message;
        message.append(buffer, static_cast<std::size_t>(got));
        // Checked after the append, so a message of exactly `bound` bytes passes and the string
        // outgrows it by at most one buffer, 4096 bytes.
        if (message.size() > bound) return std::nullopt;
    }
}

bool LocalSocket::writeAll(int connection, std::string_view data, Deadline deadline) {
    std::size_t written = 0;
    while (written < data.size()) {
        if (!waitFor(connection, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. After a short send, say 4 of 10 bytes, the next pass starts at 4 with 6 left.
        const auto sent = ::send(connection, data.data() + written, data.size() - written, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (sent < 0) return false;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

int LocalSocket::connectToOwnListener(const std::filesystem::path& path, Deadline deadline) {
    if (!fitsAddress(path)) return -1;
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connection < 0) return -1;
    const auto address = localAddressOf(path);
    bool connected = ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) connected = waitFor(connection, POLLOUT, deadline);
    // The listener must be this user's: never hand anything to a socket another account put in our place.
    if (!connected || !peerIsThisUser(connection)) {
        ::close(connection);
        return -1;
    }
    return connection;
}

// The arguments "a" and "" become the header, "a", NUL, NUL. An argument must not hold a NUL
// itself, as decodeArguments would split it there.
std::string LocalSocket::encodeArguments(std::string_view header, const std::vector<std::string>& arguments) {
    std::string message(header);
    for (const auto& argument : arguments) {
        message += argument;
        message.push_back('\0');
    }
    return message;
}

std::optional<std::vector<std::string>> LocalSocket::decodeArguments(std::string_view header,
                                                                     const std::string& message, std::size_t bound) {
    if (message.size() > bound || !message.starts_with(header)) return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t start = header.size();
    while (start < message.size()) {
        // An empty argument survives, as two NULs in a row give an empty string; a message of just
        // the header gives an empty list.
        const auto end = message.find('\0', start);
        if (end == std::string::npos) return std::nullopt; // an unterminated last argument
        arguments.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

LocalSocketListener::LocalSocketListener(std::filesystem::path path, std::string what,
                                         std::function<void(int connection)> serve)
    : path_(std::move(path)), what_(std::move(what)), serve_(std::move(serve)) {
    if (!LocalSocket::fitsAddress(path_)) throw std::runtime_error("the " + what_ + " path is too long");
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a wake pipe");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    const auto fail = [&](const std::string& reason) {
        // errno is read first, since the closes below may overwrite it. The destructor does not
        // run for a constructor that throws, so the descriptors are closed here.
        const std::string message = reason + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        throw std::runtime_error(message);
    };
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) fail("cannot create the " + what_);
    // A socket left by an instance that died is replaced; anything else in the way is not.
    struct stat existing {};
    if (::lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
            // Set by hand because lstat succeeded and left no error for fail to report.
            errno = EEXIST;
            fail("something other than our socket is at " + path_.string());
        }
        ::unlink(path_.c_str());
    }
    const auto address = localAddressOf(path_);
    // 0777 without 0177 leaves 0600, so the file is created closed to other accounts, ahead of the
    // chmod. The mask belongs to the whole process and is put back right after bind.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::umask(previous);
    if (bound != 0) fail("cannot bind the " + what_);
    if (::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_, 8) != 0) fail("cannot listen on the " + what_);
    thread_ = std::thread([this] { run(); });
}

LocalSocketListener::~LocalSocketListener() {
    const char wake = 1;
    // The byte wakes the poll in run(), which has no time-out of its own. The join comes before
    // the closes because the thread still uses the descriptors.
    [[maybe_unused]] const auto ignored = ::write(wakeWrite_, &wake, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    ::unlink(path_.c_str());
}

void LocalSocketListener::run() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            localSocketLogger().error("The {} stopped: {}", {pub(what_), pub(std::strerror(errno))});
            return;
        }
        if (entries[1].revents != 0) return;
        if ((entries[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) continue;
        if (LocalSocket::peerIsThisUser(connection)) {
            serve_(connection);
        } else {
            localSocketLogger().error("The {} refused a process of another user", {pub(what_)});
        }
        ::close(connection);
    }
}

} // namespace velmora
