#include "app/shell/InstanceChannel.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"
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

constexpr std::string_view header = "VELMORA-HANDOFF-1\n";
constexpr std::string_view confirmation = "OK";
// How long the running instance waits for one sender to finish writing.
constexpr int receiveTimeoutMilliseconds = 2000;

bool fitsSocketAddress(const std::filesystem::path& path) {
    return path.native().size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

bool peerIsThisUser(int connection) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::geteuid();
}

// Waits for `events` on `descriptor` until `deadline`; false on time-out or error.
bool waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return (entry.revents & (events | POLLHUP)) != 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

const Logger& channelLogger() {
    static const Logger logger("InstanceChannel");
    return logger;
}

} // namespace

std::optional<std::filesystem::path> InstanceChannel::socketPath(
    const std::filesystem::path& dataFolder, const std::optional<std::filesystem::path>& runtimeFolder) {
    auto inFolder = std::filesystem::absolute(dataFolder) / socketFileName;
    if (fitsSocketAddress(inFolder)) return inFolder;
    if (!runtimeFolder) return std::nullopt;
    const std::string text = std::filesystem::absolute(dataFolder).native();
    const auto digest = Sha256::hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto inRuntime = *runtimeFolder / ("velmora-" + lowerHex(std::span(digest).first(12)) + ".sock");
    if (fitsSocketAddress(inRuntime)) return inRuntime;
    return std::nullopt;
}

std::string InstanceChannel::encode(const std::vector<std::string>& arguments) {
    std::string message(header);
    for (const auto& argument : arguments) {
        message += argument;
        message.push_back('\0');
    }
    return message;
}

std::optional<std::vector<std::string>> InstanceChannel::decode(const std::string& message) {
    if (message.size() > maxMessageBytes || message.compare(0, header.size(), header) != 0) return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t start = header.size();
    while (start < message.size()) {
        const auto end = message.find('\0', start);
        if (end == std::string::npos) return std::nullopt; // an unterminated last argument
        arguments.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

bool InstanceChannel::send(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout) {
    const auto message = encode(arguments);
    if (message.size() > maxMessageBytes || !fitsSocketAddress(path)) return false;
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connection < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto close = [&](bool result) {
        ::close(connection);
        return result;
    };
    const auto address = addressOf(path);
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return close(false);
        if (!waitFor(connection, POLLOUT, deadline)) return close(false);
    }
    // The listener must be this user's too: never hand arguments (links may
    // carry secrets) to a socket another account put in our place.
    if (!peerIsThisUser(connection)) return close(false);
    std::size_t written = 0;
    while (written < message.size()) {
        if (!waitFor(connection, POLLOUT, deadline)) return close(false);
        const auto sent = ::send(connection, message.data() + written, message.size() - written, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return close(false);
        }
        written += static_cast<std::size_t>(sent);
    }
    ::shutdown(connection, SHUT_WR);
    std::string answer;
    char buffer[16];
    while (answer.size() < confirmation.size()) {
        if (!waitFor(connection, POLLIN, deadline)) return close(false);
        const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return close(answer.compare(0, confirmation.size(), confirmation) == 0);
}

InstanceChannel::InstanceChannel(std::filesystem::path path, std::function<void(std::vector<std::string>)> onMessage)
    : path_(std::move(path)), onMessage_(std::move(onMessage)) {
    if (!fitsSocketAddress(path_)) throw std::runtime_error("the instance socket path is too long");
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot create a wake pipe");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    const auto fail = [&](const std::string& what) {
        const std::string reason = what + ": " + std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        throw std::runtime_error(reason);
    };
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) fail("cannot create the instance socket");
    // A socket left behind by an instance that died is replaced; anything else in the way is not.
    struct stat existing {};
    if (::lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            errno = EEXIST;
            fail("something other than a socket is at " + path_.string());
        }
        ::unlink(path_.c_str());
    }
    const auto address = addressOf(path_);
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::umask(previous);
    if (bound != 0) fail("cannot bind the instance socket");
    if (::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_, 8) != 0) fail("cannot listen on the instance socket");
    thread_ = std::thread([this] { run(); });
}

InstanceChannel::~InstanceChannel() {
    const char wake = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeWrite_, &wake, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    ::unlink(path_.c_str());
}

void InstanceChannel::run() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            channelLogger().error("Instance socket stopped: {}", {pub(std::strerror(errno))});
            return;
        }
        if (entries[1].revents != 0) return;
        if ((entries[0].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) continue;
        serve(connection);
        ::close(connection);
    }
}

void InstanceChannel::serve(int connection) {
    if (!peerIsThisUser(connection)) {
        channelLogger().error("Refused a hand-off from a process of another user");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(receiveTimeoutMilliseconds);
    std::string message;
    char buffer[4096];
    for (;;) {
        if (!waitFor(connection, POLLIN, deadline)) {
            channelLogger().error("A hand-off did not arrive in time; ignored");
            return;
        }
        const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got < 0) return;
        if (got == 0) break;
        message.append(buffer, static_cast<std::size_t>(got));
        if (message.size() > maxMessageBytes) {
            channelLogger().error("A hand-off was larger than {} bytes; ignored", {pub(maxMessageBytes)});
            return;
        }
    }
    auto arguments = decode(message);
    if (!arguments) {
        channelLogger().error("A malformed hand-off was ignored");
        return;
    }
    ::send(connection, confirmation.data(), confirmation.size(), MSG_NOSIGNAL);
    onMessage_(std::move(*arguments));
}

} // namespace velmora
