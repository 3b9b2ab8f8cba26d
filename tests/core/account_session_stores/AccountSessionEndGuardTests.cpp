/*
 * Checks the guard that wraps an HTTP execute function and turns a 401 saying that the session
 * ended into a sessionRevoked error, provided the installed sink agrees for the bearer token. A
 * table of cases starts from a call that meets the rule and changes its parts; for each case the
 * request must go out unchanged, the caller must see either the error or the untouched answer, and
 * the sink must be asked once or not at all. Separate tests cover transport errors, replaced,
 * failing and slow sinks, and who keeps the guard alive while a call runs.
 */
#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

// This form counts on any path of the API origin; the "message" form below it counts only beneath
// /rest/v1/.
const std::string endedBody = R"({"error":"session ended"})";
const std::string restEndedBody = R"({"message":"JWT session ended"})";
constexpr const char* apiURL = "https://api.velmora.test";

Bytes guardBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The input defaults describe a call that meets the rule, while the expectation flags default to
// false. A case therefore names only what it changes, and a case that should end the session has
// to set revoked and sinkAsked itself.
struct GuardCase {
    const char* name;
    long status = 401;
    std::string body = endedBody;
    std::string url = "https://api.velmora.test/functions/v1/session";
    std::optional<std::string> authorization = std::string("Bearer token-1");
    // Absent: no sink is installed.
    std::optional<bool> sinkAnswer = true;
    std::string guardURL = apiURL;
    // What the caller must see: the revoked session, or the answer untouched.
    bool revoked = false;
    // Whether the sink must be asked (with "token-1" unless `askedToken` says otherwise).
    bool sinkAsked = false;
    std::string askedToken = "token-1";
};

