/*
 * Runs an HTTP server on its own thread and answers GET requests from a table of scripted pages,
 * logging each one it handles. Tests fill the table and read the log from their thread while the
 * server's threads use both, so one mutex guards them. The constructor returns after waiting for
 * the server to run, and the destructor stops it before joining the thread.
 */
#pragma once

#include "tests/support/PollUntil.hpp"

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::testing {

// A web server on 127.0.0.1 standing in for outside hosts: each path answers
// with a scripted status, header fields and body, sent in pieces with an
// optional pause between them (a slow drip). It records every request it gets.
class LoopbackPageServer {
public:
    struct Page {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers{};
        std::vector<std::string> pieces{};
        std::chrono::milliseconds pause{0};
    };
    struct Received {
        std::string path{};
        std::multimap<std::string, std::string> headers{};
    };

    LoopbackPageServer() {
        // One catch-all handler looks the path up on every request, so a page can be set or
        // replaced after the server has started.
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            Page page;
            {
                std::lock_guard lock(mutex_);
                // Logged before the lookup and before any body is sent: unknown paths that get a
                // 404 are counted too, and a test can see a request while its body is still
                // dripping.
                received_.push_back({request.path, {request.headers.begin(), request.headers.end()}});
                const auto found = pages_.find(request.path);
                if (found == pages_.end()) {
                    response.status = 404;
                    return;
                }
                // Copied so that the lock is released before the body goes out; a slow page would
                // otherwise block setPage and received, and a replaced page would change under the
                // reply.
                page = found->second;
            }
            response.status = page.status;
            std::string contentType;
            for (const auto& [name, value] : page.headers) {
                // Held back because the content provider below takes the type as an argument;
                // setting it here as well would send it twice. The match is exact, so scripts have
                // to spell it this way.
                if (name == "Content-Type") {
                    contentType = value;
                } else {
                    response.set_header(name.c_str(), value.c_str());
                }
            }
            if (page.pieces.empty()) {
                if (!contentType.empty()) response.set_header("Content-Type", contentType.c_str());
                return;
            }
            // The provider runs after this handler has returned, so it owns a copy of the page.
            response.set_chunked_content_provider(contentType, [page](std::size_t, httplib::DataSink& sink) {
                for (std::size_t i = 0; i < page.pieces.size(); ++i) {
                    // The page's own slow drip: the pause between pieces is what the page scripts.
                    if (i > 0 && page.pause.count() > 0) std::this_thread::sleep_for(page.pause);
                    // Returning false abandons the reply, which ends the drip early once the
                    // client has gone.
                    if (!sink.is_writable()) return false;
                    if (!sink.write(page.pieces[i].data(), page.pieces[i].size())) return false;
                }
                sink.done();
                return true;
            });
        });
        // The system picks a free port, and binding before the thread starts makes port() valid as
        // soon as construction ends.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The library's stop() does nothing for a server that is not running yet, so destroying
        // the object too early would leave the join waiting for a thread that keeps listening.
        pollUntil([this] { return server_.is_running(); }, std::chrono::seconds(10), std::chrono::milliseconds(1));
    }

    ~LoopbackPageServer() {
        server_.stop();
        thread_.join();
    }

    LoopbackPageServer(const LoopbackPageServer&) = delete;
    LoopbackPageServer& operator=(const LoopbackPageServer&) = delete;

    void setPage(const std::string& path, Page page) {
        std::lock_guard lock(mutex_);
        pages_[path] = std::move(page);
    }

    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

    std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Page> pages_;
    std::vector<Received> received_;
};

} // namespace velmora::testing
