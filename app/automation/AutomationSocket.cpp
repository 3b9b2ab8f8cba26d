/*
 * Carries one automation request from a client to the running instance, and one reply back, over a
 * local stream socket. On the client side, send encodes the arguments and reads the reply. On the
 * other side, the listener calls serve, which decodes the request, hands it to the handler and
 * blocks until a reply fills its slot, the time runs out or the destructor sets stopping. One
 * mutex in Shared guards both the slot and that flag.
 */
#include "app/automation/AutomationSocket.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Logger.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace velmora {

namespace {

constexpr std::string_view requestHeader = "VELMORA-INTENT-1\n";
constexpr std::string_view okHeader = "OK\n";
constexpr std::string_view errorHeader = "ERR\n";

const Logger& automationLogger() {
    static const Logger logger("AutomationSocket");
    return logger;
}

} // namespace

std::optional<std::filesystem::path> AutomationSocket::socketPath(
    const std::filesystem::path& dataFolder, const std::optional<std::filesystem::path>& runtimeFolder) {
    if (!runtimeFolder) return std::nullopt;
    // Spellings of one folder must meet at one socket: "/srv/x/../data" and "/srv/data" give the
    // same text and so the same digest. Symbolic links are not resolved.
    const std::string text = std::filesystem::absolute(dataFolder).lexically_normal().native();
    const auto digest = Sha256::hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Twelve digest bytes become 24 hex digits, so the file name has 15 + 24 + 5 = 44 characters
    // however long the data folder's path is.
    auto path = *runtimeFolder / ("velmora-intent-" + lowerHex(std::span(digest).first(12)) + ".sock");
    if (!LocalSocket::fitsAddress(path)) return std::nullopt;
    return path;
}

std::string AutomationSocket::encodeRequest(const std::vector<std::string>& arguments) {
    return LocalSocket::encodeArguments(requestHeader, arguments);
}

std::optional<std::vector<std::string>> AutomationSocket::decodeRequest(const std::string& message) {
    return LocalSocket::decodeArguments(requestHeader, message, maxRequestBytes);
}

std::string AutomationSocket::encodeReply(const Reply& reply) {
    std::string message(reply.succeeded ? okHeader : errorHeader);
    // The header counts towards the limit, because send reads with the same maxReplyBytes: after
    // "OK\n" at most 4194304 - 3 = 4194301 bytes of text remain, and the rest is cut off.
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
    if (request.size() > maxRequestBytes) return std::nullopt;
    // One deadline covers connecting, writing and reading together, so the whole call keeps to the
    // caller's timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int connection = LocalSocket::connectToOwnListener(path, deadline);
    if (connection < 0) return std::nullopt;
    std::optional<std::string> answer;
    // Closing the write side marks the end of the request. Without it the server's readToEnd would
    // go on waiting for more until requestTimeout and drop the request.
    if (LocalSocket::writeAll(connection, request, deadline)) {
        ::shutdown(connection, SHUT_WR);
        answer = LocalSocket::readToEnd(connection, deadline, maxReplyBytes);
    }
    ::close(connection);
    if (!answer) return std::nullopt;
    return decodeReply(*answer);
}

AutomationSocket::AutomationSocket(std::filesystem::path path, Handler handler)
    : handler_(std::move(handler)),
      listener_(std::move(path), "automation socket", [this](int connection) { serve(connection); }) {}

// Runs before listener_ is destroyed, so a serve still waiting for its answer wakes now instead of
// holding up the listener's thread for up to replyTimeout. The flag is set under the mutex so that
// the waiter cannot miss the change between its check and its sleep.
AutomationSocket::~AutomationSocket() {
    {
        MutexLock lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->answered.notify_all();
}

void AutomationSocket::serve(int connection) {
    const auto message =
        LocalSocket::readToEnd(connection, std::chrono::steady_clock::now() + requestTimeout, maxRequestBytes);
    if (!message) {
        automationLogger().error("An automation request did not arrive in time or was too large; dropped");
        return;
    }
    auto arguments = decodeRequest(*message);
    if (!arguments) {
        automationLogger().error("A malformed automation request was dropped");
        LocalSocket::writeAll(connection, encodeReply({false, "The request was malformed."}),
                   std::chrono::steady_clock::now() + requestTimeout);
        return;
    }
    // The answer comes from the main thread; it is kept in a slot both sides share.
    struct Slot {
        std::optional<Reply> reply;
    };
    // Shared ownership, because the handler may answer after serve has given up and returned; a
    // late reply then lands in a slot nobody reads.
    auto slot = std::make_shared<Slot>();
    handler_(std::move(*arguments), [shared = shared_, slot](Reply reply) {
        {
            MutexLock lock(shared->mutex);
            if (!slot->reply) slot->reply = std::move(reply);
        }
        shared->answered.notify_all();
    });
    Reply reply{false, "Velmora did not answer in time."};
    {
        MutexUniqueLock lock(shared_->mutex);
        // The predicate also covers an answer given before the wait began, for instance by a
        // handler that responds at once; the mutex is not held while handler_ runs.
        lock.waitFor(shared_->answered, replyTimeout, [&] {
            shared_->mutex.assertHeld();
            return slot->reply.has_value() || shared_->stopping;
        });
        // The reply is looked at first, so an answer that arrived just as the application began to
        // quit is still delivered.
        if (slot->reply) {
            reply = std::move(*slot->reply);
        } else if (shared_->stopping) {
            reply.text = "Velmora is quitting.";
        }
    }
    LocalSocket::writeAll(connection, encodeReply(reply), std::chrono::steady_clock::now() + requestTimeout);
}

} // namespace velmora
