/*
 * Runs the authentication client against scripted replies and checks the requests it sends and the
 * sessions or errors it makes of the answers. A test queues its replies in the order the client
 * will use them, makes the call, then reads the recorded requests. Most calls run to the end
 * through syncWait, while those that may wait before a registration retry are spawned on a manual
 * timer executor and moved on by hand. Reauthentication and password reset wrap client methods
 * with different result types as Task<void> in shared tables, so one loop can drive them.
 */
#include "tests/core/account_cognito/CognitoTestSupport.hpp"

#include "platform/foundation/Hex.hpp"
#include "platform/runtime/CancelledError.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;
using Code = AccountAuthError::Code;

// The input for registerSession. It starts with registered false, so a true in the result can only
// come from the registration itself.
AccountSession functionsTestSession() {
    AccountSession session;
    session.accessToken = "access-1";
    session.refreshToken = "refresh-1";
    session.expiresAt = Date(cognitoTestNow + 3600);
    session.userID = "7f0c2a4e-1b2c-4d3e-8f9a-0b1c2d3e4f50";
    session.registered = false;
    return session;
}

TEST(CognitoFunctionsAPI, BuildsItsRequestsByTheConventions) {
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::text(200, "body"));
    fixture.service.answer(CannedReply::text(204, ""));
    // The last argument lists the statuses that count as success. The body comes back as raw
    // bytes, so "body" passes although it is not JSON.
    const Bytes body = syncWait(fixture.client->api("session/reauth/challenge", "POST", {},
                                                    CognitoAuthClient::JSONMap{{"purpose", "keys"}}, "tok", {200}));
    EXPECT_EQ(body, cognitoTestBytes("body"));
    syncWait(fixture.client->signOutOtherSessions("tok"));

    const HTTPRequest& withBody = fixture.service.requests[0];
    EXPECT_EQ(withBody.url, "https://api.velmora.test/session/reauth/challenge");
    EXPECT_EQ(withBody.method, "POST");
    EXPECT_EQ(withBody.timeout, std::chrono::seconds(60));
    // The vectors are compared whole, so the order of the headers counts, and one header too many
    // fails the test.
    EXPECT_EQ(withBody.headers, (std::vector<HTTPHeaderField>{{"Authorization", "Bearer tok"},
                                                              {"Accept", "application/json"},
                                                              {"Content-Type", "application/json"}}));
    EXPECT_EQ(withBody.body, R"({"purpose":"keys"})");

    const HTTPRequest& others = fixture.service.requests[1];
    // The query has to survive the joining of base and path, with its question mark unescaped.
    EXPECT_EQ(others.url, "https://api.velmora.test/session?scope=others");
    EXPECT_EQ(others.method, "DELETE");
    EXPECT_TRUE(others.body.empty());
    // A request without a body names no content type.
    EXPECT_FALSE(fixture.service.header(1, "Content-Type"));
}

TEST(CognitoFunctionsAPI, JoinsPathsBelowABaseWithOrWithoutAPath) {
    struct Case {
        std::string base;
        std::string expected;
    };
    for (const Case& c : {Case{"https://api.velmora.test/", "https://api.velmora.test/session"},
                          Case{"https://api.velmora.test/v2", "https://api.velmora.test/v2/session"},
                          Case{"https://api.velmora.test:8443/v2/", "https://api.velmora.test:8443/v2/session"}}) {
        // Service and client are new for each case, so request 0 is the one this base produced.
        ScriptedExchanges service;
        ManualExecutor timers;
        service.answer(CannedReply::text(204, ""));
        CognitoAuthClient client({c.base, cognitoTestIdentity, cognitoTestClientID, std::nullopt}, service.execute(),
                                 timers);
        syncWait(client.signOut("t"));
        EXPECT_EQ(service.requests.at(0).url, c.expected);
    }
    ScriptedExchanges service;
    ManualExecutor timers;
    // A bad base URL does not fail the constructor. It shows when a call builds its URL, and the
    // error names the relative path, so the failing call can be told from the message.
    CognitoAuthClient broken({"not a url", cognitoTestIdentity, cognitoTestClientID, std::nullopt}, service.execute(),
                             timers);
    EXPECT_EQ(cognitoTestFailure(broken.signOut("t")), AccountAuthError::malformedResponse("bad url for session"));
    EXPECT_EQ(cognitoTestFailure(broken.recover("a@b.c")),
              AccountAuthError::malformedResponse("bad url for password-reset/start"));
    // Both calls failed before anything was sent.
    EXPECT_TRUE(service.requests.empty());
}

