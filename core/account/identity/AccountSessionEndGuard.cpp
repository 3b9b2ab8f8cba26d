/*
 * Watches the answers to account API requests for the one that says the service has ended the
 * session, and reports the token that request carried. The wrapped executor notes the URL, token
 * and origin, runs the request, then tests the answer from the cheapest check to the dearest. Only
 * when the sink confirms that the local session ended does the caller get an error in place of the
 * answer. The sink is the only state that changes after construction, and the mutex guards it.
 */
#include "core/account/identity/AccountSessionEndGuard.hpp"

#include "core/account/AccountAuthError.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <utility>

namespace velmora {

namespace {

constexpr std::size_t sessionEndSignalMaximumBody = 4096;
constexpr std::string_view sessionEndRestPrefix = "/rest/v1/";
constexpr std::string_view sessionEndBearerPrefix = "Bearer ";

// The type is checked before get_ref, which would throw on a member that is not a string; a
// missing or differently typed member simply does not match.
bool sessionEndStringMember(const nlohmann::json& object, const char* key, const char* expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

// The path of the request's URL, percent-decoded (as written when it does not decode); empty without a URL.
std::string sessionEndRequestPath(const std::string& url) {
    const std::optional<UrlComponents> components = UrlComponents::parse(url);
    if (!components) return {};
    std::optional<std::string> decoded = UrlComponents::percentDecode(components->path);
    return decoded ? std::move(*decoded) : components->path;
}

// The token after "Bearer " (exactly that spelling) of the first "Authorization" field; none otherwise.
std::optional<std::string> sessionEndBearerToken(const HTTPRequest& request) {
    for (const HTTPHeaderField& field : request.headers) {
        // 13 is the length of "authorization", so the index below stays within the literal. The
        // comparison folds ASCII letters only and does not depend on the locale.
        if (field.name.size() != 13) continue;
        bool same = true;
        for (std::size_t index = 0; index < field.name.size() && same; ++index) {
            const char letter = field.name[index];
            const char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
            same = lower == "authorization"[index];
        }
        if (!same) continue;
        // The first matching field decides and later ones are not consulted. "Bearer abc" gives
        // "abc"; "bearer abc" and a bare "Bearer " give none.
        if (!field.value.starts_with(sessionEndBearerPrefix) || field.value.size() == sessionEndBearerPrefix.size()) {
            return std::nullopt;
        }
        return field.value.substr(sessionEndBearerPrefix.size());
    }
    return std::nullopt;
}

} // namespace

bool AccountSessionEndSignal::isSignal(int status, std::span<const std::uint8_t> body, std::string_view path) {
    if (status != 401) return false;
    // The size limit comes before parsing, so a large 401 body is never parsed just to look for
    // the signal.
    if (body.empty() || body.size() > sessionEndSignalMaximumBody) return false;
    const std::optional<nlohmann::json> parsed = JSONReading::parseIfValid(body);
    if (!parsed || !parsed->is_object()) return false;
    if (sessionEndStringMember(*parsed, "error", errorValue)) return true;
    // The row API's wording counts only under its own prefix: {"message":"JWT session ended"} is a
    // signal on "/rest/v1/items" but not on "/other/items".
    return path.starts_with(sessionEndRestPrefix) && sessionEndStringMember(*parsed, "message", restMessage);
}

std::optional<AccountSessionEndGuard::Origin> AccountSessionEndGuard::Origin::of(std::string_view url) {
    const std::optional<UrlComponents> components = UrlComponents::parse(url);
    if (!components) return std::nullopt;
    std::optional<std::string> scheme = components->lowercasedScheme();
    std::optional<std::string> host = components->normalizedHost();
    if (!scheme || scheme->empty() || !host || host->empty()) return std::nullopt;
    Origin origin;
    origin.scheme = std::move(*scheme);
    origin.host = std::move(*host);
    // Default ports are filled in so that equal origins compare equal: an https URL without a port
    // matches the same host with port 443. Other schemes without a port keep -1.
    if (components->port) {
        origin.port = *components->port;
    } else if (origin.scheme == "https") {
        origin.port = 443;
    } else if (origin.scheme == "http") {
        origin.port = 80;
    }
    return origin;
}

// If the URL yields no origin, no request counts as one to the account API and the guard passes
// every answer through.
AccountSessionEndGuard::AccountSessionEndGuard(const std::string& apiURL) : origin_(Origin::of(apiURL)) {}

NetworkEgress::ExecuteFunction AccountSessionEndGuard::guarding(NetworkEgress::ExecuteFunction execute) {
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the guard.
    std::shared_ptr<AccountSessionEndGuard> self = shared_from_this();
    return [self = std::move(self), execute = std::move(execute)](HTTPRequest request) -> Task<HTTPExchange> {
        // The closure may be called many times, so it passes copies of the guard pointer and the
        // executor and moves only the request.
        return guarded(self, execute, std::move(request));
    };
}

void AccountSessionEndGuard::setSink(Sink sink) {
    MutexLock lock(mutex_);
    sink_ = std::move(sink);
}

bool AccountSessionEndGuard::isToAccountAPI(const HTTPRequest& request) const {
    if (!origin_) return false;
    const std::optional<Origin> requestOrigin = Origin::of(request.url);
    // The egress follows no redirect, so the answer's URL is always the request's: the request's
    // origin decides.
    return requestOrigin && *requestOrigin == *origin_;
}

Task<HTTPExchange> AccountSessionEndGuard::guarded(std::shared_ptr<AccountSessionEndGuard> guard,
                                                   NetworkEgress::ExecuteFunction execute, HTTPRequest request) {
    // Keep what the rule reads before the request moves into the executor.
    const std::string url = request.url;
    const std::optional<std::string> token = sessionEndBearerToken(request);
    const bool toAccountAPI = guard->isToAccountAPI(request);
    Task<HTTPExchange> answer = execute(std::move(request));
    HTTPExchange exchange = co_await std::move(answer);
    // Status and origin are tested first, so ordinary answers are returned without looking at
    // their bodies.
    if (exchange.response.statusCode != 401 || !toAccountAPI) co_return exchange;
    if (!AccountSessionEndSignal::isSignal(401, exchange.body, sessionEndRequestPath(url))) co_return exchange;
    if (!token) co_return exchange;
    Sink sink;
    {
        // The sink is copied under the lock and called after its release, so the mutex is never
        // held across a suspension and setSink can run while a call to the sink is pending.
        MutexLock lock(guard->mutex_);
        sink = guard->sink_;
    }
    if (!sink) co_return exchange;
    Task<bool> ended = sink(*token);
    const bool endedTheSession = co_await std::move(ended);
    // When the sink answers false, for example because the token was not the current session's,
    // the caller receives the original 401 below.
    if (endedTheSession) throw AccountAuthError::make(AccountAuthError::Code::sessionRevoked);
    co_return exchange;
}

} // namespace velmora
