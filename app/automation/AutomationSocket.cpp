#include "app/automation/AutomationSocket.hpp"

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
#include <memory>
#include <stdexcept>

namespace velmora {

namespace {

constexpr std::string_view requestHeader = "VELMORA-INTENT-1\n";
constexpr std::string_view okHeader = "OK\n";
constexpr std::string_view errorHeader = "ERR\n";

bool fitsAutomationAddress(const std::filesystem::path& path) {
    return path.native().size() < sizeof(sockaddr_un{}.sun_path);
}

sockaddr_un automationAddress(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    return address;
}

bool automationPeerIsThisUser(int connection) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::geteuid();
}

bool automationWait(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Reads until the peer closes its side, within the deadline and the bound.
std::optional<std::string> readToEnd(int connection, std::chrono::steady_clock::time_point deadline,
                                     std::size_t bound) {
    std::string message;
    char buffer[4096];
    for (;;) {
        if (!automationWait(connection, POLLIN, deadline)) return std::nullopt;
        const auto got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return message;
        message.append(buffer, static_cast<std::size_t>(got));
        if (message.size() > bound) return std::nullopt;
    }
}

bool writeAllTo(int connection, std::string_view data, std::chrono::steady_clock::time_point deadline) {
    std::size_t written = 0;
    while (written < data.size()) {
        if (!automationWait(connection, POLLOUT, deadline)) return false;
        const auto sent = ::send(connection, data.data() + written, data.size() - written, MSG_NOSIGNAL);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (sent < 0) return false;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

const Logger& automationLogger() {
    static const Logger logger("AutomationSocket");
    return logger;
}

} // namespace

std::optional<std::filesystem::path> AutomationSocket::socketPath(
    const std::filesystem::path& dataFolder, const std::optional<std::filesystem::path>& runtimeFolder) {
    if (!runtimeFolder) return std::nullopt;
    const std::string text = std::filesystem::absolute(dataFolder).lexically_normal().native();
    const auto digest = Sha256::hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto path = *runtimeFolder / ("velmora-intent-" + lowerHex(std::span(digest).first(12)) + ".sock");
    if (!fitsAutomationAddress(path)) return std::nullopt;
    return path;
}

std::string AutomationSocket::encodeRequest(const std::vector<std::string>& arguments) {
    std::string message(requestHeader);
    for (const auto& argument : arguments) {
        message += argument;
        message.push_back('\0');
    }
    return message;
}

std::optional<std::vector<std::string>> AutomationSocket::decodeRequest(const std::string& message) {
    if (message.size() > maxRequestBytes || !message.starts_with(requestHeader)) return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t start = requestHeader.size();
    while (start < message.size()) {
        const auto end = message.find('\0', start);
        if (end == std::string::npos) return std::nullopt;
        arguments.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

std::string AutomationSocket::encodeReply(const Reply& reply) {
    std::string message(reply.succeeded ? okHeader : errorHeader);
    message += reply.text.substr(0, maxReplyBytes - message.size());
    return message;
}

std::optional<AutomationSocket::Reply> AutomationSocket::decodeReply(const std::string& message) {
    if (message.starts_with(okHeader)) return Reply{true, message.substr(okHeader.size())};
    if (message.starts_with(errorHeader)) return Reply{false, message.substr(errorHeader.size())};
    return std::nullopt;
}

std::optional<AutomationSocket::Reply> AutomationSocket::send(const std::filesystem::path& path,
                                                              const std::vector<std::string>& arguments,
                                                              std::chrono::milliseconds timeout) {
    const auto request = encodeRequest(arguments);
    if (request.size() > maxRequestBytes || !fitsAutomationAddress(path)) return std::nullopt;
    const int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connection < 0) return std::nullopt;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(connection), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto address = automationAddress(path);
    if (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) return std::nullopt;
        if (!automationWait(connection, POLLOUT, deadline)) return std::nullopt;
    }
    // The listener must be this user's: never hand a request to a socket another account put there.
    if (!automationPeerIsThisUser(connection)) return std::nullopt;
    if (!writeAllTo(connection, request, deadline)) return std::nullopt;
    ::shutdown(connection, SHUT_WR);
    const auto answer = readToEnd(connection, deadline, maxReplyBytes);
    if (!answer) return std::nullopt;
    return decodeReply(*answer);
}

AutomationSocket::AutomationSocket(std::filesystem::path path, Handler handler)
    : path_(std::move(path)), handler_(std::move(handler)) {
    if (!fitsAutomationAddress(path_)) throw std::runtime_error("the automation socket path is too long");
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
    if (listener_ < 0) fail("cannot create the automation socket");
    // A socket left by an instance that died is replaced; anything else in the way is not.
    struct stat existing {};
    if (::lstat(path_.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || existing.st_uid != ::geteuid()) {
            errno = EEXIST;
            fail("something other than our socket is at " + path_.string());
        }
        ::unlink(path_.c_str());
    }
    const auto address = automationAddress(path_);
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::umask(previous);
    if (bound != 0) fail("cannot bind the automation socket");
    if (::chmod(path_.c_str(), 0600) != 0 || ::listen(listener_, 8) != 0)
        fail("cannot listen on the automation socket");
    thread_ = std::thread([this] { run(); });
}

AutomationSocket::~AutomationSocket() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->answered.notify_all();
    const char wake = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeWrite_, &wake, 1);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
    ::unlink(path_.c_str());
}

void AutomationSocket::run() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            automationLogger().error("Automation socket stopped: {}", {pub(std::strerror(errno))});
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

void AutomationSocket::serve(int connection) {
    if (!automationPeerIsThisUser(connection)) {
        automationLogger().error("Refused an automation request from a process of another user");
        return;
    }
    const auto message = readToEnd(connection, std::chrono::steady_clock::now() + requestTimeout, maxRequestBytes);
    if (!message) {
        automationLogger().error("An automation request did not arrive in time or was too large; dropped");
        return;
    }
    auto arguments = decodeRequest(*message);
    if (!arguments) {
        automationLogger().error("A malformed automation request was dropped");
        writeAllTo(connection, encodeReply({false, "The request was malformed."}),
                   std::chrono::steady_clock::now() + requestTimeout);
        return;
    }
    // The answer comes from the main thread; it is kept in a slot both sides share.
    struct Slot {
        std::optional<Reply> reply;
    };
    auto slot = std::make_shared<Slot>();
    handler_(std::move(*arguments), [shared = shared_, slot](Reply reply) {
        {
            std::lock_guard lock(shared->mutex);
            if (!slot->reply) slot->reply = std::move(reply);
        }
        shared->answered.notify_all();
    });
    Reply reply{false, "Velmora did not answer in time."};
    {
        std::unique_lock lock(shared_->mutex);
        shared_->answered.wait_for(lock, replyTimeout, [&] { return slot->reply.has_value() || shared_->stopping; });
        if (slot->reply) {
            reply = std::move(*slot->reply);
        } else if (shared_->stopping) {
            reply.text = "Velmora is quitting.";
        }
    }
    writeAllTo(connection, encodeReply(reply), std::chrono::steady_clock::now() + requestTimeout);
}

} // namespace velmora