TEST(CognitoFunctionsAPI, UnexpectedStatusesBecomeErrors) {
    struct Case {
        long status;
        std::string body;
        AccountAuthError expected;
    };
    // Sign-out succeeds with 204, so even a 200 is an error here. 401 and 429 are decided by
    // status alone, whatever the body says. For the other statuses the error word is kept only if
    // the body is a JSON object whose "error" is a string; 42, plain text and an array all leave
    // it empty.
    const std::vector<Case> cases{
        {401, R"({"error":"session ended"})", AccountAuthError::make(Code::invalidCredentials)},
        {429, "", AccountAuthError::make(Code::rateLimited)},
        {200, "", AccountAuthError::server(200, std::nullopt)},
        {403, R"({"error":"forbidden"})", AccountAuthError::server(403, std::string("forbidden"))},
        {500, R"({"error":42})", AccountAuthError::server(500, std::nullopt)},
        {500, "Internal Server Error", AccountAuthError::server(500, std::nullopt)},
        {400, R"(["error"])", AccountAuthError::server(400, std::nullopt)},
    };
    for (const auto& c : cases) {
        CognitoClientFixture fixture;
        fixture.service.answer(CannedReply::text(c.status, c.body));
        EXPECT_EQ(cognitoTestFailure(fixture.client->signOut("t")), c.expected) << c.status << " " << c.body;
        EXPECT_TRUE(fixture.reported.empty()) << "the functions API reports nothing";
    }
    CognitoClientFixture fixture;
    // Failures below HTTP keep their own type, so a caller can tell a timeout from a refusal by
    // the service.
    fixture.service.answer(CannedReply::failure(NetworkEgressError(NetworkEgressError::Kind::timedOut)));
    EXPECT_THROW(syncWait(fixture.client->signOut("t")), NetworkEgressError) << "transport failures pass unchanged";
}

TEST(CognitoFunctionsAPI, BearerCallsGoThroughTheGuardAndIdentityCallsDoNot) {
    CognitoClientFixture fixture;
    // The sign-in uses the first two replies, tokens and then registration, and recover uses the
    // third. Only the registration shows up in guardedURLs, though three requests were sent.
    fixture.service.answer(CognitoClientFixture::tokens());
    fixture.service.answer(CognitoClientFixture::registered());
    fixture.service.answer(CannedReply::json(200, {{"sent", true}}));
    (void)syncWait(fixture.client->signIn("a@b.c", "h"));
    syncWait(fixture.client->recover("a@b.c"));
    EXPECT_EQ(fixture.guardedURLs, (std::vector<std::string>{"https://api.velmora.test/session"}));
    EXPECT_EQ(fixture.service.requests.size(), 3u);
}

// Registration waits on the client's timer executor, so these run in virtual time.
struct RegistrationRun {
    // Declared before the handle, so the client and timers still exist when the handle is
    // destroyed.
    CognitoClientFixture fixture;
    JoinHandle<AccountSession> handle;

    // Queues the replies, starts the registration and runs it as far as it gets without time
    // passing. Afterwards the task has either finished or is waiting for its retry, and the test
    // moves the clock from there.
    explicit RegistrationRun(std::vector<CannedReply> replies) {
        for (auto& reply : replies) fixture.service.answer(std::move(reply));
        handle = spawn(fixture.timers, fixture.client->registerSession(functionsTestSession()));
        fixture.timers.runUntilIdle();
    }
};

TEST(CognitoRegistration, RetriesOnceAfterTheWakeDelayForGatewayErrors) {
    // The two replies differ in their bodies, so the error checked at the end shows which answer
    // was kept: the second.
    RegistrationRun twice({CannedReply::text(503, ""), CannedReply::text(503, R"({"error":"waking"})")});
    EXPECT_FALSE(twice.handle.isDone());
    EXPECT_EQ(twice.fixture.service.requests.size(), 1u);
    // The wait is 5000 milliseconds. At 4999 there is still one request, and one millisecond more
    // sends the second, which pins the delay from both sides.
    twice.fixture.timers.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(twice.fixture.service.requests.size(), 1u);
    twice.fixture.timers.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(twice.handle.isDone());
    EXPECT_EQ(twice.fixture.service.requests.size(), 2u);
    EXPECT_EQ(twice.fixture.service.requests[0].url, twice.fixture.service.requests[1].url);
    // Asking for the result rethrows the error of the task. It is caught by hand so that its value
    // can be compared as well as its type.
    try {
        (void)twice.handle.result();
        ADD_FAILURE() << "succeeded";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error, AccountAuthError::server(503, std::string("waking")));
    }

    // Together with 503 above, these are the statuses that earn a retry. When the second answer is
    // 204 the caller gets its own session back with registered set to true and the access token
    // unchanged.
    for (const long status : {500L, 502L, 504L}) {
        RegistrationRun recovered({CannedReply::text(status, ""), CannedReply::text(204, "")});
        recovered.fixture.timers.advance(std::chrono::seconds(5));
        ASSERT_TRUE(recovered.handle.isDone()) << status;
        const AccountSession session = recovered.handle.result();
        EXPECT_EQ(session.registered, true);
        EXPECT_EQ(session.accessToken, "access-1");
    }
}

