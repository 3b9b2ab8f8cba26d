#pragma once

#include "platform/net/LocalSocket.hpp"
#include "platform/runtime/Mutex.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The channel of `velmora intent …`: a Unix stream socket in the user's
// runtime folder (mode 0600) on which the running instance takes one
// action's arguments and answers with its text. A peer of another user is
// refused (SO_PEERCRED), and nothing listens on TCP.
//
// Connections are served one at a time on the socket's own thread, never on
// the main thread: a client must send its request within `requestTimeout`
// (one that connects and says nothing is dropped), and the action's answer is
// awaited at most `replyTimeout`.
//
// Request: "VELMORA-INTENT-1\n" then the arguments, each ended by a NUL byte.
// Answer: "OK\n" or "ERR\n", then the text.
class AutomationSocket {
public:
    struct Reply {
        bool succeeded = false;
        std::string text;
    };
    using Respond = std::function<void(Reply reply)>;
    // Called on the socket's thread; `respond` may be called once, from any thread.
    using Handler = std::function<void(std::vector<std::string> arguments, Respond respond)>;

    static constexpr std::size_t maxRequestBytes = 64 * 1024;
    static constexpr std::size_t maxReplyBytes = 4 * 1024 * 1024;
    static constexpr std::chrono::milliseconds requestTimeout{2000};
    static constexpr std::chrono::milliseconds replyTimeout{120000};

    // "velmora-intent-<digest of the data folder>.sock" in the runtime folder; none without one.
    static std::optional<std::filesystem::path> socketPath(const std::filesystem::path& dataFolder,
                                                           const std::optional<std::filesystem::path>& runtimeFolder);

    // Throws std::runtime_error when the socket cannot be set up.
    AutomationSocket(std::filesystem::path path, Handler handler);
    ~AutomationSocket();
    AutomationSocket(const AutomationSocket&) = delete;
    AutomationSocket& operator=(const AutomationSocket&) = delete;

    const std::filesystem::path& path() const { return listener_.path(); }

    static std::string encodeRequest(const std::vector<std::string>& arguments);
    static std::optional<std::vector<std::string>> decodeRequest(const std::string& message);
    static std::string encodeReply(const Reply& reply);
    static std::optional<Reply> decodeReply(const std::string& message);

    // The client side: sends the arguments and waits for the answer. None when
    // nobody of this user listens there or no answer came in time.
    static std::optional<Reply> send(const std::filesystem::path& path, const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds timeout);

private:
    void serve(int connection);

    Handler handler_;
    // Shared with the answers in flight, which may arrive after the socket is gone.
    struct Shared {
        Mutex mutex;
        std::condition_variable answered;
        bool stopping GUARDED_BY(mutex) = false;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    // Last: its thread stops before the handler and the shared state go.
    LocalSocketListener listener_;
};

} // namespace velmora
