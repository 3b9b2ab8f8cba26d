/*
 * Checks how a single request is built, authorized, sent, judged and, after an authentication
 * refusal, repeated once. The status tests call the transport's static helpers with hand-made
 * responses and a fixed moment, so they need no service. The pipeline tests send real calls
 * through a scripted service and then compare the recorded requests, the token requests and the
 * log lines. Many expectations are the text given by plainDescription, so a change in its wording
 * shows up across both groups. The last test covers what the constructor refuses.
 */
#include "tests/core/account_sync_transport/ScriptedSyncService.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/AccountSessionEndGuard.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A fixed moment makes HTTP-date results exact. It is 2026-07-14T03:33:20Z, and the Retry-After
// table below is written around it.
const Date pipelineNow = Date::fromTimeIntervalSince1970(1'784'000'000.0);

HTTPResponse responseWith(long status, std::optional<std::string> retryAfter = std::nullopt) {
    HTTPResponse response;
    response.statusCode = status;
    if (retryAfter) response.headers.push_back({"Retry-After", *retryAfter});
    return response;
}

// Turns the outcome of validate into text: "ok" when it returns, otherwise the description of what
// it threw. The body pointer is never null here, so "" means an empty body rather than an absent
// one; the body reader test covers the null case.
std::string validated(long status, const std::vector<long>& expecting, const std::string& body,
                      std::optional<std::string> retryAfter = std::nullopt) {
    const Bytes bytes = transportBytes(body);
    try {
        VelmoraSyncTransport::validate(responseWith(status, retryAfter), expecting, &bytes, pipelineNow);
    } catch (const std::exception& error) {
        return VelmoraSyncTransport::plainDescription(error);
    }
    return "ok";
}

TEST(VelmoraSyncTransportStatus, MapsEveryRefusalToItsError) {
    struct Case {
        long status;
        // The statuses the caller accepts. This list is looked at before any mapping, so 503
        // passes when it is listed, while 201 is refused when only 200 is.
        std::vector<long> expecting;
        // Matters mainly for 413 and 426, where the code in the body picks the error, and for
        // other rejections, where it supplies the detail.
        std::string body;
        std::string expected;
    };
    // Only 408, 429, 500, 502, 503 and 504 count as unreachable; neighbours such as 501 and 505
    // are plain rejections. A 413 is a quota error only with the code storage_quota_exceeded, and
    // a limit that is missing, zero or negative falls back to 10737418240 bytes. A 426 asks for an
    // upgrade when either "code" or "error" says so, and is otherwise a rejection like the rest.
    const std::vector<Case> cases{
        {200, {200}, "", "ok"},
        {202, {200, 202, 204}, "", "ok"},
        {503, {503}, "", "ok"}, // accepted because the caller asked for it
        {201, {200}, "", "rejected(statusCode: 201, detail: \"\")"},
        {401, {200}, "", "authenticationFailed"},
        {403, {200}, R"({"message":"denied"})", "authenticationFailed"},
        {408, {200}, "", "unreachable(detail: \"HTTP 408\", retryAfter: nil)"},
        {429, {200}, "", "unreachable(detail: \"HTTP 429\", retryAfter: nil)"},
        {500, {200}, "", "unreachable(detail: \"HTTP 500\", retryAfter: nil)"},
        {502, {200}, "", "unreachable(detail: \"HTTP 502\", retryAfter: nil)"},
        {503, {200}, "", "unreachable(detail: \"HTTP 503\", retryAfter: nil)"},
        {504, {200}, "", "unreachable(detail: \"HTTP 504\", retryAfter: nil)"},
        {501, {200}, "", "rejected(statusCode: 501, detail: \"\")"},
        {505, {200}, "", "rejected(statusCode: 505, detail: \"\")"},
        {302, {200}, "", "rejected(statusCode: 302, detail: \"\")"},
        {404, {200}, R"({"error":"no such thing"})", "rejected(statusCode: 404, detail: \"no such thing\")"},
        {413,
         {200},
         R"({"code":"storage_quota_exceeded","limitBytes":5000})",
         "accountStorageQuotaExceeded(limitBytes: 5000)"},
        {413, {200}, R"({"code":"storage_quota_exceeded"})", "accountStorageQuotaExceeded(limitBytes: 10737418240)"},
        {413,
         {200},
         R"({"code":"storage_quota_exceeded","limitBytes":0})",
         "accountStorageQuotaExceeded(limitBytes: 10737418240)"},
        {413,
         {200},
         R"({"code":"storage_quota_exceeded","limitBytes":-4})",
         "accountStorageQuotaExceeded(limitBytes: 10737418240)"},
        {413,
         {200},
         R"({"code":"payload_too_large","message":"too big"})",
         "rejected(statusCode: 413, detail: \"too big\")"},
        {413, {200}, "Request Entity Too Large", "rejected(statusCode: 413, detail: \"\")"},
        {426, {200}, R"({"error":"client_upgrade_required"})", "clientUpgradeRequired"},
        {426, {200}, R"({"code":"client_upgrade_required","error":"old"})", "clientUpgradeRequired"},
        {426,
         {200},
         R"({"error":"old","message":"update the app"})",
         "rejected(statusCode: 426, detail: \"update the app\")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validated(c.status, c.expecting, c.body), c.expected) << "status " << c.status << " body " << c.body;
    }
}

TEST(VelmoraSyncTransportStatus, RetryAfterIsReadAsSecondsOrAnHTTPDateAndClamped) {
    struct Case {
        std::optional<std::string> header;
        std::optional<double> expected;
    };
    // Whole seconds are trimmed of spaces and tabs, may carry one sign and are clamped to 1
    // through 86,400, so "-5" gives 1 and not nothing. A date gives its distance from pipelineNow:
    // 03:33:50 is 30 s ahead, while 03:30:00 is 200 s behind and clamps to 1. The date needs both
    // its weekday and the zone GMT. Anything else, "1.5" included, counts as no header.
    const std::vector<Case> cases{
        {"120", 120},
        {" \t120 \t", 120},
        {"+120", 120},
        {"+-5", std::nullopt},
        {"- 5", std::nullopt},
        {"0", 1},
        {"-5", 1},
        {"100000", 86'400},
        {"86400", 86'400},
        {"99999999999999999999", std::nullopt}, // past the 64-bit range and not a date
        {"Tue, 14 Jul 2026 03:33:50 GMT", 30},  // 30 s after pipelineNow
        {"Tue, 14 Jul 2026 03:30:00 GMT", 1},   // in the past
        {"Tue, 14 Jul 2026 03:33:50 UTC", std::nullopt},
        {"14 Jul 2026 03:33:50 GMT", std::nullopt},
        {"soon", std::nullopt},
        {"1.5", std::nullopt},
        {"  ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    ASSERT_EQ(pipelineNow.iso8601String(), "2026-07-14T03:33:20Z") << "the table's dates assume this moment";
    for (const auto& c : cases) {
        const auto value = VelmoraSyncTransport::retryAfter(responseWith(503, c.header), pipelineNow);
        EXPECT_EQ(value, c.expected) << c.header.value_or("(no header)");
    }
}

// The delay shown in the error is the clamped one, hence 1.0 for a header of "0". A missing header
// prints as nil in the same place.
TEST(VelmoraSyncTransportStatus, RetryAfterTravelsInsideTheUnreachableError) {
    EXPECT_EQ(validated(503, {200}, "", "120"), "unreachable(detail: \"HTTP 503\", retryAfter: Optional(120.0))");
    EXPECT_EQ(validated(429, {200}, "", "0"), "unreachable(detail: \"HTTP 429\", retryAfter: Optional(1.0))");
}

TEST(VelmoraSyncTransportStatus, BodyReadersTakeOnlyWhatTheyUnderstand) {
    const std::string longMessage(250, 'm');
    // Both accented letters take two bytes, so the text has 203 bytes. Cutting at 200 characters
    // keeps 199 letters and one whole accented one, 201 bytes; a cut at 200 bytes would leave half
    // a letter and broken UTF-8.
    const std::string accented = std::string(199, 'a') + "\xC3\xA9\xC3\xA9"; // 201 characters
    struct Case {
        // Absent and empty are separate cases: nullopt is handed over as a null pointer, "" as a
        // pointer to no bytes.
        std::optional<std::string> body;
        std::string message;
        std::optional<std::int64_t> quota;
        bool upgrade;
    };
    // "message" wins over "error", but only as a string, so a message of 7 falls through to "e". A
    // "code" is never shown as a message. A limit sent as the string "123" is treated like a
    // missing one and gives the fallback, while a different code gives no quota at all, whatever
    // limit comes with it.
    const std::vector<Case> cases{
        {std::nullopt, "", std::nullopt, false},
        {"", "", std::nullopt, false},
        {"plain text", "", std::nullopt, false},
        {"[\"message\"]", "", std::nullopt, false},
        {R"({"message":"m","error":"e"})", "m", std::nullopt, false},
        {R"({"message":7,"error":"e"})", "e", std::nullopt, false},
        {R"({"error":"client_upgrade_required"})", "client_upgrade_required", std::nullopt, true},
        {R"({"code":"client_upgrade_required"})", "", std::nullopt, true},
        {R"({"message":")" + longMessage + R"("})", std::string(200, 'm'), std::nullopt, false},
        {R"({"message":")" + accented + R"("})", std::string(199, 'a') + "\xC3\xA9", std::nullopt, false},
        {R"({"code":"storage_quota_exceeded","limitBytes":123})", "", 123, false},
        {R"({"code":"storage_quota_exceeded","limitBytes":"123"})", "", 10'737'418'240, false},
        {R"({"code":"other","limitBytes":123})", "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const Bytes bytes = transportBytes(c.body.value_or(""));
        // Points into the loop's own `bytes`, which stays alive through the three readers below.
        const Bytes* body = c.body ? &bytes : nullptr;
        const std::string label = c.body.value_or("(none)").substr(0, 60);
        EXPECT_EQ(VelmoraSyncTransport::serverMessage(body), c.message) << label;
        EXPECT_EQ(VelmoraSyncTransport::storageQuotaLimitBytes(body), c.quota) << label;
        EXPECT_EQ(VelmoraSyncTransport::isClientUpgradeRequired(body), c.upgrade) << label;
    }
}

TEST(VelmoraSyncTransportStatus, PlainDescriptionNamesTheCaseAndItsValues) {
    struct Case {
        SyncTransportError error;
        std::string expected;
    };
    // Quotes inside a value are escaped, optional numbers print as Optional(2.5), and a case
    // without values prints its name alone.
    const std::vector<Case> cases{
        {SyncTransportError::malformedResponse("say \"hi\""), R"(malformedResponse(detail: "say \"hi\""))"},
        {SyncTransportError::itemsTooLarge(2, 262'144'000), "itemsTooLarge(count: 2, limitBytes: 262144000)"},
        {SyncTransportError::unreachable("HTTP 503", 2.5),
         "unreachable(detail: \"HTTP 503\", retryAfter: Optional(2.5))"},
        {SyncTransportError::untrustedServerCertificate("ab", "h"),
         "untrustedServerCertificate(fingerprintSHA256: \"ab\", host: \"h\")"},
        {SyncTransportError::cancelled(), "cancelled"},
    };
    for (const auto& c : cases) EXPECT_EQ(VelmoraSyncTransport::plainDescription(c.error), c.expected);
    // An exception that is not a transport error is described by its own what() text.
    EXPECT_EQ(VelmoraSyncTransport::plainDescription(std::runtime_error("plain")), "plain");
}

using VelmoraSyncTransportPipeline = TransportFixture;

TEST_F(VelmoraSyncTransportPipeline, AJSONRequestCarriesTheTokenTheJSONHeadersAndTheLimits) {
    // Two replies serve three calls, because the hydrate of an unlisted id must not use one up. If
    // it sent a request, the pull would receive the wrong reply.
    service.answer(200, R"({"blobs":[]})");
    service.answer(200);
    EXPECT_TRUE(valueOf(transport->hydrate({"a"})).empty()); // "a" was never listed: no request
    ASSERT_EQ(outcomeOf(transport->pull()), "ok");
    ASSERT_EQ(outcomeOf(transport->ping()), "ok");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& pull = requests[0];
    EXPECT_EQ(pull.url, "https://api.velmora.test/functions/v1/sync/pull");
    EXPECT_EQ(pull.method, "GET");
    EXPECT_EQ(pull.header("Authorization"), "Bearer stale-token");
    EXPECT_EQ(pull.header("Accept"), "application/json");
    EXPECT_EQ(pull.header("Content-Type"), std::nullopt) << "no body, no content type";
    EXPECT_EQ(pull.timeout, std::chrono::milliseconds(300'000));
    EXPECT_EQ(pull.idleTimeout, std::chrono::milliseconds(60'000));
    // Compared with the constant, not a number, so the cap may change without touching this test;
    // the two timeouts are fixed at 300 s and 60 s.
    EXPECT_EQ(pull.maxResponseBytes, VelmoraSyncTransport::maxReplyBytes);
    EXPECT_EQ(requests[1].url, "https://api.velmora.test/functions/v1/health");
}

TEST_F(VelmoraSyncTransportPipeline, ABodyIsSentAsJSONAndTheBaseURLsSlashDoesNotDouble) {
    // The port has to survive the joining, and the trailing slash must not produce "//functions".
    makeTransport({.baseURL = "https://api.velmora.test:8443/"});
    service.answer(204);
    ASSERT_EQ(outcomeOf(transport->deleteIDs({"x"})), "ok");
    const auto request = service.requests().at(0);
    EXPECT_EQ(request.url, "https://api.velmora.test:8443/functions/v1/sync/delete");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Without a witness provider the body holds the ids and no "witnesses" key, not even an empty
    // one.
    EXPECT_EQ(request.json(), nlohmann::json::parse(R"({"ids":["x"]})"));
}

TEST_F(VelmoraSyncTransportPipeline, AnAuthenticationRefusalIsRepeatedOnceWithAFreshToken) {
    struct Case {
        std::vector<long> statuses;
        std::string outcome;
        std::size_t requests;
    };
    // Statuses are the queued replies, and the last number is how many may be used: {403, 401,
    // 200} stops after two. A 503 is no authentication refusal, so its 200 is left over as well.
    const std::vector<Case> cases{
        {{401, 200}, "ok", 2},
        {{403, 200}, "ok", 2},
        {{401, 401}, "authenticationFailed", 2},
        {{403, 401, 200}, "authenticationFailed", 2}, // never a third attempt
        {{503, 200}, "unreachable(detail: \"HTTP 503\", retryAfter: nil)", 1},
        {{200}, "ok", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome + " after " + std::to_string(c.statuses.front()));
        // Some cases leave replies in the queue, so every case starts with a new service, an empty
        // token list and a rebuilt transport; a leftover 200 would otherwise answer the next case.
        service = ScriptedSyncService();
        tokenRequests.clear();
        makeTransport({});
        for (long status : c.statuses) service.answer(status);
        // Ping suits this table because it hands a failure back as a value: the detail carries the
        // error text, and its absence stands for "ok".
        const auto health = valueOf(transport->ping());
        EXPECT_EQ(health.isReachable, c.outcome == "ok");
        EXPECT_EQ(health.detail.value_or("ok"), c.outcome);
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), c.requests);
        ASSERT_EQ(tokenRequests.size(), c.requests);
        EXPECT_FALSE(tokenRequests[0]);
        EXPECT_EQ(requests[0].header("Authorization"), "Bearer stale-token");
        if (c.requests == 2) {
            EXPECT_TRUE(tokenRequests[1]);
            EXPECT_EQ(requests[1].header("Authorization"), "Bearer fresh-token");
            EXPECT_EQ(requests[1].url, requests[0].url);
            // Contains, not ElementsAre, because the refused status writes a log line of its own
            // as well.
            EXPECT_THAT(log.lines(), ::testing::Contains("auth rejected on functions/v1/health — forcing a token "
                                                         "refresh and retrying once"));
        }
    }
}

// Failures thrown below the transport must keep their type, so the first two parts catch by type
// instead of comparing text. Only an HTTP refusal may trigger a token refresh; an exception from
// the executor must not, even when it is an authentication error.
TEST_F(VelmoraSyncTransportPipeline, ExecutorAndTokenFailuresPassUnchangedWithoutARefresh) {
    service.fail(NetworkEgressError(NetworkEgressError::Kind::timedOut));
    try {
        syncWait(transport->deleteIDs({"a"}));
        ADD_FAILURE() << "the delete did not fail";
    } catch (const NetworkEgressError& error) {
        EXPECT_EQ(error.kind(), NetworkEgressError::Kind::timedOut);
    }
    EXPECT_THAT(tokenRequests, ElementsAre(false));

    service.fail(AccountAuthError::make(AccountAuthError::Code::sessionRevoked));
    try {
        syncWait(transport->deleteIDs({"a"}));
        ADD_FAILURE() << "the delete did not fail";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked);
    }
    // One entry is added per call and both are false, so neither failure led to a second attempt.
    EXPECT_THAT(tokenRequests, ElementsAre(false, false));
    EXPECT_TRUE(log.lines().empty()) << "an exchange that never answered is not logged here";

    VelmoraSyncTransport::Dependencies deps;
    deps.baseURL = baseURL;
    // The body has no co_return or co_await, so it is an ordinary function that throws at the call
    // itself, before any Task exists. The error must still come out of deleteIDs unchanged.
    deps.tokenProvider = [](bool) -> Task<std::string> { throw std::runtime_error("no session"); };
    deps.execute = service.execute();
    VelmoraSyncTransport tokenless(std::move(deps));
    EXPECT_EQ(outcomeOf(tokenless.deleteIDs({"a"})), "no session");
    // The two requests are those of the failed deletes above; the third delete adds none.
    EXPECT_EQ(service.requests().size(), 2u) << "no request without a token";
}

TEST_F(VelmoraSyncTransportPipeline, ARefusedStatusIsLoggedWithMethodPathAndStatusOnly) {
    // The body text is there to be left out: it must appear neither in the log line nor in the
    // error, whose detail for a 500 is just the status.
    service.answer(500, R"({"message":"secret detail"})");
    EXPECT_EQ(outcomeOf(transport->deleteIDs({"a"})), "unreachable(detail: \"HTTP 500\", retryAfter: nil)");
    EXPECT_THAT(log.lines(), ElementsAre("request failed: POST functions/v1/sync/delete → HTTP 500"));
}

TEST_F(VelmoraSyncTransportPipeline, ABodyThatCannotBeWrittenFailsBeforeAnyRequest) {
    service.answer(200);
    // nlohmann::json refuses to write a string that is not valid UTF-8. 0xFF can never occur in
    // UTF-8, and one bad id fails the whole body although "ok" is fine.
    EXPECT_THROW(syncWait(transport->deleteIDs({"ok", std::string("bad\xFF")})), nlohmann::json::type_error);
    std::vector<SyncBlob> blobs{sealedBlob("a", 4)};
    // 0xC3 opens a two-byte character that never follows, so the push body cannot be written
    // either. The queued 200 remains unused in both halves.
    blobs[0].deviceID = "\xC3";
    EXPECT_THROW(syncWait(transport->push(blobs)), nlohmann::json::type_error);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(VelmoraSyncTransportPipeline, TheSessionEndGuardSeesEveryRequest) {
    auto guard = std::make_shared<AccountSessionEndGuard>(baseURL);
    std::vector<std::string> endedTokens;
    // The sink records the token by reference, so the vector has to be alive whenever the guard
    // calls it. The token is taken by value, which keeps it valid inside the coroutine's own
    // frame. Returning true confirms the end of the session.
    guard->setSink([&endedTokens](std::string token) -> Task<bool> {
        endedTokens.push_back(token);
        co_return true;
    });
    VelmoraSyncTransport::Dependencies deps;
    deps.baseURL = baseURL;
    deps.tokenProvider = [](bool) -> Task<std::string> { co_return "token-1"; };
    deps.execute = service.execute();
    deps.sessionEndGuard = guard;
    VelmoraSyncTransport guarded(std::move(deps));
    // Without the guard a 401 would be repeated with a fresh token. Here the guard turns it into
    // sessionRevoked on the first reply, so a single scripted reply is enough.
    service.answer(401, R"({"error":"session ended"})");
    try {
        syncWait(guarded.deleteIDs({"a"}));
        ADD_FAILURE() << "the delete did not fail";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error.code(), AccountAuthError::Code::sessionRevoked);
    }
    EXPECT_THAT(endedTokens, ElementsAre("token-1"));
    EXPECT_EQ(service.requests().size(), 1u) << "a revoked session is not refreshed and repeated";
}

TEST(VelmoraSyncTransportConstruction, RefusesMissingOrUnusableParts) {
    ScriptedSyncService service;
    // Builds a transport with chosen parts left out. The constructor throws before the two
    // expectations inside are reached, so these run only for the usable set of parts.
    const auto make = [&](std::string base, bool token, bool execute, std::vector<std::string> origins) {
        VelmoraSyncTransport::Dependencies deps;
        deps.baseURL = std::move(base);
        if (token) deps.tokenProvider = [](bool) -> Task<std::string> { co_return "t"; };
        if (execute) deps.execute = service.execute();
        deps.storageOrigins = std::move(origins);
        VelmoraSyncTransport transport(std::move(deps));
        EXPECT_EQ(transport.kind(), SyncTransportKind::velmoraAccount);
        EXPECT_EQ(transport.maxDeleteBatchSize(), 1000);
    };
    EXPECT_THROW(make("", true, true, {}), std::invalid_argument);
    EXPECT_THROW(make("https://a.test", false, true, {}), std::invalid_argument);
    EXPECT_THROW(make("https://a.test", true, false, {}), std::invalid_argument);
    EXPECT_THROW(make("not a url", true, true, {}), std::invalid_argument);
    // A storage origin given with http is refused even though the base URL is fine; the next line
    // shows that https with its own port is accepted.
    EXPECT_THROW(make("https://a.test", true, true, {"http://storage.test"}), std::invalid_argument);
    EXPECT_NO_THROW(make("https://a.test", true, true, {"https://storage.test:444"}));
    EXPECT_EQ(VelmoraSyncTransport::maxSyncablePayloadBytes, 144'830'939);
}

} // namespace
} // namespace velmora::testing
