/*
 * Runs CognitoAuthClient against scripted HTTP answers and checks, call by call, the outcome, the
 * requests sent and the failures reported. Most tests queue replies on a CognitoClientFixture in
 * the order the client will ask for them, run one client call to its end, then read the recorded
 * requests back by index. User-pool calls and the registration call share that one queue and that
 * one index, so an extra or missing request shifts every later number. Two tests build the client
 * by hand to see what it does when collaborators are left out, and two call its static functions
 * without any client.
 */
#include "tests/core/account_cognito/CognitoTestSupport.hpp"

#include "core/account/AccountServiceConfig.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "tests/support/LogCapture.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;
using Code = AccountAuthError::Code;

// Has the same value as the default account in cognitoTestAccessToken; the checks on
// session.userID hold only while the two agree.
const std::string signInAccount = "7f0c2a4e-1b2c-4d3e-8f9a-0b1c2d3e4f50";

// mapped() takes a stored exception and gives the error the account layer shows. Service errors
// are sorted by their code, and a code with no row of its own falls back to server() with the HTTP
// status. The service's text is carried over only for a rejected password: "Password too short"
// survives, while "boom" on a 500 becomes server(500) with no detail.
TEST(CognitoMapped, UserPoolErrorsBecomeTheAccountLayersCases) {
    struct Case {
        std::exception_ptr error;
        AccountAuthError expected;
    };
    // The default message "m" stands in the input of most rows but in none of the expected values.
    // Passing std::nullopt instead covers an answer that had no message.
    auto service = [](std::optional<std::string> code, int status, std::optional<std::string> message = "m") {
        return std::make_exception_ptr(CognitoServiceError(std::move(code), std::move(message), status));
    };
    // An error that is already an AccountAuthError comes back unchanged, and transport or decoding
    // errors become server(0) since they carry no HTTP status. The last row shows that codes are
    // matched with their case: the lower-case name is treated as unknown and gives server(400),
    // not invalidCredentials.
    const std::vector<Case> cases{
        {std::make_exception_ptr(AccountAuthError::malformedResponse("non-HTTP response")),
         AccountAuthError::malformedResponse("non-HTTP response")},
        {std::make_exception_ptr(NetworkEgressError(NetworkEgressError::Kind::connectionFailed)),
         AccountAuthError::server(0, std::nullopt)},
        {std::make_exception_ptr(CognitoResponseDecodingError("x")), AccountAuthError::server(0, std::nullopt)},
        {service("NotAuthorizedException", 400), AccountAuthError::make(Code::invalidCredentials)},
        {service("UserNotFoundException", 400), AccountAuthError::make(Code::invalidCredentials)},
        {service("UserNotConfirmedException", 400), AccountAuthError::make(Code::invalidCredentials)},
        {service("UsernameExistsException", 400), AccountAuthError::make(Code::emailTaken)},
        {service("AliasExistsException", 400), AccountAuthError::make(Code::emailTaken)},
        {service("TooManyRequestsException", 429), AccountAuthError::make(Code::rateLimited)},
        {service("LimitExceededException", 400), AccountAuthError::make(Code::rateLimited)},
        {service("TooManyFailedAttemptsException", 400), AccountAuthError::make(Code::rateLimited)},
        {service("InvalidPasswordException", 400, "Password too short"),
         AccountAuthError::passwordRejected("Password too short")},
        {service("PasswordHistoryPolicyViolationException", 400, std::nullopt),
         AccountAuthError::passwordRejected(std::nullopt)},
        {service("CodeMismatchException", 400), AccountAuthError::make(Code::codeExpiredOrInvalid)},
        {service("ExpiredCodeException", 400), AccountAuthError::make(Code::codeExpiredOrInvalid)},
        {service("InternalErrorException", 500, "boom"), AccountAuthError::server(500, std::nullopt)},
        {service(std::nullopt, 503), AccountAuthError::server(503, std::nullopt)},
        {service("notauthorizedexception", 400), AccountAuthError::server(400, std::nullopt)},
    };
    // These rows have no name, so the index printed here is what identifies a failing one;
    // inserting a row shifts the numbers after it.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(CognitoAuthClient::mapped(cases[i].error), cases[i].expected)
            << "case " << i << ": " << CognitoAuthClient::mapped(cases[i].error).debugDescription();
    }
}

