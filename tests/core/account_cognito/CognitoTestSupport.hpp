#pragma once

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/CognitoAuthClient.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// Used both to configure the client and as the default claim in test tokens. The client rejects
// tokens made for another ID, so the two have to stay the same value.
inline constexpr const char* cognitoTestClientID = "abcdefghijklmnopqrstu1234";
inline constexpr const char* cognitoTestAPI = "https://api.velmora.test";
inline constexpr const char* cognitoTestIdentity = "https://cognito-idp.us-east-1.amazonaws.com/";
inline constexpr const char* cognitoTestAuthDomain = "https://auth.velmora.test";
// Seconds since the reference date. A fixed value lets expiry times be compared exactly.
inline constexpr double cognitoTestNow = 700000000.0;

// A JWT with the given claims (the header and signature are placeholders: the
// client reads claims without checking signatures).
inline std::string cognitoTestJWT(const nlohmann::json& claims) {
    // Named locals, because the spans below only point at the characters and the strings must
    // outlive the encoding calls.
    const std::string header = R"({"alg":"RS256","kid":"test"})";
    const std::string payload = claims.dump();
    return Base64::encodeURLSafe(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(header.data()),
                                                               header.size())) +
           "." +
           Base64::encodeURLSafe(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                                               payload.size())) +
           ".c2lnbmF0dXJl";
}

// The defaults give a token the client accepts; a test passes another account or client to get one
// that is refused. The remaining claim is the same in all of them.
inline std::string cognitoTestAccessToken(const std::string& accountID = "7f0c2a4e-1b2c-4d3e-8f9a-0b1c2d3e4f50",
                                          const std::string& clientID = cognitoTestClientID) {
    return cognitoTestJWT({{"account_id", accountID}, {"client_id", clientID}, {"origin_jti", "jti-1"}});
}

inline Bytes cognitoTestBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One canned answer of the scripted service: an exchange, or an error thrown in
// its place (a transport failure).
struct CannedReply {
    long status = 200;
    std::string body;
    std::vector<HTTPHeaderField> headers;
    // When set, it is thrown in place of an answer, and status, body and headers are ignored.
    std::exception_ptr thrown;

    // Filled by position, so these helpers depend on the order of the fields above.
    static CannedReply json(long status, nlohmann::json body) { return {status, body.dump(), {}, nullptr}; }
    static CannedReply text(long status, std::string body) { return {status, std::move(body), {}, nullptr}; }
    template <typename E>
    static CannedReply failure(E error) {
        // The pointer is made from the static type E, so the client's catch clauses see that exact
        // type. Passing an error through a base type would slice it.
        return {0, {}, {}, std::make_exception_ptr(std::move(error))};
    }
};

// An execute function that records every request and answers each with the
// next canned reply; a request with nothing left to answer fails the test.
class ScriptedExchanges {
public:
    // In the order sent, one entry per request; body(), header() and target() take an index into
    // this list.
    std::vector<HTTPRequest> requests;
    std::deque<CannedReply> replies;

    void answer(CannedReply reply) { replies.push_back(std::move(reply)); }

    NetworkEgress::ExecuteFunction execute() {
        // The coroutine reads `this` from the closure object, so both this object and the returned
        // function must outlive the task.
        return [this](HTTPRequest request) -> Task<HTTPExchange> {
            // Recorded before a reply is chosen, so requests that end in an error are counted and
            // can be inspected too.
            requests.push_back(request);
            if (replies.empty()) {
                ADD_FAILURE() << "unexpected request to " << request.url;
                // ADD_FAILURE only marks the test as failed and goes on; the throw is what ends
                // the request, in a form the client handles as a lost connection.
                throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
            }
            // Taken off the queue before anything is thrown, so a failing reply is used up once
            // and the next request gets the next one.
            CannedReply reply = std::move(replies.front());
            replies.pop_front();
            if (reply.thrown) std::rethrow_exception(reply.thrown);
            co_return HTTPExchange{cognitoTestBytes(reply.body), HTTPResponse{reply.status, reply.headers}};
        };
    }