// A retry is for 500, 502, 503 and 504 alone. 501 is left out although it is a 5xx status, a 200
// is refused because registration expects 204, and a lost connection is not tried again either.
TEST(CognitoRegistration, OtherFailuresAreTheResultAtOnce) {
    struct Case {
        const char* name;
        CannedReply reply;
    };
    const std::vector<Case> cases{
        {"501", CannedReply::text(501, "")},
        {"200 instead of 204", CannedReply::text(200, "")},
        {"401", CannedReply::text(401, "")},
        {"transport", CannedReply::failure(NetworkEgressError(NetworkEgressError::Kind::connectionFailed))},
    };
    for (const auto& c : cases) {
        RegistrationRun run({c.reply});
        EXPECT_TRUE(run.handle.isDone()) << c.name << ": no wait";
        // No pending timer proves that a retry is not merely late: none was scheduled.
        EXPECT_EQ(run.fixture.timers.pendingCount(), 0u) << c.name;
        EXPECT_EQ(run.fixture.service.requests.size(), 1u) << c.name;
        // Any exception type will do, because the table mixes status errors with a transport
        // failure.
        EXPECT_ANY_THROW((void)run.handle.result()) << c.name;
    }
}

// Registration is part of signing in, so tokens already received do not save a sign-in whose
// registration fails twice.
TEST(CognitoRegistration, ASignInWhoseRegistrationKeepsFailingFailsAfterOneRetry) {
    CognitoClientFixture fixture;
    fixture.service.answer(CognitoClientFixture::tokens());
    fixture.service.answer(CannedReply::text(503, ""));
    fixture.service.answer(CannedReply::text(503, ""));
    auto handle = spawn(fixture.timers, fixture.client->signIn("a@b.c", "h"));
    fixture.timers.runUntilIdle();
    EXPECT_FALSE(handle.isDone());
    fixture.timers.advance(std::chrono::seconds(5));
    ASSERT_TRUE(handle.isDone());
    // One request for the tokens and two for the registration; the retry does not fetch tokens
    // again.
    EXPECT_EQ(fixture.service.requests.size(), 3u);
    EXPECT_THROW((void)handle.result(), AccountAuthError);
}

// The signature bytes AB 01 must appear as "ab01" in the request bodies checked below.
SessionReauthCodeStart functionsCodeStart() { return {"c-1", Bytes{0xAB, 0x01}}; }
// The single byte 0F shows that the hex text keeps its leading zero: "0f", not "f".
SessionReauthProof functionsProof() { return {"c-1", "hash-1", Bytes{0x0F}}; }

// One client method with fixed arguments, wrapped so that methods with different results can share
// a loop. The name is also the key by which another test finds the entry, so a change here has to
// be made there too.
struct ReauthCall {
    const char* name;
    std::function<Task<void>(CognitoAuthClient&)> run;
    // The one status this call takes as success, such as 202 for the two calls that start a code.
    long success;
};