// A password sign-in is two requests: InitiateAuth at the user pool, then a POST to the API that
// registers the session with the new access token. The session comes back marked as registered
// only after the second one.
TEST(CognitoSignIn, SendsTheAuthHashThenRegistersTheSession) {
    CognitoClientFixture fixture;
    // Replies are handed out first in, first out. Swapping these two would give InitiateAuth the
    // empty 204 answer and no tokens.
    fixture.service.answer(CognitoClientFixture::tokens());
    fixture.service.answer(CognitoClientFixture::registered());
    const AccountSession session = syncWait(fixture.client->signIn("Ann@Example.com", "a1b2"));

    // ASSERT rather than EXPECT, because requests[1] below is an unchecked index and would read
    // past the end if registration had not been sent.
    ASSERT_EQ(fixture.service.requests.size(), 2u);
    EXPECT_EQ(fixture.service.target(0), "AWSCognitoIdentityProviderService.InitiateAuth");
    const auto body = fixture.service.body(0);
    EXPECT_EQ(body.at("AuthFlow"), "USER_PASSWORD_AUTH");
    // Compared as a whole object, so an added parameter fails as well. The address goes out with
    // the capitals that were typed, and the hash travels in the PASSWORD field.
    EXPECT_EQ(body.at("AuthParameters"), (nlohmann::json{{"USERNAME", "Ann@Example.com"}, {"PASSWORD", "a1b2"}}));
    EXPECT_EQ(body.at("ClientId"), cognitoTestClientID);
    // The conversion to std::string throws if trace_id is not a JSON string, so the length check
    // below also relies on its type.
    const std::string traceID = body.at("ClientMetadata").at("trace_id");
    EXPECT_EQ(traceID.size(), 32u);

    const HTTPRequest& registration = fixture.service.requests[1];
    EXPECT_EQ(registration.method, "POST");
    EXPECT_EQ(registration.url, "https://api.velmora.test/session");
    EXPECT_EQ(fixture.service.header(1, "Authorization"), "Bearer " + cognitoTestAccessToken());

    EXPECT_EQ(session.accessToken, cognitoTestAccessToken());
    EXPECT_EQ(session.refreshToken, "refresh-1");
    EXPECT_EQ(session.userID, signInAccount);
    // The scripted tokens carry no ID token, so the typed address is kept as it was, capitals
    // included.
    EXPECT_EQ(session.email, "Ann@Example.com");
    // The expiry is the client's clock plus ExpiresIn: 700000000 + 3600 = 700003600.
    EXPECT_EQ(session.expiresAt, Date(cognitoTestNow + 3600));
    EXPECT_EQ(session.registered, true);
    EXPECT_TRUE(fixture.reported.empty());
}

// Whatever makes the InitiateAuth call fail, the failure is reported exactly once, with the HTTP
// status if there was one and the trace ID from the request body. That shared ID is what ties a
// report to its request.
TEST(CognitoSignIn, AFailedCallIsReportedOnceWithTheTraceIDItSent) {
    struct Case {
        CannedReply reply;
        AccountAuthError expected;
        // Kept apart from the expected error because the two differ when no HTTP answer arrived:
        // the caller sees server(0), while the report has an empty status rather than 0.
        std::optional<int> reportedStatus;
    };
    // The last row has a body that is not JSON, so no service code can be read from it; the status
    // alone still gives server(500) and a report with 500.
    const std::vector<Case> cases{
        {CognitoClientFixture::serviceError(400, "NotAuthorizedException"),
         AccountAuthError::make(Code::invalidCredentials), 400},
        {CannedReply::failure(NetworkEgressError(NetworkEgressError::Kind::connectionFailed)),
         AccountAuthError::server(0, std::nullopt), std::nullopt},
        {CannedReply::failure(AccountAuthError::malformedResponse("non-HTTP response")),
         AccountAuthError::malformedResponse("non-HTTP response"), std::nullopt},
        {CannedReply::text(500, "oops"), AccountAuthError::server(500, std::nullopt), 500},
    };
    for (const auto& c : cases) {
        // A new fixture for each row keeps the report count at one and makes body(0) this row's
        // own request.
        CognitoClientFixture fixture;
        fixture.service.answer(c.reply);
        EXPECT_EQ(cognitoTestFailure(fixture.client->signIn("ann@example.com", "h")), c.expected)
            << c.expected.debugDescription();
        ASSERT_EQ(fixture.reported.size(), 1u);
        EXPECT_EQ(fixture.reported[0].status, c.reportedStatus);
        EXPECT_EQ(fixture.reported[0].traceID, fixture.service.body(0).at("ClientMetadata").at("trace_id"));
    }
}

// Cancelling is not a failure of the service, so CancelledError must pass through without becoming
// an AccountAuthError and without a report. The test calls syncWait itself because
// cognitoTestFailure accepts nothing but an AccountAuthError.
TEST(CognitoSignIn, ACancelledCallStaysACancellationAndIsNotReported) {
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::failure(CancelledError()));
    EXPECT_THROW(syncWait(fixture.client->signIn("ann@example.com", "h")), CancelledError);
    EXPECT_TRUE(fixture.reported.empty());
}

// Valid tokens are not enough: when the API refuses the registration, the whole sign-in fails and
// no session is returned. The "error" field of the answer becomes the detail of the server error.
// Nothing is reported here, unlike a failure of the InitiateAuth call itself.
TEST(CognitoSignIn, ARegistrationFailureFailsTheSignInUnreported) {
    CognitoClientFixture fixture;
    fixture.service.answer(CognitoClientFixture::tokens());
    fixture.service.answer(CannedReply::json(403, {{"error", "account_locked"}}));
    EXPECT_EQ(cognitoTestFailure(fixture.client->signIn("ann@example.com", "h")),
              AccountAuthError::server(403, std::string("account_locked")));
    EXPECT_TRUE(fixture.reported.empty());
}

