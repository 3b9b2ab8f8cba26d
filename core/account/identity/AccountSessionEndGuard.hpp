#pragma once

#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// Which answers of the account API mean that the service ended the session.
struct AccountSessionEndSignal {
    // The "error" member by which the account functions announce an ended session.
    static constexpr const char* errorValue = "session ended";
    // The "message" member by which the row API (paths under "/rest/v1/") announces it.
    static constexpr const char* restMessage = "JWT session ended";

    // A 401 whose body (1 to 4096 bytes) is a JSON object with "error" "session ended", or, on a
    // path under "/rest/v1/", "message" "JWT session ended". Exact comparisons.
    static bool isSignal(int status, std::span<const std::uint8_t> body, std::string_view path);
};

// Sits between the account clients and their execute functions: every answer of the account
// API that says the service ended the session hands the request's bearer token to the sink (the
// session manager), and when the sink answers that this ended the local session, the caller
// gets AccountAuthError::sessionRevoked instead of the answer. Everything else passes through.
class AccountSessionEndGuard : public std::enable_shared_from_this<AccountSessionEndGuard> {
public:
    // Whether the call with this access token ended the session.
    using Sink = std::function<Task<bool>(std::string accessToken)>;

    // The guard of the account API at `apiURL` (its origin: scheme, host, port).
    explicit AccountSessionEndGuard(const std::string& apiURL);

    // An execute function that calls `execute` and applies the rule; it holds the guard (so build
    // guards with std::make_shared) and `execute`, and may be called concurrently.
    NetworkEgress::ExecuteFunction guarding(NetworkEgress::ExecuteFunction execute);

    // Installs the sink (a later call replaces an earlier one).
    void setSink(Sink sink);

private:
    struct Origin {
        std::string scheme;
        std::string host;
        int port = -1;
        bool operator==(const Origin&) const = default;
        static std::optional<Origin> of(std::string_view url);
    };

    // A coroutine's frame keeps its parameters, not the closure that started it: the guard and
    // the inner executor travel as parameters so that they outlive a dropped execute function.
    static Task<HTTPExchange> guarded(std::shared_ptr<AccountSessionEndGuard> guard,
                                      NetworkEgress::ExecuteFunction execute, HTTPRequest request);
    // Our egress follows no redirect, so an answer always comes from the URL it was asked at.
    bool isToAccountAPI(const HTTPRequest& request) const;

    std::optional<Origin> origin_;
    mutable Mutex mutex_;
    Sink sink_ GUARDED_BY(mutex_);
};

} // namespace velmora
