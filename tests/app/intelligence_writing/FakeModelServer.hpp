/*
 * Runs an HTTP server on its own thread and answers each chat request from a script the test sets
 * beforehand. The handler records the body and copies the current script, then a content provider
 * sends the pieces, waiting at the chosen one until release() is called. One mutex guards the
 * script, the recorded bodies and the released flag, since test and server threads share them.
 * Call setScript() before the request it is meant for.
 */
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

// A local model server on 127.0.0.1 for the writing and summary tests: it
// answers POST /v1/chat/completions with a scripted status and body (a list of
// pieces sent one by one), records every request body, and can hold back the
// pieces after the first `pauseAfter` until released.
class FakeModelServer {
public:
    struct Script {
        int status = 200;
        std::string contentType = "text/event-stream";
        std::vector<std::string> pieces;
        // Pieces sent before the server waits for release(); -1: never waits.
        int pauseAfter = -1;
    };

    FakeModelServer() {
        server_.Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
            Script script;
            {
                std::lock_guard lock(mutex_);
                bodies_.push_back(request.body);
                script = script_;
            }
            response.status = script.status;
            // The provider runs after this handler has returned, so it holds its own copy of the
            // script.
            response.set_chunked_content_provider(
                script.contentType, [this, script](std::size_t, httplib::DataSink& sink) {
                    for (std::size_t i = 0; i < script.pieces.size(); ++i) {
                        // The index is compared before sending: 2 lets pieces 0 and 1 out and
                        // holds piece 2, while 0 holds back everything.
                        if (static_cast<int>(i) == script.pauseAfter) waitForRelease();
                        // The client may have hung up during the wait; returning false ends the
                        // reply early.
                        if (!sink.is_writable()) return false;
                        if (!sink.write(script.pieces[i].data(), script.pieces[i].size())) return false;
                    }
                    sink.done();
                    return true;
                });
        });
        // Binding before the thread starts makes the port known as soon as the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~FakeModelServer() {
        // A provider still waiting would keep the listening thread from ending, and join() would
        // then hang.
        release();
        server_.stop();
        thread_.join();
    }

    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    void setScript(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }

    void release() {
        {
            std::lock_guard lock(mutex_);
            // Never set back to false, so after one release no later script on this server waits.
            released_ = true;
        }
        releasedChanged_.notify_all();
    }

    std::vector<std::string> receivedBodies() const {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

    int port() const { return port_; }
    std::string url(const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + "/v1/chat/completions";
    }

    // Server-sent events carrying the content pieces, then "[DONE]".
    static std::vector<std::string> events(const std::vector<std::string>& contents) {
        std::vector<std::string> pieces;
        pieces.push_back("data: {\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\"}}]}\n\n");
        for (const std::string& content : contents) {
            // dump() adds the quotes and escapes line breaks, which would otherwise split the data
            // line.
            const std::string escaped = nlohmann::json(content).dump();
            pieces.push_back("data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":" + escaped + "}}]}\n\n");
        }
        pieces.push_back("data: [DONE]\n\n");
        return pieces;
    }

private:
    void waitForRelease() {
        std::unique_lock lock(mutex_);
        releasedChanged_.wait(lock, [this] { return released_; });
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable releasedChanged_;
    bool released_ = false;
    Script script_;
    std::vector<std::string> bodies_;
};

} // namespace velmora::testing