// Calls session() directly, the step that turns a token answer into an AccountSession. A session
// needs an access token with an account_id and our client_id, plus a refresh token that is either
// new or kept from before. An ID token is optional, but when present its aud must be our client.
TEST(CognitoSessionFromTokens, ChecksTheTokensBeforeMakingASession) {
    // Each token is wrong in one respect, so a row can fail for one reason only: noAccount still
    // names our client, and noClient still names the account. The address inside idForUs differs
    // from the typed one, which shows which of the two wins.
    const std::string otherClient = cognitoTestAccessToken(signInAccount, "zzzzzzzzzzzzzzzzzzzzzzzzz");
    const std::string noAccount = cognitoTestJWT({{"client_id", cognitoTestClientID}});
    const std::string noClient = cognitoTestJWT({{"account_id", signInAccount}});
    const std::string idForUs = cognitoTestJWT({{"aud", cognitoTestClientID}, {"email", "claimed@example.com"}});
    const std::string idWithoutEmail = cognitoTestJWT({{"aud", cognitoTestClientID}});
    const std::string idForOthers = cognitoTestJWT({{"aud", "another"}, {"email", "x@example.com"}});
    // A row with a diagnostic expects a failure, and its expectedEmail and expectedRefresh are not
    // looked at; this is why they come last and have defaults. A row without one expects a session
    // with exactly those two values.
    struct Case {
        const char* name;
        std::optional<CognitoAuthenticationResult> result;
        std::optional<std::string> email;
        std::optional<std::string> keeping;
        std::optional<std::string> diagnostic; // the failure expected, or none
        std::optional<std::string> expectedEmail = std::nullopt;
        std::string expectedRefresh = "";
    };
    const std::string access = cognitoTestAccessToken();
    // The result's first four values are access token, lifetime in seconds, ID token and refresh
    // token. A refresh token in the answer beats the kept one ("new" over "kept"), and an address
    // in the ID token beats the typed one. A missing client_id or aud gives the same diagnostic as
    // a wrong one, so absence never counts as a match.
    const std::vector<Case> cases{
        {"no result", std::nullopt, std::nullopt, std::nullopt, "no tokens in Cognito's answer"},
        {"no access token", CognitoAuthenticationResult{std::nullopt, 3600, std::nullopt, "r", std::nullopt},
         std::nullopt, std::nullopt, "no tokens in Cognito's answer"},
        {"no refresh token and none kept", CognitoAuthenticationResult{access, 3600, std::nullopt, std::nullopt, {}},
         std::nullopt, std::nullopt, "no tokens in Cognito's answer"},
        {"refresh token kept", CognitoAuthenticationResult{access, 3600, std::nullopt, std::nullopt, {}}, std::nullopt,
         "kept", std::nullopt, std::nullopt, "kept"},
        {"refresh token replaced", CognitoAuthenticationResult{access, 3600, std::nullopt, "new", {}}, std::nullopt,
         "kept", std::nullopt, std::nullopt, "new"},
        {"no account_id", CognitoAuthenticationResult{noAccount, 3600, std::nullopt, "r", {}}, std::nullopt,
         std::nullopt, "access token has no account_id"},
        {"no client_id", CognitoAuthenticationResult{noClient, 3600, std::nullopt, "r", {}}, std::nullopt,
         std::nullopt, "access token is for another app client"},
        {"another app client", CognitoAuthenticationResult{otherClient, 3600, std::nullopt, "r", {}}, std::nullopt,
         std::nullopt, "access token is for another app client"},
        {"ID token for another client", CognitoAuthenticationResult{access, 3600, idForOthers, "r", {}},
         std::string("typed@example.com"), std::nullopt, "ID token is for another app client"},
        {"ID token without aud", CognitoAuthenticationResult{access, 3600, cognitoTestJWT({{"email", "e"}}), "r", {}},
         std::nullopt, std::nullopt, "ID token is for another app client"},
        {"ID token email replaces typed", CognitoAuthenticationResult{access, 3600, idForUs, "r", {}},
         std::string("typed@example.com"), std::nullopt, std::nullopt, "claimed@example.com", "r"},
        {"ID token without email keeps typed", CognitoAuthenticationResult{access, 3600, idWithoutEmail, "r", {}},
         std::string("typed@example.com"), std::nullopt, std::nullopt, "typed@example.com", "r"},
        {"no ID token, no email", CognitoAuthenticationResult{access, 3600, std::nullopt, "r", {}}, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, "r"},
    };
    // One fixture serves all rows because session() sends nothing; no reply is queued, so a
    // request would fail the test.
    CognitoClientFixture fixture;
    for (const auto& c : cases) {
        try {
            const AccountSession made = fixture.client->session(c.result, c.email, c.keeping);
            // Reached only if session() did not throw. A row that expected a diagnostic fails
            // here, since the catch branch below is then skipped.
            EXPECT_FALSE(c.diagnostic) << c.name << ": made a session";
            EXPECT_EQ(made.email, c.expectedEmail) << c.name;
            EXPECT_EQ(made.refreshToken, c.expectedRefresh) << c.name;
            EXPECT_EQ(made.userID, signInAccount) << c.name;
            EXPECT_EQ(made.expiresAt, Date(cognitoTestNow + 3600)) << c.name;
            // session() only builds the value. The flag turns true later, in the calls that go on
            // to register with the API.
            EXPECT_EQ(made.registered, false) << c.name;
        } catch (const AccountAuthError& error) {
            // Guards the dereference on the next line: for a row that expected a session the
            // diagnostic is empty, and the unexpected error is printed instead.
            ASSERT_TRUE(c.diagnostic) << c.name << ": " << error.debugDescription();
            EXPECT_EQ(error, AccountAuthError::malformedResponse(*c.diagnostic)) << c.name;
        }
    }
}