// Designated initialisers must follow the member order of GuardCase, so moving a field there means
// reordering the cases here.
std::vector<GuardCase> guardCases() {
    std::vector<GuardCase> cases;
    auto add = [&](GuardCase c) { cases.push_back(std::move(c)); };
    add({.name = "functions path, sink ends it", .revoked = true, .sinkAsked = true});
    add({.name = "any path of the API origin",
         .url = "https://api.velmora.test/anything/else?x=1",
         .revoked = true,
         .sinkAsked = true});
    add({.name = "row API message on /rest/v1/",
         .body = restEndedBody,
         .url = "https://api.velmora.test/rest/v1/profiles",
         .revoked = true,
         .sinkAsked = true});
    // The row API body must not count here: on this path only the "error" member is a signal.
    add({.name = "row API message on a functions path",
         .body = restEndedBody,
         .url = "https://api.velmora.test/functions/v1/session"});
    // The prefix includes its trailing slash, so the bare path is not a row API path.
    add({.name = "row API message on /rest/v1 without the slash",
         .body = restEndedBody,
         .url = "https://api.velmora.test/rest/v1"});
    // %72 is the letter r, so the path decodes to /rest/v1/profiles. The rule has to look at the
    // decoded path, or this spelling would get past it.
    add({.name = "percent-encoded row API path",
         .body = restEndedBody,
         .url = "https://api.velmora.test/%72est/v1/profiles",
         .revoked = true,
         .sinkAsked = true});
    add({.name = "error member wins on a row path",
         .url = "https://api.velmora.test/rest/v1/devices",
         .revoked = true,
         .sinkAsked = true});
    add({.name = "403", .status = 403});
    add({.name = "200", .status = 200});
    // The phrase must match letter for letter.
    add({.name = "other letter case in the error", .body = R"({"error":"Session ended"})"});
    add({.name = "error not a string", .body = R"({"error":["session ended"]})"});
    add({.name = "top level array", .body = R"(["session ended"])"});
    add({.name = "top level string", .body = R"("session ended")"});
    // The closing brace is missing. A plain text search would find the phrase, so this case shows
    // that the body has to parse as JSON.
    add({.name = "invalid JSON", .body = R"({"error":"session ended")"});
    add({.name = "empty body", .body = ""});
    {
        // Prefix, filler and the two closing characters add up to the wanted size: n + (4096 - n -
        // 2) + 2 = 4096, where n is the length of the prefix.
        std::string padded = R"({"error":"session ended","pad":")";
        std::string fits = padded + std::string(4096 - padded.size() - 2, 'x') + "\"}";
        // Still valid JSON with the same error member. Its length of 4097 bytes is the only reason
        // the guard leaves it alone.
        std::string over = padded + std::string(4097 - padded.size() - 2, 'x') + "\"}";
        add({.name = "body of 4096 bytes", .body = fits, .revoked = true, .sinkAsked = true});
        add({.name = "body of 4097 bytes", .body = over});
    }
    // Host, scheme and port each have to match, and these three cases change one of them at a
    // time.
    add({.name = "another host", .url = "https://storage.velmora.test/functions/v1/session"});
    add({.name = "another scheme", .url = "http://api.velmora.test/functions/v1/session"});
    add({.name = "another port", .url = "https://api.velmora.test:8443/functions/v1/session"});
    // Scheme and host compare without regard to letter case, and 443 is the default port of https,
    // so this is the same origin as the request's.
    add({.name = "capital host and explicit 443 in the guard",
         .url = "https://api.velmora.test/functions/v1/x",
         .guardURL = "HTTPS://API.Velmora.TEST:443",
         .revoked = true,
         .sinkAsked = true});
    add({.name = "explicit port on both",
         .url = "https://127.0.0.1:4443/functions/v1/x",
         .guardURL = "https://127.0.0.1:4443/",
         .revoked = true,
         .sinkAsked = true});
    // Without a usable origin of its own the guard matches nothing and passes every answer
    // through.
    add({.name = "guard URL without a host", .guardURL = "api.velmora.test"});
    add({.name = "guard URL not a URL", .guardURL = "not a url"});
    // The space keeps this from being a valid URL. The request is still sent as it is; only the
    // rule does not apply.
    add({.name = "request URL not a URL", .url = "https://api.velmora.test/a b"});
    add({.name = "no authorization", .authorization = std::nullopt});
    add({.name = "lower-case scheme word", .authorization = std::string("bearer token-1")});
    add({.name = "nothing after Bearer", .authorization = std::string("Bearer ")});
    // Exactly one space belongs to the prefix. The second one stays in the token, which is handed
    // to the sink untrimmed.
    add({.name = "two spaces after Bearer",
         .authorization = std::string("Bearer  token-1"),
         .revoked = true,
         .sinkAsked = true,
         .askedToken = " token-1"});
    // The sink has the last word: it is asked, says no, and the caller gets the plain 401.
    add({.name = "sink answers false", .sinkAnswer = false, .sinkAsked = true});
    add({.name = "no sink", .sinkAnswer = std::nullopt});
    return cases;
}

class AccountSessionEndGuardRule : public ::testing::TestWithParam<GuardCase> {};

