/*
 * Sends requests to the account API and turns unwelcome statuses into AccountAuthError. Calls with
 * a bearer token run from api through apiWithBody and execute_, while unauthenticatedAPI uses
 * unauthenticatedExecute_ and hands status and body back for its caller to judge. Both routes
 * build their address in apiRequestURL. Session registration and sign-out sit on top of api, and
 * registration makes at most two attempts with a pause between them.
 */
#include "core/account/identity/CognitoAuthClient.hpp"

#include "core/account/AccountAuthError.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/SleepFor.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace velmora {

namespace {

// Starting from an explicit object makes an empty map come out as {} and not null, which is the
// body the plain deleteAccount sends.
std::string functionsJSONText(const CognitoAuthClient::JSONMap& map) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, value] : map) object[name] = value;
    return object.dump();
}

// 501 is left out, so registerSession makes one attempt when the answer is 501 and two when it is
// 503.
bool isRegistrationRetryStatus(int status) {
    return status == 500 || status == 502 || status == 503 || status == 504;
}

} // namespace

// Gives none for a body that is not a JSON object or whose error is not a string:
// {"error":"invalid_code"} yields invalid_code, {"error":{"code":1}} yields none. reauthRefusal
// compares the word literally, so it is passed on unaltered.
std::optional<std::string> CognitoAuthClient::errorBodyMessage(const Bytes& body) {
    const auto parsed = JSONReading::parseIfValid(std::span<const std::uint8_t>(body));
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto found = parsed->find("error");
    if (found == parsed->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string CognitoAuthClient::apiRequestURL(const std::string& path, const QueryItems& query) const {
    auto components = UrlComponents::parse(configuration_.apiURL);
    if (!components || !components->scheme || !components->host) {
        throw AccountAuthError::malformedResponse("bad url for " + path);
    }
    std::string joined = components->path;
    // The slash is added only when needed: base paths /v1 and /v1/ both lead to /v1/session, and
    // an empty one leads to /session.
    if (joined.empty() || joined.back() != '/') joined.push_back('/');
    joined += UrlComponents::percentEncode(path, UrlComponents::Component::path);
    components->path = std::move(joined);
    if (!query.empty()) {
        std::vector<UrlComponents::QueryItem> items;
        items.reserve(query.size());
        for (const auto& [name, value] : query) items.push_back({name, value});
        components->setQueryItems(items);
    }
    try {
        return components->absoluteString();
    } catch (const std::invalid_argument&) {
        throw AccountAuthError::malformedResponse("bad url for " + path);
    }
}

Task<Bytes> CognitoAuthClient::api(std::string path, std::string method, QueryItems query,
                                   std::optional<JSONMap> json, std::string bearer, std::vector<long> expecting) {
    std::optional<std::string> body;
    if (json) body = functionsJSONText(*json);
    Task<Bytes> calling = apiWithBody(std::move(path), std::move(method), std::move(query), std::move(body),
                                      std::move(bearer), std::move(expecting));
    co_return co_await std::move(calling);
}

// The parameters are taken by value because the coroutine frame must own them: a reference could
// dangle once the call is suspended.
Task<Bytes> CognitoAuthClient::apiWithBody(std::string path, std::string method, QueryItems query,
                                           std::optional<std::string> jsonBody, std::string bearer,
                                           std::vector<long> expecting) {
    HTTPRequest request;
    request.url = apiRequestURL(path, query);
    request.method = std::move(method);
    request.timeout = requestTimeout;
    request.headers = {{"Authorization", "Bearer " + bearer}, {"Accept", "application/json"}};
    if (jsonBody) {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = std::move(*jsonBody);
    }
    Task<HTTPExchange> exchanging = execute_(std::move(request));
    HTTPExchange exchange = co_await std::move(exchanging);
    const long status = exchange.response.statusCode;
    // The accepted list is checked first, so it outranks the 429 and 401 rules below. A status not
    // listed is thrown, even a success: a 200 where only 204 is expected becomes a server error
    // with status 200.
    if (std::find(expecting.begin(), expecting.end(), status) != expecting.end()) co_return std::move(exchange.body);
    if (status == 429) throw AccountAuthError::make(AccountAuthError::Code::rateLimited);
    if (status == 401) throw AccountAuthError::make(AccountAuthError::Code::invalidCredentials);
    throw AccountAuthError::server(static_cast<int>(status), errorBodyMessage(exchange.body));
}

Task<std::pair<long, Bytes>> CognitoAuthClient::unauthenticatedAPI(std::string method, std::string path,
                                                                   JSONMap json) {
    HTTPRequest request;
    request.url = apiRequestURL(path, {});
    request.method = std::move(method);
    request.timeout = requestTimeout;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = functionsJSONText(json);
    Task<HTTPExchange> exchanging = unauthenticatedExecute_(std::move(request));
    HTTPExchange exchange = co_await std::move(exchanging);
    co_return std::pair<long, Bytes>{exchange.response.statusCode, std::move(exchange.body)};
}

Task<AccountSession> CognitoAuthClient::registerSession(AccountSession session) {
    bool retry = false;
    try {
        Task<Bytes> first = api("session", "POST", {}, std::nullopt, session.accessToken, {204});
        (void)co_await std::move(first);
    } catch (const AccountAuthError& error) {
        // The status is consulted only for server errors; a 401 or 429 has another code and goes
        // straight to the caller.
        if (error.code() != AccountAuthError::Code::server || !isRegistrationRetryStatus(error.status())) throw;
        retry = true;
    }
    // The second attempt stands outside the handler because co_await is not allowed inside a catch
    // block. Its own failure is not caught and reaches the caller.
    if (retry) {
        co_await sleepFor(timers_, wakeRetryDelay_);
        Task<Bytes> second = api("session", "POST", {}, std::nullopt, session.accessToken, {204});
        (void)co_await std::move(second);
    }
    session.registered = true;
    co_return session;
}

Task<void> CognitoAuthClient::signOut(std::string accessToken) {
    Task<Bytes> calling = api("session", "DELETE", {}, std::nullopt, std::move(accessToken), {204});
    (void)co_await std::move(calling);
}

Task<void> CognitoAuthClient::signOutOtherSessions(std::string accessToken) {
    Task<Bytes> calling = api("session", "DELETE", {{"scope", "others"}}, std::nullopt, std::move(accessToken), {204});
    // With this wrapper a 401 becomes sessionEnded and a 403 with reauth_required becomes
    // reauthRequired; signOut leaves both as api threw them.
    Task<Bytes> refusals = reauthRefusals(std::move(calling));
    (void)co_await std::move(refusals);
}

} // namespace velmora