// A refresh may or may not bring a new refresh token. Without one the caller's token stays in the
// session, as losing it would leave nothing to refresh with next time. No registration follows, so
// the session is not marked as registered.
TEST(CognitoRefresh, KeepsOrReplacesTheRefreshTokenAndIsNotRegistered) {
    CognitoClientFixture fixture;
    fixture.service.answer(CognitoClientFixture::tokens(std::nullopt));
    fixture.service.answer(CognitoClientFixture::tokens(std::string("rotated")));
    // Both calls pass the same old token, so the difference in the results comes from the answers
    // alone: the first has no RefreshToken field, the second has "rotated".
    const AccountSession kept = syncWait(fixture.client->refresh("old-refresh"));
    const AccountSession rotated = syncWait(fixture.client->refresh("old-refresh"));
    EXPECT_EQ(kept.refreshToken, "old-refresh");
    EXPECT_EQ(rotated.refreshToken, "rotated");
    EXPECT_EQ(kept.registered, false);
    // A refresh is given no address, and this answer has no ID token to take one from.
    EXPECT_FALSE(kept.email);
    ASSERT_EQ(fixture.service.requests.size(), 2u) << "no registration after a refresh";
    EXPECT_EQ(fixture.service.target(0), "AWSCognitoIdentityProviderService.GetTokensFromRefreshToken");
    EXPECT_EQ(fixture.service.body(0).at("RefreshToken"), "old-refresh");
}

// A refused refresh means something else than a refused sign-in: NotAuthorizedException becomes
// sessionRevoked here, while mapped() turns it into invalidCredentials. Reporting differs too: an
// AccountAuthError thrown by the executor is reported by signIn but not by refresh. Tokens that
// arrive but fail the checks in session() are not reported either, as the call itself went
// through.
TEST(CognitoRefresh, SortsItsFailuresIntoRevokedReportedAndUnreported) {
    struct Case {
        const char* name;
        CannedReply reply;
        AccountAuthError expected;
        bool reported;
    };
    const std::vector<Case> cases{
        {"refused refresh token", CognitoClientFixture::serviceError(400, "NotAuthorizedException"),
         AccountAuthError::make(Code::sessionRevoked), true},
        {"throttled", CognitoClientFixture::serviceError(400, "TooManyRequestsException"),
         AccountAuthError::make(Code::rateLimited), true},
        {"network down", CannedReply::failure(NetworkEgressError(NetworkEgressError::Kind::connectionFailed)),
         AccountAuthError::server(0, std::nullopt), true},
        {"executor's own account error", CannedReply::failure(AccountAuthError::malformedResponse("non-HTTP response")),
         AccountAuthError::malformedResponse("non-HTTP response"), false},
        {"tokens without account_id",
         CognitoClientFixture::tokens(std::nullopt, std::nullopt, cognitoTestJWT({{"client_id", cognitoTestClientID}})),
         AccountAuthError::malformedResponse("access token has no account_id"), false},
    };
    // The fixture is made anew for each row, since the report count is compared with exactly 0 or
    // 1.
    for (const auto& c : cases) {
        CognitoClientFixture fixture;
        fixture.service.answer(c.reply);
        EXPECT_EQ(cognitoTestFailure(fixture.client->refresh("r")), c.expected) << c.name;
        EXPECT_EQ(fixture.reported.size(), c.reported ? 1u : 0u) << c.name;
    }
}

