/*
 * Stands in for the network below the sync transport, with a function supplying the replies. The
 * script, the recorded requests and the session count live in one shared state, which the factory,
 * its sessions and running exchanges hold together, so a test can read the record while the
 * transport keeps its own copies.
 */
#pragma once

#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::testing {

// A session that answers from a script instead of the network, recording
// every request the transport makes.
class WebDAVScriptedSession {
public:
    using Script = std::function<HTTPExchange(HTTPRequest&)>;

    explicit WebDAVScriptedSession(Script script) : state_(std::make_shared<State>()) {
        state_->script = std::move(script);
    }

    WebDAVSyncTransport::SessionFactory factory() {
        return [state = state_]() -> WebDAVSyncTransport::Session {
            // Counts calls of the factory, not requests: one session may carry many.
            ++state->sessionsMade;
            return [state](HTTPRequest request) { return exchange(state, std::move(request)); };
        };
    }

    std::vector<HTTPRequest> requests() const {
        std::lock_guard lock(state_->lock);
        return state_->requests;
    }
    int sessionsMade() const { return state_->sessionsMade; }

    // Static, so a script can build its answer without a session object.
    static HTTPExchange reply(long status, std::string body = {}) {
        HTTPExchange exchange;
        exchange.response.statusCode = status;
        exchange.body.assign(body.begin(), body.end());
        return exchange;
    }

private:
    struct State {
        std::mutex lock;
        Script script;
        std::vector<HTTPRequest> requests;
        int sessionsMade = 0;
    };

    // A static coroutine taking its arguments by value: they are kept in the coroutine's frame, so
    // it does not depend on the lambda that started it.
    static Task<HTTPExchange> exchange(std::shared_ptr<State> state, HTTPRequest request) {
        {
            std::lock_guard lock(state->lock);
            // Recorded before the script runs, because the script gets the request by reference
            // and may change it. The lock is released first, so a script may call requests().
            state->requests.push_back(request);
        }
        co_return state->script(request);
    }

    std::shared_ptr<State> state_;
};

// The header of that name in a request, or "" when it has none.
inline std::string headerOf(const HTTPRequest& request, const std::string& name) {
    // The name must match exactly, case included, and the first match wins.
    for (const auto& field : request.headers) {
        if (field.name == name) return field.value;
    }
    return {};
}

} // namespace velmora::testing
