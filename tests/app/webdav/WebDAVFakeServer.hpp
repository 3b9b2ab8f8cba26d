/*
 * Runs a small scripted HTTP server on its own thread for the tests that need real sockets. The
 * constructor opens the listener before it starts the thread, so the port is known and connections
 * are queued as soon as the object exists. The thread hands each connection to answer(), which
 * gathers bytes through readMore(), parses and records the request, asks the handler for a reply
 * and sends it. The list of requests is shared with the test under a mutex, and an atomic flag
 * lets the destructor end the waiting loops.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

// A plain-http server on 127.0.0.1 that speaks just enough HTTP/1.1 for the
// WebDAV methods (cpp-httplib refuses PROPFIND and MKCOL): one connection at a
// time, the request read whole, the scripted reply sent after an optional
// delay, the connection closed. It records every request.
class WebDAVFakeServer {
public:
    struct Request {
        // Method and path are taken from the request line as sent, so percent escapes in the path
        // are still there.
        std::string method{};
        std::string path{};
        // Names in lower case.
        std::map<std::string, std::string> headers{};
        std::string body{};
    };
    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers{};
        std::string body{};
        std::chrono::milliseconds delay{0};
    };
    using Handler = std::function<Reply(const Request&)>;

    // The port in the address stays zero, which makes the kernel pick a free one, so tests running
    // side by side do not collide. getsockname() then tells which port it was.
    explicit WebDAVFakeServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started in the body, not in the initialiser list, because mutex_ and received_ are
        // declared after thread_ and must exist before serve() can use them.
        thread_ = std::thread([this] { serve(); });
    }

    // The order matters: raise the flag, wait for the thread, and only then close the listener,
    // which the thread polls until it ends.
    ~WebDAVFakeServer() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }

    WebDAVFakeServer(const WebDAVFakeServer&) = delete;
    WebDAVFakeServer& operator=(const WebDAVFakeServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Returns a copy taken under the lock. A request is recorded before its reply is sent, so a
    // client that has its reply will find its request here.
    std::vector<Request> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    static const char* reason(int status) {
        switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 207:
            return "Multi-Status";
        case 404:
            return "Not Found";
        default:
            return "Status";
        }
    }

    void serve() {
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            // A bounded wait instead of a blocking accept, so the flag is looked at again after at
            // most 50 ms and the destructor's join can finish.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            answer(connection);
            ::close(connection);
        }
    }

    // Appends the next bytes, up to 4096, and returns true only if there were some. It gives up
    // after 100 silent polls of 50 ms, about 5 seconds, and also when the peer closes, on an error
    // or on shutdown.
    bool readMore(int connection, std::string& buffer) {
        char chunk[4096];
        for (int waited = 0; waited < 100 && !stopping_; ++waited) {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        return false;
    }

    void answer(int connection) {
        std::string buffer;
        std::size_t headEnd = std::string::npos;
        // The whole buffer is searched again after each read, since the blank line may be split
        // between two reads.
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore(connection, buffer)) return;
        }
        Request request;
        std::size_t lineEnd = buffer.find("\r\n");
        const std::string requestLine = buffer.substr(0, lineEnd);
        const auto firstSpace = requestLine.find(' ');
        const auto secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path starts at 4 and is 6 - 3 -
        // 1 = 2 characters long.
        request.path = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        std::size_t position = lineEnd + 2;
        // headEnd is where the last header line ends, so after that line position is headEnd + 2
        // and the loop stops.
        while (position < headEnd) {
            lineEnd = buffer.find("\r\n", position);
            const std::string line = buffer.substr(position, lineEnd - position);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                // Header names are case-insensitive in HTTP; one spelling lets tests look them up
                // directly. The cast keeps negative char values away from tolower.
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                request.headers[name] = value;
            }
            position = lineEnd + 2;
        }
        std::size_t bodyLength = 0;
        if (const auto found = request.headers.find("content-length"); found != request.headers.end()) {
            bodyLength = std::stoul(found->second);
        }
        // The read that completed the head may have brought part of the body along, so the rest of
        // the buffer is kept, past the four characters of the blank line.
        request.body = buffer.substr(headEnd + 4);
        while (request.body.size() < bodyLength) {
            std::string more;
            // A body that never completes leaves the request unrecorded and unanswered.
            if (!readMore(connection, more)) return;
            request.body += more;
        }
        {
            // The lock ends before the handler runs, so a handler may call received() without
            // deadlock. The handler runs on the server's thread, not the test's.
            std::lock_guard lock(mutex_);
            received_.push_back(request);
        }
        const Reply reply = handler_(request);
        const auto until = std::chrono::steady_clock::now() + reply.delay;
        // The delay is slept in 10 ms slices so that shutdown cuts it short.
        while (std::chrono::steady_clock::now() < until && !stopping_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        // Length and connection headers are added here, so a script should leave them out or they
        // are sent twice.
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        std::size_t sent = 0;
        while (sent < out.size()) {
            // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that has already hung up, such as one that timed out, into an error return instead
            // of a SIGPIPE that would end the test process.
            const ssize_t wrote = ::send(connection, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (wrote <= 0) return;
            sent += static_cast<std::size_t>(wrote);
        }
    }

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> received_;
};

} // namespace velmora::testing