// One fixture is used throughout, so requests and reports add up: the two revocations are requests
// 0 and 1, the resend is request 2, and the second failure brings the report count to 2.
TEST(CognitoRevokeAndResend, SendTheirFieldsAndReportFailures) {
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::text(200, "{}"));
    syncWait(fixture.client->revokeRefreshToken("r-9"));
    // The whole body is compared, so a revocation carries just these two fields and no
    // ClientMetadata. That is why the trace ID in the report below is checked by its length and
    // not against the request.
    EXPECT_EQ(fixture.service.body(0), (nlohmann::json{{"Token", "r-9"}, {"ClientId", cognitoTestClientID}}));

    fixture.service.answer(CognitoClientFixture::serviceError(400, "LimitExceededException"));
    EXPECT_EQ(cognitoTestFailure(fixture.client->revokeRefreshToken("r-9")), AccountAuthError::make(Code::rateLimited));
    ASSERT_EQ(fixture.reported.size(), 1u);
    EXPECT_EQ(fixture.reported[0].status, 400);
    EXPECT_EQ(fixture.reported[0].traceID.size(), 32u);

    fixture.service.answer(CognitoClientFixture::serviceError(400, "UserNotFoundException"));
    // Resending maps UserNotFoundException like sign-in does, to invalidCredentials, so the caller
    // cannot tell from the error that the address is unknown.
    EXPECT_EQ(cognitoTestFailure(fixture.client->resendConfirmationEmail("ann@example.com")),
              AccountAuthError::make(Code::invalidCredentials));
    EXPECT_FALSE(fixture.client->pendingCodes().entry("ann@example.com")) << "a failed resend stores nothing";
    EXPECT_EQ(fixture.service.body(2).at("Username"), "ann@example.com");
    EXPECT_EQ(fixture.reported.size(), 2u);
}

// The e-mail code's whole life: what each step sends and what stays pending.
TEST(CognitoEmailCodes, ASignInCodeIsFoundWhateverTheCaseAndSurvivesAWrongCode) {
    // Four requests are made in all: 0 asks for a code, 1 sends a wrong one, 2 sends the right one
    // and 3 registers the session. The body and target indices below follow that order.
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::json(200, {{"ChallengeName", "EMAIL_OTP"}, {"Session", "otp-session"}}));
    syncWait(fixture.client->requestEmailCode("Ann@Example.COM"));
    const auto start = fixture.service.body(0);
    EXPECT_EQ(start.at("AuthFlow"), "USER_AUTH");
    EXPECT_EQ(start.at("AuthParameters"),
              (nlohmann::json{{"USERNAME", "Ann@Example.COM"}, {"PREFERRED_CHALLENGE", "EMAIL_OTP"}}));
    // The entry is looked up in lower case although the code was requested with capitals. The key
    // ignores case, while the request above keeps the address as typed.
    EXPECT_EQ(fixture.client->pendingCodes().entry("ann@example.com"),
              PendingCodes::Entry::emailOTP("otp-session"));

    // A wrong code is an ordinary service failure: mapped, and reported with the trace ID of
    // request 1. The entry has to survive it, because the next attempt needs the stored session
    // again.
    fixture.service.answer(CognitoClientFixture::serviceError(400, "CodeMismatchException"));
    EXPECT_EQ(cognitoTestFailure(fixture.client->verifyEmailCode("ANN@example.com", "000000")),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    EXPECT_EQ(fixture.reported.size(), 1u);
    EXPECT_EQ(fixture.reported[0].traceID, fixture.service.body(1).at("ClientMetadata").at("trace_id"));
    EXPECT_TRUE(fixture.client->pendingCodes().entry("ann@example.com")) << "a wrong code keeps the entry";

    fixture.service.answer(CognitoClientFixture::tokens());
    fixture.service.answer(CognitoClientFixture::registered());
    const AccountSession session = syncWait(fixture.client->verifyEmailCode("ann@EXAMPLE.com", "123456"));
    const auto respond = fixture.service.body(2);
    EXPECT_EQ(fixture.service.target(2), "AWSCognitoIdentityProviderService.RespondToAuthChallenge");
    EXPECT_EQ(respond.at("ChallengeName"), "EMAIL_OTP");
    EXPECT_EQ(respond.at("ChallengeResponses"),
              (nlohmann::json{{"USERNAME", "ann@EXAMPLE.com"}, {"EMAIL_OTP_CODE", "123456"}}));
    // The same session string as in the first challenge, taken from the entry that the wrong code
    // left in place.
    EXPECT_EQ(respond.at("Session"), "otp-session");
    // The address typed with the code is used, not the one typed when the code was requested; the
    // two differ in capitals here.
    EXPECT_EQ(session.email, "ann@EXAMPLE.com");
    EXPECT_EQ(session.registered, true);
    EXPECT_FALSE(fixture.client->pendingCodes().entry("ann@example.com")) << "a redeemed code is gone";
}

