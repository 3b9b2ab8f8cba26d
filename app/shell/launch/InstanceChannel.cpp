/*
 * Passes a second launch's arguments to the running instance over a local socket and waits for a
 * short confirmation. Both sides derive the socket's path with socketPath(), so they must be given
 * the same folders. send() encodes, connects, writes and reads the answer; serve() does the
 * reverse on the listener's connections and then calls the handler. Any failure on the way gives
 * the sender false.
 */
#include "app/shell/launch/InstanceChannel.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Logger.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace velmora {

namespace {

constexpr std::string_view header = "VELMORA-HANDOFF-1\n";
constexpr std::string_view confirmation = "OK";
// How long the running instance waits for one sender to finish writing.
constexpr std::chrono::milliseconds receiveTimeout{2000};

const Logger& channelLogger() {
    static const Logger logger("InstanceChannel");
    return logger;
}

} // namespace

std::optional<std::filesystem::path> InstanceChannel::socketPath(
    const std::filesystem::path& dataFolder, const std::optional<std::filesystem::path>& runtimeFolder) {
    auto inFolder = std::filesystem::absolute(dataFolder) / socketFileName;
    if (LocalSocket::fitsAddress(inFolder)) return inFolder;
    if (!runtimeFolder) return std::nullopt;
    const std::string text = std::filesystem::absolute(dataFolder).native();
    // The whole path is hashed, so different data folders get different names. Twelve digest bytes
    // make 24 hex digits, which keeps the file name at 37 characters however long the folder's
    // path is.
    const auto digest = Sha256::hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto inRuntime = *runtimeFolder / ("velmora-" + lowerHex(std::span(digest).first(12)) + ".sock");
    if (LocalSocket::fitsAddress(inRuntime)) return inRuntime;
    return std::nullopt;
}

std::string InstanceChannel::encode(const std::vector<std::string>& arguments) {
    return LocalSocket::encodeArguments(header, arguments);
}

std::optional<std::vector<std::string>> InstanceChannel::decode(const std::string& message) {
    return LocalSocket::decodeArguments(header, message, maxMessageBytes);
}

bool InstanceChannel::fits(const std::vector<std::string>& arguments) {
    return encode(arguments).size() <= maxMessageBytes;
}

std::string InstanceChannel::tooLongText(const std::vector<std::string>& arguments) {
    // Rounds up, so a message just over the limit never reads as equal to it: 65537 bytes give 65
    // KB against the 64 KB allowed.
    const auto kilobytes = [](std::size_t bytes) { return std::to_string((bytes + 1023) / 1024) + " KB"; };
    return "The link is too long to pass to the running Velmora (" + kilobytes(encode(arguments).size()) +
           "; at most " + kilobytes(maxMessageBytes) + " can be passed on), so nothing was opened.";
}

bool InstanceChannel::send(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout) {
    const auto message = encode(arguments);
    if (message.size() > maxMessageBytes) return false;
    // One deadline covers connecting, writing and reading, so the three together stay within
    // `timeout`.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int connection = LocalSocket::connectToOwnListener(path, deadline);
    if (connection < 0) return false;
    bool confirmed = false;
    // Shutting down the writing side marks the end of the message for the receiver, which reads to
    // the end before it answers. The connection stays open for reading that answer.
    if (LocalSocket::writeAll(connection, message, deadline)) {
        ::shutdown(connection, SHUT_WR);
        const auto answer = LocalSocket::readToEnd(connection, deadline, 16);
        confirmed = answer && answer->starts_with(confirmation);
    }
    ::close(connection);
    return confirmed;
}

InstanceChannel::InstanceChannel(std::filesystem::path path, std::function<void(std::vector<std::string>)> onMessage)
    : onMessage_(std::move(onMessage)),
      listener_(std::move(path), "instance socket", [this](int connection) { serve(connection); }) {}

void InstanceChannel::serve(int connection) {
    const auto message = LocalSocket::readToEnd(connection, std::chrono::steady_clock::now() + receiveTimeout,
                                                maxMessageBytes);
    // Nothing is sent back here or for a malformed message, so the sender sees no "OK" and reports
    // failure.
    if (!message) {
        channelLogger().error("A hand-off did not arrive in time or was larger than {} bytes; ignored",
                              {pub(maxMessageBytes)});
        return;
    }
    auto arguments = decode(*message);
    if (!arguments) {
        channelLogger().error("A malformed hand-off was ignored");
        return;
    }
    ::send(connection, confirmation.data(), confirmation.size(), MSG_NOSIGNAL);
    // Runs after the confirmation is sent, so a slow handler does not use up the sender's timeout.
    // "OK" thus means taken, not carried out.
    onMessage_(std::move(*arguments));
}

} // namespace velmora
