#pragma once

#include "platform/net/LocalSocket.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The hand-off from a second launch to the instance that owns the data
// folder: a Unix stream socket (mode 0600) that accepts connections only from
// processes of the same user. A message is the second launch's arguments;
// the running instance answers "OK" once it has taken them.
//
// Wire form: "VELMORA-HANDOFF-1\n" then the arguments, each ended by a NUL
// byte; at most maxMessageBytes in all. The sender closes its side after writing.
class InstanceChannel {
public:
    static constexpr std::size_t maxMessageBytes = 64 * 1024;
    static constexpr const char* socketFileName = "instance.sock";

    // The socket of a data folder: "<dataFolder>/instance.sock" when that path
    // fits a socket address, else a name derived from the folder in the user's
    // runtime folder; nullopt when neither is possible.
    static std::optional<std::filesystem::path> socketPath(const std::filesystem::path& dataFolder,
                                                           const std::optional<std::filesystem::path>& runtimeFolder);

    // Delivers `arguments` to the instance listening at `path`; true once it
    // has confirmed. False when nobody listens, the peer is not of this user,
    // or no answer comes within `timeout`.
    static bool send(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    // Listens at `path` (a stale socket file there is replaced; the caller holds
    // the instance lock, so no live instance owns it). Each accepted message is
    // passed to `onMessage` on the channel's own thread. Throws std::runtime_error
    // when the socket cannot be set up.
    InstanceChannel(std::filesystem::path path, std::function<void(std::vector<std::string>)> onMessage);
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    const std::filesystem::path& path() const { return listener_.path(); }

    // Whether `arguments` fit one hand-off; send() refuses the ones that do not at once.
    static bool fits(const std::vector<std::string>& arguments);
    // What a second launch says when its arguments do not fit: that they are too long (a wait
    // would not help), with their size and the limit.
    static std::string tooLongText(const std::vector<std::string>& arguments);

    // Encodes and decodes the wire form (exposed for tests); decode gives
    // nullopt for anything malformed.
    static std::string encode(const std::vector<std::string>& arguments);
    static std::optional<std::vector<std::string>> decode(const std::string& message);

private:
    void serve(int connection);

    std::function<void(std::vector<std::string>)> onMessage_;
    // Last: its thread stops before the handler goes.
    LocalSocketListener listener_;
};

} // namespace velmora