// Verification starts from the pending entry, so without one there is nothing to send. The caller
// gets the same error as for a wrong code, and since no call was made there is nothing to report.
TEST(CognitoEmailCodes, NoPendingCodeFailsWithoutARequest) {
    CognitoClientFixture fixture;
    EXPECT_EQ(cognitoTestFailure(fixture.client->verifyEmailCode("nobody@example.com", "123456")),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    EXPECT_TRUE(fixture.service.requests.empty());
    EXPECT_TRUE(fixture.reported.empty());
}

// A pending code has a limited life on the client's own clock. Once past it, verification fails
// locally with the same error as a missing entry, and a new request replaces the old session.
TEST(CognitoEmailCodes, AnExpiredSignInCodeFailsWithoutARequest) {
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::json(200, {{"ChallengeName", "EMAIL_OTP"}, {"Session", "otp"}}));
    syncWait(fixture.client->requestEmailCode("ann@example.com"));
    // One second past the lifetime. The client reads the clock through the fixture at every call,
    // so changing the field works on a client that is already built.
    fixture.clockSeconds += PendingCodes::emailOTPLifetimeSeconds + 1;
    EXPECT_EQ(cognitoTestFailure(fixture.client->verifyEmailCode("ann@example.com", "123456")),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    // Still only the request that asked for the code; the expired attempt sent none.
    EXPECT_EQ(fixture.service.requests.size(), 1u);

    // A new code starts a new entry, and tokens now expire from the new time.
    fixture.service.answer(CannedReply::json(200, {{"ChallengeName", "EMAIL_OTP"}, {"Session", "otp-2"}}));
    fixture.service.answer(CognitoClientFixture::tokens());
    fixture.service.answer(CognitoClientFixture::registered());
    syncWait(fixture.client->requestEmailCode("ann@example.com"));
    const AccountSession session = syncWait(fixture.client->verifyEmailCode("ann@example.com", "123456"));
    // Request 0 was the first code, 1 the second code and 2 the answer to the challenge. Finding
    // "otp-2" there shows that the expired session was not reused.
    EXPECT_EQ(fixture.service.body(2).at("Session"), "otp-2");
    EXPECT_EQ(session.expiresAt, Date(fixture.clockSeconds + 3600));
}

// A code can be verified later only if the answer names EMAIL_OTP and also carries a session. The
// four answers miss this in different ways: tokens instead of a challenge, another challenge, no
// session, and an empty object. All give the same error and leave no entry behind.
TEST(CognitoEmailCodes, AStartThatAnswersNoEmailChallengeStoresNothing) {
    const std::vector<CannedReply> answers{
        CognitoClientFixture::tokens(),
        CannedReply::json(200, {{"ChallengeName", "SMS_MFA"}, {"Session", "s"}}),
        CannedReply::json(200, {{"ChallengeName", "EMAIL_OTP"}}),
        CannedReply::text(200, "{}"),
    };
    for (const auto& answer : answers) {
        CognitoClientFixture fixture;
        fixture.service.answer(answer);
        EXPECT_EQ(cognitoTestFailure(fixture.client->requestEmailCode("ann@example.com")),
                  AccountAuthError::malformedResponse("no EMAIL_OTP challenge"))
            << answer.body;
        EXPECT_FALSE(fixture.client->pendingCodes().entry("ann@example.com"));
        // Each answer is a 200, and failure reports cover calls that fail, not answers whose
        // content is of no use.
        EXPECT_TRUE(fixture.reported.empty()) << "the call itself succeeded";
    }
}

// Confirming a new account takes three calls: ConfirmSignUp with the code, InitiateAuth with the
// session that the confirmation returned, then the registration. The entry is dropped only when
// the sign-in has worked, so a half-finished attempt can be tried again.
TEST(CognitoEmailCodes, ASignUpConfirmationConfirmsThenSignsInWithTheReturnedSession) {
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::text(200, R"({"CodeDeliveryDetails":{}})"));
    syncWait(fixture.client->resendConfirmationEmail("New@Example.com"));
    // With nothing pending, a successful resend stores a sign-up entry without a session, which
    // makes verifyEmailCode take the ConfirmSignUp path instead of answering a challenge.
    EXPECT_EQ(fixture.client->pendingCodes().entry("new@example.com"), PendingCodes::Entry::confirmSignUp(std::nullopt));

    // A confirmation answered without a session keeps the entry.
    fixture.service.answer(CannedReply::text(200, "{}"));
    EXPECT_EQ(cognitoTestFailure(fixture.client->verifyEmailCode("new@example.com", "111111")),
              AccountAuthError::malformedResponse("confirmed, but no session to sign in with"));
    EXPECT_TRUE(fixture.client->pendingCodes().entry("new@example.com"));

    fixture.service.answer(CannedReply::json(200, {{"Session", "confirmed-session"}}));
    fixture.service.answer(CognitoClientFixture::tokens());
    fixture.service.answer(CognitoClientFixture::registered());
    const AccountSession session = syncWait(fixture.client->verifyEmailCode("new@example.com", "222222"));
    // Request 0 is the resend, 1 the confirmation that returned no session, 2 the second
    // confirmation, 3 the sign-in and 4 the registration.
    ASSERT_EQ(fixture.service.requests.size(), 5u);
    const auto confirm = fixture.service.body(2);
    EXPECT_EQ(fixture.service.target(2), "AWSCognitoIdentityProviderService.ConfirmSignUp");
    EXPECT_EQ(confirm.at("Username"), "new@example.com");
    EXPECT_EQ(confirm.at("ConfirmationCode"), "222222");
    EXPECT_EQ(confirm.at("ForceAliasCreation"), false);
    // The field is left out, not sent as null, because this entry has no session. An entry with
    // one does send it, as a later test shows with "c-s".
    EXPECT_FALSE(confirm.contains("Session"));
    const auto signIn = fixture.service.body(3);
    EXPECT_EQ(signIn.at("AuthFlow"), "USER_AUTH");
    // The whole object again: unlike requestEmailCode, this sign-in sends no PREFERRED_CHALLENGE,
    // since it continues from the session below.
    EXPECT_EQ(signIn.at("AuthParameters"), (nlohmann::json{{"USERNAME", "new@example.com"}}));
    EXPECT_EQ(signIn.at("Session"), "confirmed-session");
    // Every call gets its own trace ID, so a report points to one of the two requests and not to
    // the attempt as a whole.
    EXPECT_NE(confirm.at("ClientMetadata").at("trace_id"), signIn.at("ClientMetadata").at("trace_id"));
    EXPECT_EQ(session.registered, true);
    EXPECT_FALSE(fixture.client->pendingCodes().entry("new@example.com"));
}