TEST_P(AccountSessionEndGuardRule, AppliesTheRule) {
    const GuardCase& c = GetParam();
    auto guard = std::make_shared<AccountSessionEndGuard>(c.guardURL);
    // Shared between the sink's closure and the test, so both see the same list however long the
    // guard keeps the sink.
    auto askedTokens = std::make_shared<std::vector<std::string>>();
    if (c.sinkAnswer) {
        const bool answer = *c.sinkAnswer;
        guard->setSink([askedTokens, answer](std::string token) -> Task<bool> {
            askedTokens->push_back(token);
            co_return answer;
        });
    }
    HTTPExchange scripted;
    scripted.body = guardBytes(c.body);
    scripted.response.statusCode = c.status;
    scripted.response.headers = {{"Content-Type", "application/json"}};
    auto sent = std::make_shared<std::vector<HTTPRequest>>();
    auto execute = guard->guarding([scripted, sent](HTTPRequest request) -> Task<HTTPExchange> {
        // Recorded as the guard hands it on, which lets the checks below compare it with the
        // request the caller made.
        sent->push_back(request);
        co_return scripted;
    });

    HTTPRequest request;
    request.method = "POST";
    request.url = c.url;
    if (c.authorization) request.headers.push_back({"Authorization", *c.authorization});
    request.body = "{}";

    std::optional<HTTPExchange> answer;
    std::optional<AccountAuthError> error;
    try {
        answer = syncWait(execute(request));
    } catch (const AccountAuthError& thrown) {
        error = thrown;
    }

    // One request means that the guard neither holds back nor repeats a call. It is an ASSERT
    // because front() on an empty list is undefined.
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(sent->front().url, c.url);
    EXPECT_EQ(sent->front().headers, request.headers);
    if (c.revoked) {
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), AccountAuthError::Code::sessionRevoked);
    } else {
        // The text after << is evaluated only when the assertion fails, and then error holds a
        // value.
        ASSERT_FALSE(error.has_value()) << error->debugDescription();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->body, scripted.body);
        EXPECT_EQ(answer->response.statusCode, scripted.response.statusCode);
        EXPECT_EQ(answer->response.headers, scripted.response.headers);
    }
    if (c.sinkAsked) {
        // Compares the whole list, so asking twice with the right token fails too.
        EXPECT_EQ(*askedTokens, std::vector<std::string>{c.askedToken});
    } else {
        EXPECT_TRUE(askedTokens->empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountSessionEndGuardRule, ::testing::ValuesIn(guardCases()),
                         [](const ::testing::TestParamInfo<GuardCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "no
                             // sink" becomes "no_sink". Case names must still differ after this,
                             // because duplicate test names are rejected.
                             std::string name;
                             for (char letter : std::string(info.param.name)) {
                                 name += std::isalnum(static_cast<unsigned char>(letter)) ? letter : '_';
                             }
                             return name;
                         });

TEST(AccountSessionEndGuard, TransportErrorsPassThroughWithoutAskingTheSink) {
    auto guard = std::make_shared<AccountSessionEndGuard>(apiURL);
    int asked = 0;
    guard->setSink([&asked](std::string) -> Task<bool> {
        ++asked;
        co_return true;
    });
    auto execute = guard->guarding([](HTTPRequest) -> Task<HTTPExchange> {
        throw NetworkEgressError(NetworkEgressError::Kind::timedOut);
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the plain call and not the awaited task.
        co_return HTTPExchange{};
    });
    HTTPRequest request;
    request.url = "https://api.velmora.test/functions/v1/session";
    request.headers = {{"Authorization", "Bearer t"}};
    try {
        (void)syncWait(execute(request));
        FAIL() << "the transport error was swallowed";
    } catch (const NetworkEgressError& error) {
        EXPECT_EQ(error.kind(), NetworkEgressError::Kind::timedOut);
    }
    EXPECT_EQ(asked, 0);
}

// Both later sinks are installed on a guard whose wrapped function may already exist, so the sink
// must be looked up for each call and not copied when guarding() is called.
TEST(AccountSessionEndGuard, ALaterSinkReplacesTheEarlierAndTheSinksErrorReachesTheCaller) {
    auto guard = std::make_shared<AccountSessionEndGuard>(apiURL);
    std::vector<std::string> calls;
    guard->setSink([&calls](std::string) -> Task<bool> {
        calls.push_back("first");
        co_return true;
    });
    guard->setSink([&calls](std::string) -> Task<bool> {
        calls.push_back("second");
        co_return false;
    });
    auto execute = guard->guarding([](HTTPRequest) -> Task<HTTPExchange> {
        HTTPExchange exchange;
        exchange.response.statusCode = 401;
        exchange.body = guardBytes(endedBody);
        co_return exchange;
    });
    HTTPRequest request;
    request.url = "https://api.velmora.test/functions/v1/session";
    // The lower-case header name must be found as well: the sink is asked although the request
    // does not spell it "Authorization".
    request.headers = {{"authorization", "Bearer t"}};
    EXPECT_EQ(syncWait(execute(request)).response.statusCode, 401);
    EXPECT_EQ(calls, std::vector<std::string>{"second"});

    guard->setSink([](std::string) -> Task<bool> {
        throw std::runtime_error("the manager failed");
        co_return false;
    });
    // The sink's own exception arrives unchanged and becomes neither a revoked session nor a plain
    // 401.
    EXPECT_THROW((void)syncWait(execute(request)), std::runtime_error);
}

// Outcome of one guarded call run to its end: "revoked", "401" or "pending".
template <typename Handle>
std::string guardedCallOutcome(Handle& handle) {
    // The result may be taken only from a finished call, so this check comes first.
    if (!handle.isDone()) return "pending";
    try {
        // Taking the result rethrows what the call threw, which is how a revoked session gets to
        // the handler below.
        return std::to_string(handle.result().response.statusCode);
    } catch (const AccountAuthError& error) {
        return error.code() == AccountAuthError::Code::sessionRevoked ? "revoked" : error.debugDescription();
    }
}

// Two executors stand for the callers and for the session manager. As each runs only when told to,
// the test can stop while the sink is waiting and look at the state in between.
TEST(AccountSessionEndGuard, ASlowSinkBlocksNeitherOtherRequestsNorANewSink) {
    ManualExecutor callers;
    ManualExecutor manager;
    auto guard = std::make_shared<AccountSessionEndGuard>(apiURL);
    std::vector<std::string> asked;
    guard->setSink([&manager, &asked](std::string token) -> Task<bool> {
        // Parks the sink until the manager executor runs; the token is recorded only after that.
        co_await resumeOn(manager);
        asked.push_back(token);
        co_return true;
    });
    auto execute = guard->guarding([](HTTPRequest) -> Task<HTTPExchange> {
        HTTPExchange exchange;
        exchange.response.statusCode = 401;
        exchange.body = guardBytes(endedBody);
        co_return exchange;
    });
    auto call = [&](const std::string& token) {
        HTTPRequest request;
        request.url = "https://api.velmora.test/functions/v1/session";
        request.headers = {{"Authorization", "Bearer " + token}};
        Task<HTTPExchange> task = execute(std::move(request));
        return spawn(callers, std::move(task));
    };

    auto first = call("one");
    auto second = call("two");
    callers.runUntilIdle();
    // Both answers wait on the manager, which has not run yet.
    EXPECT_EQ(guardedCallOutcome(first), "pending");
    EXPECT_EQ(guardedCallOutcome(second), "pending");

    // Replaces the sink while two calls are still inside the old one. The old closure has to stay
    // alive until they finish, since its coroutines read their captures through it.
    guard->setSink([](std::string) -> Task<bool> { co_return false; });
    auto third = call("three");
    callers.runUntilIdle();
    // The third call completes with the new sink while the first two still wait, so the guard
    // cannot be holding a lock or a queue during the wait.
    EXPECT_EQ(guardedCallOutcome(third), "401");

    // The order matters: the manager finishes the sinks first, and only then do the callers have
    // something to resume.
    manager.runUntilIdle();
    callers.runUntilIdle();
    EXPECT_EQ(guardedCallOutcome(first), "revoked");
    EXPECT_EQ(guardedCallOutcome(second), "revoked");
    // Only the calls that began under the old sink are listed, in the order they were made; the
    // third went to the new sink.
    EXPECT_EQ(asked, (std::vector<std::string>{"one", "two"}));
}

// Follows ownership from the guard to the execute function and on to the running task, using a
// weak pointer that adds no owner of its own.
TEST(AccountSessionEndGuard, TheExecuteFunctionKeepsTheGuardAndItsInnerExecutor) {
    NetworkEgress::ExecuteFunction execute;
    std::weak_ptr<AccountSessionEndGuard> watched;
    {
        auto guard = std::make_shared<AccountSessionEndGuard>(apiURL);
        guard->setSink([](std::string) -> Task<bool> { co_return true; });
        watched = guard;
        execute = guard->guarding([](HTTPRequest) -> Task<HTTPExchange> {
            HTTPExchange exchange;
            exchange.response.statusCode = 401;
            exchange.body = guardBytes(endedBody);
            co_return exchange;
        });
    }
    // The last named shared pointer went away with the block above, so only the execute function
    // can be keeping the guard alive.
    ASSERT_FALSE(watched.expired());
    HTTPRequest request;
    request.url = "https://api.velmora.test/x";
    request.headers = {{"Authorization", "Bearer t"}};
    Task<HTTPExchange> task = execute(request);
    // The task outlives the execute function that made it.
    execute = nullptr;
    try {
        (void)syncWait(std::move(task));
        FAIL() << "the signal was not applied";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked);
    }
    // The finished task was the last owner. A guard still alive here would point to a reference
    // cycle, for example between the guard and the function it made.
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace velmora
