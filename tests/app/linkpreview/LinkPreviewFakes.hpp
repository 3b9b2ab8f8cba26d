#pragma once

#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::testing {

// A transport that answers from a script keyed by URL and records every request
// it is handed. An unscripted URL fails like a broken connection.
class ScriptedTransport {
public:
    void answer(const std::string& url, long status, std::vector<HTTPHeaderField> headers, std::string body = {}) {
        HTTPExchange exchange;
        exchange.response.statusCode = status;
        exchange.response.headers = std::move(headers);
        exchange.body.assign(body.begin(), body.end());
        std::lock_guard lock(mutex_);
        answers_[url] = std::move(exchange);
    }
    void html(const std::string& url, const std::string& body) {
        answer(url, 200, {{"Content-Type", "text/html; charset=utf-8"}}, body);
    }
    void redirect(const std::string& url, const std::string& location, long status = 302) {
        answer(url, status, {{"Location", location}});
    }

    LinkPreviewTransport function() {
        return [this](HTTPRequest request) { return send(std::move(request)); };
    }

    std::vector<HTTPRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::vector<std::string> sentURLs() const {
        std::vector<std::string> urls;
        for (const auto& request : sent()) urls.push_back(request.url);
        return urls;
    }

    // Runs before each answer (on the sending thread).
    std::function<void()> beforeAnswer;

private:
    Task<HTTPExchange> send(HTTPRequest request) {
        HTTPExchange exchange;
        bool found = false;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
            const auto it = answers_.find(request.url);
            if (it != answers_.end()) {
                exchange = it->second;
                found = true;
            }
        }
        if (beforeAnswer) beforeAnswer();
        if (!found) throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
        co_return exchange;
    }

    mutable std::mutex mutex_;
    std::map<std::string, HTTPExchange> answers_;
    std::vector<HTTPRequest> sent_;
};

// Every host resolves to one public address, except the hosts given.
inline LinkDNSResolver publicResolver(std::map<std::string, std::vector<ResolvedIPAddress>> overrides = {}) {
    return [overrides](const std::string& host) {
        const auto it = overrides.find(host);
        if (it != overrides.end()) return it->second;
        return std::vector<ResolvedIPAddress>{ResolvedIPAddress::ipv4(0x5DB8D822)}; // 93.184.216.34
    };
}

} // namespace velmora::testing