// Overwriting the entry would lose the session "otp", and the code already sent for it could no
// longer be answered. The address differs in case between the two calls, so the test also covers
// finding the existing entry whatever the capitals.
TEST(CognitoEmailCodes, AResendLeavesAnExistingEntryAlone) {
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::json(200, {{"ChallengeName", "EMAIL_OTP"}, {"Session", "otp"}}));
    fixture.service.answer(CannedReply::text(200, "{}"));
    syncWait(fixture.client->requestEmailCode("ann@example.com"));
    syncWait(fixture.client->resendConfirmationEmail("ANN@example.com"));
    EXPECT_EQ(fixture.client->pendingCodes().entry("ann@example.com"), PendingCodes::Entry::emailOTP("otp"));
}

// The confirmation works but the sign-in behind it is refused. The report must carry the trace ID
// of request 1, the sign-in, and not that of request 0. Here NotAuthorizedException is mapped as
// for a sign-in, to invalidCredentials, not as for a refresh.
TEST(CognitoEmailCodes, AFailedSignInAfterConfirmationKeepsTheEntryAndReportsThatCall) {
    CognitoClientFixture fixture;
    // Put in place directly so that the entry has a session; an entry made by a resend has none.
    fixture.client->pendingCodes().set("new@example.com", PendingCodes::Entry::confirmSignUp(std::string("c-s")));
    fixture.service.answer(CannedReply::json(200, {{"Session", "confirmed"}}));
    fixture.service.answer(CognitoClientFixture::serviceError(400, "NotAuthorizedException"));
    EXPECT_EQ(cognitoTestFailure(fixture.client->verifyEmailCode("new@example.com", "1")),
              AccountAuthError::make(Code::invalidCredentials));
    EXPECT_EQ(fixture.service.body(0).at("Session"), "c-s");
    ASSERT_EQ(fixture.reported.size(), 1u);
    EXPECT_EQ(fixture.reported[0].traceID, fixture.service.body(1).at("ClientMetadata").at("trace_id"));
    EXPECT_TRUE(fixture.client->pendingCodes().entry("new@example.com"));
}

// Passes requests through untouched and keeps only the failures it is told about, as surface,
// status and trace ID.
class RecordingTracer final : public NetworkEgress::RequestTracing {
public:
    std::vector<std::tuple<NetworkEgress::Surface, std::optional<int>, std::string>> failures;
    Task<HTTPExchange> trace(HTTPRequest request, NetworkEgress::Surface, NetworkEgress::SendFunction send) override {
        // send is a by-value parameter, so it lives in this coroutine's frame until the awaited
        // exchange is done.
        Task<HTTPExchange> sending = send(std::move(request));
        co_return co_await std::move(sending);
    }
    void requestFailed(NetworkEgress::Surface surface, std::optional<int> status, std::string traceID) override {
        failures.emplace_back(surface, status, std::move(traceID));
    }
};

// Without a report callback the client hands failures to the tracer installed in NetworkEgress. It
// looks the tracer up when the failure happens, not at construction: the tracer here is installed
// after the client was made and still receives the second failure.
TEST(CognitoFailureReport, TheDefaultGoesToTheInstalledTracerForTheIdentitySurface) {
    ScriptedExchanges service;
    ManualExecutor timers;
    CognitoAuthClient client({cognitoTestAPI, cognitoTestIdentity, cognitoTestClientID, std::nullopt},
                             service.execute(), timers);
    // The first failure happens with no tracer set by this test and must still reach the caller as
    // the usual error. It is also why the tracer's single entry matches request 1 below.
    service.answer(CognitoClientFixture::serviceError(400, "NotAuthorizedException"));
    EXPECT_EQ(cognitoTestFailure(client.signIn("a@b.c", "h")), AccountAuthError::make(Code::invalidCredentials));

    const auto tracer = std::make_shared<RecordingTracer>();
    NetworkEgress::setTracer(tracer);
    service.answer(CognitoClientFixture::serviceError(400, "NotAuthorizedException"));
    EXPECT_EQ(cognitoTestFailure(client.signIn("a@b.c", "h")), AccountAuthError::make(Code::invalidCredentials));
    // Removed before the checks, because a failing ASSERT returns at once and would leave this
    // tracer installed for later tests. The local shared pointer keeps the recorded failures
    // readable.
    NetworkEgress::setTracer(nullptr);
    ASSERT_EQ(tracer->failures.size(), 1u);
    EXPECT_EQ(std::get<0>(tracer->failures[0]), NetworkEgress::Surface::accountIdentity);
    EXPECT_EQ(std::get<1>(tracer->failures[0]), 400);
    EXPECT_EQ(std::get<2>(tracer->failures[0]), service.body(1).at("ClientMetadata").at("trace_id"));
}