// The table is built on first use and the same object is returned from then on. Callers rely on
// this when they take begin() and end() from two separate calls and pass them to one search.
const std::vector<ReauthCall>& reauthCalls() {
    static const std::vector<ReauthCall> calls{
        {"requestReauthChallenge",
         [](CognitoAuthClient& c) -> Task<void> {
             // The client is taken by reference and must live until the task ends. The lambda
             // captures nothing, so the running coroutine does not depend on the function object.
             // The trailing underscore is there because delete is a keyword; the request carries
             // "delete".
             Task<SessionReauthChallenge> t = c.requestReauthChallenge(SessionReauthPurpose::delete_, "tok");
             (void)co_await std::move(t);
         },
         200},
        {"proveReauth",
         [](CognitoAuthClient& c) -> Task<void> {
             Task<std::int64_t> t = c.proveReauth(functionsProof(), "tok");
             (void)co_await std::move(t);
         },
         200},
        {"startSessionReauthCode",
         [](CognitoAuthClient& c) -> Task<void> {
             Task<void> t = c.startSessionReauthCode(functionsCodeStart(), "tok");
             co_await std::move(t);
         },
         202},
        {"verifySessionReauthCode",
         [](CognitoAuthClient& c) -> Task<void> {
             // The spaces and line break around the code must be gone from the request: the body
             // test expects "123456".
             Task<std::int64_t> t = c.verifySessionReauthCode(SessionReauthCodeVerify("c-1", " 123456\n"), "tok");
             (void)co_await std::move(t);
         },
         200},
        {"startDeleteAccountCode",
         [](CognitoAuthClient& c) -> Task<void> {
             Task<void> t = c.startDeleteAccountCode(functionsCodeStart(), "tok");
             co_await std::move(t);
         },
         202},
        {"deleteAccount(codeVerify)",
         [](CognitoAuthClient& c) -> Task<void> {
             Task<void> t = c.deleteAccount("tok", SessionReauthCodeVerify("c-1", "123456"));
             co_await std::move(t);
         },
         200},
        {"signOutOtherSessions",
         [](CognitoAuthClient& c) -> Task<void> {
             Task<void> t = c.signOutOtherSessions("tok");
             co_await std::move(t);
         },
         204},
    };
    return calls;
}

TEST(CognitoReauthRefusals, TheServicesRefusalWordsBecomeReauthenticationCases) {
    struct Case {
        long status;
        std::string body;
        AccountAuthError expected;
    };
    // A word is translated only together with its status: commitment_missing means something with
    // 409 but stays a plain server error with 400. The comparison is case-sensitive, so
    // REAUTH_REQUIRED is not recognised. 401 and 429 need no body, while a 403 without a word
    // stays a server error.
    const std::vector<Case> cases{
        {400, R"({"error":"reauth_unavailable"})", AccountAuthError::make(Code::reauthUnavailable)},
        {400, R"({"error":"password_required"})", AccountAuthError::make(Code::reauthPasswordRequired)},
        {403, R"({"error":"reauth_required"})", AccountAuthError::make(Code::reauthRequired)},
        {403, R"({"error":"reauth_failed"})", AccountAuthError::make(Code::reauthFailed)},
        {403, R"({"error":"invalid_code"})", AccountAuthError::make(Code::codeExpiredOrInvalid)},
        {409, R"({"error":"commitment_missing"})", AccountAuthError::make(Code::reauthCommitmentMissing)},
        {401, "", AccountAuthError::make(Code::sessionEnded)},
        {429, "", AccountAuthError::make(Code::rateLimited)},
        {403, R"({"error":"REAUTH_REQUIRED"})", AccountAuthError::server(403, std::string("REAUTH_REQUIRED"))},
        {409, R"({"error":"conflict"})", AccountAuthError::server(409, std::string("conflict"))},
        {400, R"({"error":"commitment_missing"})", AccountAuthError::server(400, std::string("commitment_missing"))},
        {403, "", AccountAuthError::server(403, std::nullopt)},
    };
    // Each of the 7 calls meets all 12 answers, because these calls must share one translation. A
    // call added to the table is held to it as well.
    for (const auto& call : reauthCalls()) {
        for (const auto& c : cases) {
            CognitoClientFixture fixture;
            fixture.service.answer(CannedReply::text(c.status, c.body));
            EXPECT_EQ(cognitoTestFailure(call.run(*fixture.client)), c.expected)
                << call.name << " " << c.status << " " << c.body;
        }
        CognitoClientFixture fixture;
        // Sends a 2xx status that belongs to another call: 202 to those that expect 200, and 200
        // to the rest. The body "{}" has no error word, so the error carries the status alone.
        fixture.service.answer(CannedReply::text(call.success == 200 ? 202 : 200, "{}"));
        EXPECT_EQ(cognitoTestFailure(call.run(*fixture.client)),
                  AccountAuthError::server(call.success == 200 ? 202 : 200, std::nullopt))
            << call.name << ": only its own success status counts";
    }
}

