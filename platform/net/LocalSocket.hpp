#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora {

// Unix stream sockets between processes of this user: a listener that serves
// one connection at a time on its own thread, and the client's side. Every
// read and write waits at most until its deadline; a peer of another user is
// refused both ways (SO_PEERCRED). Nothing here listens on the network.
namespace LocalSocket {

using Deadline = std::chrono::steady_clock::time_point;

bool fitsAddress(const std::filesystem::path& path);
bool peerIsThisUser(int connection);
// Waits for `events` on `descriptor`; false on time-out or error.
bool waitFor(int descriptor, short events, Deadline deadline);
// Reads until the peer closes its side; none on time-out, error or more than `bound` bytes.
std::optional<std::string> readToEnd(int connection, Deadline deadline, std::size_t bound);
bool writeAll(int connection, std::string_view data, Deadline deadline);
// Connects to the listener at `path` when it belongs to this user; -1 otherwise or on time-out.
int connectToOwnListener(const std::filesystem::path& path, Deadline deadline);

// A message of arguments: the header, then each argument ended by a NUL byte.
std::string encodeArguments(std::string_view header, const std::vector<std::string>& arguments);
// None when the header differs, the message exceeds `bound` or the last argument is unterminated.
std::optional<std::vector<std::string>> decodeArguments(std::string_view header, const std::string& message,
                                                        std::size_t bound);

} // namespace LocalSocket

// Listens at `path` (mode 0600; a stale socket of this user there is replaced,
// anything else is not) and hands each connection of this user to `serve` on
// the listener's thread, closing it afterwards. Throws std::runtime_error,
// naming `what`, when the socket cannot be set up.
class LocalSocketListener {
public:
    LocalSocketListener(std::filesystem::path path, std::string what, std::function<void(int connection)> serve);
    ~LocalSocketListener();
    LocalSocketListener(const LocalSocketListener&) = delete;
    LocalSocketListener& operator=(const LocalSocketListener&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    void run();

    std::filesystem::path path_;
    std::string what_;
    std::function<void(int)> serve_;
    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
};

} // namespace velmora