// A client without an executor can still be built; it logs that fact once and refuses requests
// when they are made. An identity endpoint that is not https is different: the constructor itself
// throws.
TEST(CognitoConstruction, WithoutAnExecutorEveryRequestIsRefusedAndTheLogSaysSo) {
    // Must exist before the client, since the line is written during construction.
    LogCapture log("CognitoAuthClient");
    ManualExecutor timers;
    CognitoAuthClient client({cognitoTestAPI, cognitoTestIdentity, cognitoTestClientID, std::nullopt}, nullptr, timers,
                             nullptr, std::chrono::seconds(5), [](std::optional<int>, const std::string&) {});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("network executor (every request is refused)"), std::string::npos) << log.lines()[0];
    // signIn maps the refusal to server(0), like any other transport error, whereas signOut below
    // lets the NetworkEgressError out unmapped.
    EXPECT_EQ(cognitoTestFailure(client.signIn("a@b.c", "h")), AccountAuthError::server(0, std::nullopt));
    EXPECT_THROW(syncWait(client.signOut("token")), NetworkEgressError);

    // A client with every collaborator says nothing.
    LogCapture quiet("CognitoAuthClient");
    ScriptedExchanges service;
    CognitoAuthClient complete({cognitoTestAPI, cognitoTestIdentity, cognitoTestClientID, std::nullopt},
                               service.execute(), timers, nullptr, std::chrono::seconds(5), {},
                               [](NetworkEgress::ExecuteFunction inner) { return inner; });
    // The streamed text is evaluated only when the check fails, which means there is at least one
    // line, so front() is not called on an empty list.
    EXPECT_TRUE(quiet.lines().empty()) << quiet.lines().front();

    // Differs from cognitoTestIdentity only in its scheme, so that is what the constructor objects
    // to.
    EXPECT_THROW(CognitoAuthClient({cognitoTestAPI, "http://cognito-idp.us-east-1.amazonaws.com/", cognitoTestClientID,
                                    std::nullopt},
                                   nullptr, timers),
                 std::invalid_argument);
}

// Runs a code request, a refused code and a sign-in whose registration fails, so both the
// successful and the failing paths get the chance to log. The capture starts before the fixture is
// built and therefore covers construction as well.
TEST(CognitoLogging, NoTokenCodeHashOrAddressReachesTheLog) {
    LogCapture log;
    CognitoClientFixture fixture;
    fixture.service.answer(CannedReply::json(200, {{"ChallengeName", "EMAIL_OTP"}, {"Session", "otp-session"}}));
    // The service's message repeats the code, so logging that message would be caught just like
    // logging the typed code.
    fixture.service.answer(CognitoClientFixture::serviceError(400, "CodeMismatchException", "code 987654 is wrong"));
    fixture.service.answer(CognitoClientFixture::tokens());
    // Answers the registration that follows the tokens; the sign-in then fails while the client is
    // holding real-looking tokens.
    fixture.service.answer(CannedReply::text(403, ""));
    syncWait(fixture.client->requestEmailCode("secret.person@example.com"));
    (void)cognitoTestFailure(fixture.client->verifyEmailCode("secret.person@example.com", "987654"));
    (void)cognitoTestFailure(fixture.client->signIn("secret.person@example.com", "authhash-abcdef"));
    for (const auto& line : log.lines()) {
        // Mostly shortened forms of the values used above, searched as substrings, so a line that
        // holds only the start of the address or of the hash is still found.
        for (const std::string& secret : std::vector<std::string>{"secret.person", "987654", "authhash",
                                                                  "otp-session", "refresh-1", cognitoTestAccessToken()}) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// The identity endpoint is not configured as such but built from the region: "eu-west-2" ends up
// inside the host name. The API address, client ID and auth domain are taken over as they are.
TEST(CognitoConstruction, TakesItsValuesFromTheServiceConfiguration) {
    const AccountServiceConfig config("https://api.velmora.test", {"eu-west-2", "client123"},
                                      std::string("https://auth.velmora.test"));
    const auto configuration = CognitoAuthClient::Configuration::from(config);
    EXPECT_EQ(configuration.apiURL, "https://api.velmora.test");
    EXPECT_EQ(configuration.identityEndpoint, "https://cognito-idp.eu-west-2.amazonaws.com/");
    EXPECT_EQ(configuration.clientID, "client123");
    EXPECT_EQ(configuration.authDomain, "https://auth.velmora.test");
}

} // namespace
} // namespace velmora