    // Throws if the index is out of range or the body is not JSON, so a missing request ends the
    // test instead of comparing as empty.
    nlohmann::json body(std::size_t index) const { return nlohmann::json::parse(requests.at(index).body); }
    std::optional<std::string> header(std::size_t index, std::string_view name) const {
        for (const auto& field : requests.at(index).headers) {
            // The first match wins, and names are compared with their case, so tests must spell a
            // header as the client does.
            if (field.name == name) return field.value;
        }
        return std::nullopt;
    }
    std::string target(std::size_t index) const { return header(index, "X-Amz-Target").value_or(""); }
};

struct ReportedFailure {
    std::optional<int> status;
    std::string traceID;
    bool operator==(const ReportedFailure&) const = default;
};

// A client over scripted exchanges, a manual executor for the registration's
// wait, a fixed clock, and a failure report that is recorded.
struct CognitoClientFixture {
    ScriptedExchanges service;
    ManualExecutor timers;
    std::vector<ReportedFailure> reported;
    std::vector<std::string> guardedURLs;
    // The client's clock (token expiry, pending codes), in seconds since the reference date.
    double clockSeconds = cognitoTestNow;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<CognitoAuthClient> client;

    // The session end guard stand-in only records what passes through it.
    explicit CognitoClientFixture(std::optional<std::string> authDomain = std::string(cognitoTestAuthDomain)) {
        CognitoAuthClient::SessionEndGuarding guarding =
            [this](NetworkEgress::ExecuteFunction inner) -> NetworkEgress::ExecuteFunction {
            return [this, inner](HTTPRequest request) -> Task<HTTPExchange> {
                // Has to come before the request is moved into inner on the next line.
                guardedURLs.push_back(request.url);
                Task<HTTPExchange> sending = inner(std::move(request));
                co_return co_await std::move(sending);
            };
        };
        // The clock callback reads clockSeconds at each call, so a test can move time after
        // construction; the report callback appends to the list the tests count.
        client = std::make_unique<CognitoAuthClient>(
            CognitoAuthClient::Configuration{cognitoTestAPI, cognitoTestIdentity, cognitoTestClientID,
                                             std::move(authDomain)},
            service.execute(), timers, [this] { return Date(clockSeconds); }, std::chrono::seconds(5),
            [this](std::optional<int> status, const std::string& traceID) { reported.push_back({status, traceID}); },
            std::move(guarding));
    }

    // A user-pool answer carrying tokens.
    static CannedReply tokens(std::optional<std::string> refreshToken = std::string("refresh-1"),
                              std::optional<std::string> idToken = std::nullopt,
                              std::string accessToken = cognitoTestAccessToken(), long expiresIn = 3600) {
        nlohmann::json result{{"AccessToken", accessToken}, {"ExpiresIn", expiresIn}, {"TokenType", "Bearer"}};
        // An absent token leaves the key out altogether instead of writing null, which is how a
        // refresh without a new refresh token is played.
        if (refreshToken) result["RefreshToken"] = *refreshToken;
        if (idToken) result["IdToken"] = *idToken;
        return CannedReply::json(200, {{"AuthenticationResult", result}, {"ChallengeParameters", nlohmann::json::object()}});
    }
    static CannedReply registered() { return CannedReply::text(204, ""); }
    // The exception name goes into "__type", where the client looks for the code that mapped()
    // sorts by.
    static CannedReply serviceError(long status, const std::string& type, const std::string& message = "refused") {
        return CannedReply::json(status, {{"__type", type}, {"message", message}});
    }
};

// The error a task fails with; fails the test when it succeeds or throws something else.
template <typename T>
AccountAuthError cognitoTestFailure(Task<T> task) {
    try {
        if constexpr (std::is_void_v<T>) {
            syncWait(std::move(task));
        } else {
            (void)syncWait(std::move(task));
        }
    } catch (const AccountAuthError& error) {
        return error;
    } catch (const std::exception& other) {
        // Marks the test as failed and still returns a placeholder, so the caller's comparison
        // runs and adds its own context to the output. The case above it is the only one that
        // returns the task's real error.
        ADD_FAILURE() << "failed with another error: " << other.what();
        return AccountAuthError::malformedResponse("<another error>");
    }
    ADD_FAILURE() << "succeeded where a failure was expected";
    return AccountAuthError::malformedResponse("<no error>");
}

} // namespace velmora::testing