// Covers the calls that send a body; signOutOtherSessions has none and is checked in the first
// test.
TEST(CognitoReauthRequests, EachCallSendsItsPathAndBody) {
    struct Case {
        const char* name;
        std::string reply;
        std::string url;
        nlohmann::json body;
    };
    const std::string expiry = R"({"expires_at": 1900000000})";
    // Three calls share the session/reauth URL and two share account-delete, so the fields in the
    // body are what tells them apart. A start sends a signature, a verification sends a code, and
    // a proof sends a hash with a signature.
    const std::vector<Case> cases{
        {"requestReauthChallenge", "", "https://api.velmora.test/session/reauth/challenge", {{"purpose", "delete"}}},
        {"proveReauth", expiry, "https://api.velmora.test/session/reauth",
         {{"challenge_id", "c-1"}, {"auth_hash", "hash-1"}, {"signature", "0f"}}},
        {"startSessionReauthCode", "", "https://api.velmora.test/session/reauth",
         {{"challenge_id", "c-1"}, {"signature", "ab01"}}},
        {"verifySessionReauthCode", expiry, "https://api.velmora.test/session/reauth",
         {{"challenge_id", "c-1"}, {"code", "123456"}}},
        {"startDeleteAccountCode", "", "https://api.velmora.test/functions/v1/account-delete",
         {{"challenge_id", "c-1"}, {"signature", "ab01"}}},
        {"deleteAccount(codeVerify)", "", "https://api.velmora.test/functions/v1/account-delete",
         {{"challenge_id", "c-1"}, {"code", "123456"}}},
    };
    // The only reply too long for the table. The loop uses it for requestReauthChallenge, whose
    // own reply entry is left blank.
    const std::string challengeReply = nlohmann::json{{"challenge_id", "3d7a1c52-0d4f-4b9a-9e1f-5c2b8a6d4e30"},
                                                      {"account_id", "7f0c2a4e-1b2c-4d3e-8f9a-0b1c2d3e4f50"},
                                                      {"session_id", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                                                      {"nonce", std::string(64, 'a')},
                                                      {"expires_at", 1900000000}}
                                           .dump();
    for (const auto& c : cases) {
        // The names are compared as strings because comparing two char pointers would compare
        // addresses, not text.
        const auto call = std::find_if(reauthCalls().begin(), reauthCalls().end(),
                                       [&](const ReauthCall& r) { return std::string(r.name) == c.name; });
        // Stops at a name that is not in the table, before the end iterator is dereferenced.
        ASSERT_NE(call, reauthCalls().end());
        CognitoClientFixture fixture;
        fixture.service.answer(CannedReply::text(call->success,
                                                 c.name == std::string("requestReauthChallenge") ? challengeReply : c.reply));
        syncWait(call->run(*fixture.client));
        ASSERT_EQ(fixture.service.requests.size(), 1u) << c.name;
        EXPECT_EQ(fixture.service.requests[0].method, "POST") << c.name;
        EXPECT_EQ(fixture.service.requests[0].url, c.url) << c.name;
        EXPECT_EQ(fixture.service.header(0, "Authorization"), "Bearer tok") << c.name;
        EXPECT_EQ(fixture.service.header(0, "Content-Type"), "application/json") << c.name;
        // Compared as parsed JSON, so the order of the keys does not matter, but an extra or
        // missing field does.
        EXPECT_EQ(fixture.service.body(0), c.body) << c.name;
    }
}

// The reply names the purpose "sessions" while the call asked for keys. The challenge must carry
// the purpose that was asked for, so the answer cannot change what the caller is about to approve.
TEST(CognitoReauthRequests, TheChallengeIsReadWithTheAskedPurpose) {
    CognitoClientFixture fixture;
    const std::string nonceHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    fixture.service.answer(CannedReply::json(200, {{"challenge_id", "3d7a1c52-0d4f-4b9a-9e1f-5c2b8a6d4e30"},
                                                   {"account_id", "7f0c2a4e-1b2c-4d3e-8f9a-0b1c2d3e4f50"},
                                                   {"session_id", "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                                                   {"nonce", nonceHex},
                                                   {"expires_at", 1900000000},
                                                   {"purpose", "sessions"}}));
    const auto challenge = syncWait(fixture.client->requestReauthChallenge(SessionReauthPurpose::keys, "tok"));
    EXPECT_EQ(challenge.purpose, SessionReauthPurpose::keys);
    EXPECT_EQ(challenge.challengeID, "3d7a1c52-0d4f-4b9a-9e1f-5c2b8a6d4e30");
    // Turning the bytes back into hex gives the text that was sent, so the 64 digits were decoded
    // to 32 bytes and not kept as characters.
    EXPECT_EQ(lowerHex(challenge.nonce), nonceHex);
    EXPECT_EQ(challenge.expiresAt, 1900000000);

    // An answer with missing fields is an error as a whole; the caller never gets a half-filled
    // challenge.
    fixture.service.answer(CannedReply::json(200, {{"challenge_id", "x"}}));
    EXPECT_EQ(cognitoTestFailure(fixture.client->requestReauthChallenge(SessionReauthPurpose::keys, "tok")),
              AccountAuthError::malformedResponse("reauth challenge"));
}

TEST(CognitoReauthExpiry, OnlyAPositiveWholeNumberWithinRangeIsAWindowEnd) {
    struct Case {
        std::string body;
        std::optional<std::int64_t> expected;
    };
    // A number written as 1.9e9 counts because its value is whole. The largest accepted value is
    // 9223372036854775807, and one more is refused in both notations. The floating-point case
    // matters because INT64_MAX converted to double rounds up to that same refused value, so a
    // check using "at most" on doubles would let it through and overflow the conversion. Booleans,
    // numeric strings and other key names do not count.
    const std::vector<Case> cases{
        {R"({"expires_at": 1900000000})", 1900000000},
        {R"({"expires_at": 1})", 1},
        {R"({"expires_at": 1.9e9})", 1900000000},
        {R"({"expires_at": 9223372036854775807})", INT64_MAX},
        {R"({"expires_at": 9223372036854775808})", std::nullopt},
        {R"({"expires_at": 9.223372036854775808e18})", std::nullopt},
        {R"({"expires_at": 0})", std::nullopt},
        {R"({"expires_at": -5})", std::nullopt},
        {R"({"expires_at": 12.5})", std::nullopt},
        {R"({"expires_at": true})", std::nullopt},
        {R"({"expires_at": "1900000000"})", std::nullopt},
        {R"({"expiresAt": 1900000000})", std::nullopt},
        {R"([1900000000])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Both ways out are checked: a returned value has to equal the expected one, which fails
        // if none was expected, and an exception is right only for a case without an expected
        // value.
        try {
            const std::int64_t value = CognitoAuthClient::parseReauthExpiry(cognitoTestBytes(c.body));
            EXPECT_EQ(std::optional<std::int64_t>(value), c.expected) << c.body;
        } catch (const AccountAuthError& error) {
            EXPECT_FALSE(c.expected) << c.body;
            EXPECT_EQ(error, AccountAuthError::malformedResponse("reauth answer")) << c.body;
        }
    }
}

// Deletion without a code has a narrower translation than the calls in reauthCalls. A 401 becomes
// notSignedIn here, not sessionEnded, and reauth_failed or commitment_missing stay plain server
// errors.
TEST(CognitoPlainDeletion, TranslatesOnlyItsOwnTwoRefusals) {
    struct Case {
        long status;
        std::string body;
        // Empty means that the call should succeed.
        std::optional<AccountAuthError> expected;
    };
    const std::vector<Case> cases{
        {200, "", std::nullopt},
        {403, R"({"error":"reauth_required"})", AccountAuthError::make(Code::reauthRequired)},
        {401, "", AccountAuthError::notSignedIn()},
        {403, R"({"error":"reauth_failed"})", AccountAuthError::server(403, std::string("reauth_failed"))},
        {409, R"({"error":"commitment_missing"})", AccountAuthError::server(409, std::string("commitment_missing"))},
        {204, "", AccountAuthError::server(204, std::nullopt)},
    };
    for (const auto& c : cases) {
        CognitoClientFixture fixture;
        fixture.service.answer(CannedReply::text(c.status, c.body));
        if (c.expected) {
            EXPECT_EQ(cognitoTestFailure(fixture.client->deleteAccount("tok")), *c.expected) << c.status << c.body;
        } else {
            syncWait(fixture.client->deleteAccount("tok"));
        }
        EXPECT_EQ(fixture.service.requests.at(0).url, "https://api.velmora.test/functions/v1/account-delete");
        // With nothing to say the call still sends an empty JSON object and its content type. The
        // URL is the one used for deletion with a code, so the body is what separates the two
        // requests.
        EXPECT_EQ(fixture.service.requests.at(0).body, "{}");
        EXPECT_EQ(fixture.service.header(0, "Content-Type"), "application/json");
    }
}

TEST(CognitoPasswordUpdate, SendsTheHashesAndReadsUnchanged) {
    struct Case {
        long status;
        std::string body;
        std::optional<AccountAuthError> expected;
    };
    // Both 204 and 200 mean success, except that a 200 whose "unchanged" is the JSON value true is
    // reported as passwordUnchanged. The string "true", a body that is not JSON and an array all
    // count as a changed password. reauth_required is not translated by this method.
    const std::vector<Case> cases{
        {204, "", std::nullopt},
        {200, R"({"unchanged": true})", AccountAuthError::make(Code::passwordUnchanged)},
        {200, R"({"unchanged": false})", std::nullopt},
        {200, R"({"unchanged": "true"})", std::nullopt},
        {200, "not json", std::nullopt},
        {200, "[true]", std::nullopt},
        {400, R"({"error":"invalid_credentials"})", AccountAuthError::make(Code::invalidCredentials)},
        {401, "", AccountAuthError::make(Code::invalidCredentials)},
        {429, "", AccountAuthError::make(Code::rateLimited)},
        {403, R"({"error":"reauth_required"})", AccountAuthError::server(403, std::string("reauth_required"))},
        {400, R"({"error":"weak"})", AccountAuthError::server(400, std::string("weak"))},
    };
    for (const auto& c : cases) {
        CognitoClientFixture fixture;
        fixture.service.answer(CannedReply::text(c.status, c.body));
        if (c.expected) {
            EXPECT_EQ(cognitoTestFailure(fixture.client->updatePassword("tok", "new-h", std::string("old-h"))),
                      *c.expected)
                << c.status << c.body;
        } else {
            syncWait(fixture.client->updatePassword("tok", "new-h", std::string("old-h")));
        }
        // Checked after failures too, since the request is the same whatever the answer was.
        EXPECT_EQ(fixture.service.requests.at(0).method, "PUT");
        EXPECT_EQ(fixture.service.requests.at(0).url, "https://api.velmora.test/session/password");
        EXPECT_EQ(fixture.service.body(0), (nlohmann::json{{"password", "new-h"}, {"current_password", "old-h"}}));
    }
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::text(204, ""));
    syncWait(fixture.client->updatePassword("tok", "new-h", std::nullopt));
    // Without a current password the key is left out altogether. Sending it as null would fail
    // this exact comparison.
    EXPECT_EQ(fixture.service.body(0), (nlohmann::json{{"password", "new-h"}}));
}

// Like ReauthCall, but it holds the expected path and body in place of a success status, because
// each reset call has one fixed request however it is answered.
struct ResetCall {
    const char* name;
    std::function<Task<void>(CognitoAuthClient&)> run;
    // Relative to the API base, which the test puts in front with a slash.
    std::string path;
    nlohmann::json body;
};

// Built once and shared, so iterators from separate calls belong to the same vector.
const std::vector<ResetCall>& resetCalls() {
    static const std::vector<ResetCall> calls{
        {"recover",
         [](CognitoAuthClient& c) -> Task<void> {
             // The address is sent as typed: the expected body keeps both capitals.
             Task<void> t = c.recover("Ann@Example.com");
             co_await std::move(t);
         },
         "password-reset/start", {{"email", "Ann@Example.com"}}},
        {"requestPasswordResetChallenge",
         [](CognitoAuthClient& c) -> Task<void> {
             Task<PasswordResetChallenge> t = c.requestPasswordResetChallenge("ann@example.com", "778899");
             (void)co_await std::move(t);
         },
         "password-reset/challenge", {{"email", "ann@example.com"}, {"code", "778899"}}},
        {"confirmPasswordReset",
         [](CognitoAuthClient& c) -> Task<void> {
             Task<void> t = c.confirmPasswordReset("rc-1", "new-hash", "5151");
             co_await std::move(t);
         },
         "password-reset/confirm", {{"challengeId", "rc-1"}, {"newAuthHash", "new-hash"}, {"signature", "5151"}}},
    };
    return calls;
}

TEST(CognitoPasswordReset, RequestsCarryNoTokenAndStatusesMapPerCall) {
    // The recovery key travels as Base64 text around a JSON object whose byte fields are Base64
    // themselves, so the reply has to be wrapped twice to be readable.
    const std::string wrapped = Base64::encode(std::string_view(
        R"({"ciphertext":"AAEC","nonce":"AAECAwQFBgcICQoL","tag":"AAECAwQFBgcICQoLDA0ODw==","epoch":1})"));
    const std::string challenge = nlohmann::json{{"challengeId", "rc-1"}, {"accountId", "acc"},
                                                 {"nonce", std::string(64, 'b')}, {"expiresAt", 1900000000},
                                                 {"protectedVaultKeyRecovery", wrapped}}
                                      .dump();
    struct Case {
        const char* call;
        long status;
        std::string body;
        std::optional<AccountAuthError> expected;
    };
    // An empty expected error marks the cases that should succeed.
    const auto none = std::optional<AccountAuthError>();
    // Each call has its own translation. invalid_code counts only with 400 and only for the
    // challenge, and reset_failed only with 403 for the confirmation. 401 stays a server error
    // since there is no session that could have ended. A 200 is not enough either: "sent" and "ok"
    // must be the JSON value true, so false, the string "true" or an empty body is a malformed
    // response.
    const std::vector<Case> cases{
        {"recover", 200, R"({"sent": true})", none},
        {"recover", 200, R"({"sent": false})", AccountAuthError::malformedResponse("password reset start")},
        {"recover", 200, "", AccountAuthError::malformedResponse("password reset start")},
        {"recover", 202, R"({"sent": true})", AccountAuthError::server(202, std::nullopt)},
        {"recover", 429, "", AccountAuthError::make(Code::rateLimited)},
        {"recover", 401, R"({"error":"nope"})", AccountAuthError::server(401, std::string("nope"))},
        {"requestPasswordResetChallenge", 200, challenge, none},
        {"requestPasswordResetChallenge", 200, R"({"challengeId":"rc-1"})",
         AccountAuthError::malformedResponse("password reset challenge")},
        {"requestPasswordResetChallenge", 400, R"({"error":"invalid_code"})",
         AccountAuthError::make(Code::codeExpiredOrInvalid)},
        {"requestPasswordResetChallenge", 400, R"({"error":"bad_email"})",
         AccountAuthError::server(400, std::string("bad_email"))},
        {"requestPasswordResetChallenge", 400, "", AccountAuthError::server(400, std::nullopt)},
        {"requestPasswordResetChallenge", 429, "", AccountAuthError::make(Code::rateLimited)},
        {"requestPasswordResetChallenge", 403, R"({"error":"invalid_code"})",
         AccountAuthError::server(403, std::string("invalid_code"))},
        {"confirmPasswordReset", 200, R"({"ok": true})", none},
        {"confirmPasswordReset", 200, R"({"ok": "true"})", AccountAuthError::malformedResponse("password reset confirm")},
        {"confirmPasswordReset", 403, R"({"error":"reset_failed"})", AccountAuthError::make(Code::codeExpiredOrInvalid)},
        {"confirmPasswordReset", 403, R"({"error":"other"})", AccountAuthError::server(403, std::string("other"))},
        {"confirmPasswordReset", 429, "", AccountAuthError::make(Code::rateLimited)},
        {"confirmPasswordReset", 401, "", AccountAuthError::server(401, std::nullopt)},
    };
    for (const auto& c : cases) {
        const auto call = std::find_if(resetCalls().begin(), resetCalls().end(),
                                       [&](const ResetCall& r) { return std::string(r.name) == c.call; });
        ASSERT_NE(call, resetCalls().end());
        CognitoClientFixture fixture;
        fixture.service.answer(CannedReply::text(c.status, c.body));
        if (c.expected) {
            EXPECT_EQ(cognitoTestFailure(call->run(*fixture.client)), *c.expected) << c.call << " " << c.status << c.body;
        } else {
            syncWait(call->run(*fixture.client));
        }
        // One request in every case, so none of these answers, 429 included, leads to a retry.
        ASSERT_EQ(fixture.service.requests.size(), 1u);
        const HTTPRequest& request = fixture.service.requests[0];
        EXPECT_EQ(request.url, std::string(cognitoTestAPI) + "/" + call->path) << c.call;
        EXPECT_EQ(request.method, "POST");
        // Comparing the full list proves that no Authorization header is sent, since an extra
        // field would make the vectors differ.
        EXPECT_EQ(request.headers, (std::vector<HTTPHeaderField>{{"Accept", "application/json"},
                                                                 {"Content-Type", "application/json"}}))
            << c.call;
        EXPECT_EQ(fixture.service.body(0), call->body) << c.call;
        EXPECT_TRUE(fixture.guardedURLs.empty()) << c.call << ": no session, no guard";
    }
}

} // namespace
} // namespace velmora
