/*
 * Runs an HTTP server on a thread of its own and records what is posted to it. The handler appends
 * on the server's side while a test reads copies, so both take the same mutex. Construction
 * returns once the server is running, with its port already known.
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

// A loopback server that keeps every request POSTed to `path` and answers 200: by default an
// OTLP/HTTP logs collector ("/v1/logs"), or a crash relay's envelope endpoint.
class LoopbackLogsCollector {
public:
    struct Received {
        std::string contentType;
        bool hasContentEncoding = false;
        std::string body;
    };

    explicit LoopbackLogsCollector(const std::string& path = "/v1/logs") {
        server_.Post(path, [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Stored before the response goes out, so a client that has its 200 will find its
            // request in received().
            received_.push_back({request.get_header_value("Content-Type"), request.has_header("Content-Encoding"),
                                 request.body});
            response.status = 200;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackLogsCollector() {
        // Makes listen_after_bind() return; without it the join below would wait forever.
        server_.stop();
        thread_.join();
    }
    LoopbackLogsCollector(const LoopbackLogsCollector&) = delete;
    LoopbackLogsCollector& operator=(const LoopbackLogsCollector&) = delete;

    std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<std::string> bodies() {
        std::vector<std::string> bodies;
        // received() hands back a copy, so moving the bodies out leaves the stored requests whole.
        for (auto& one : received()) bodies.push_back(std::move(one.body));
        return bodies;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

} // namespace velmora::testing
