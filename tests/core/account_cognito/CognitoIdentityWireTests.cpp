/*
 * Checks the Cognito identity client at the level of single HTTP exchanges, together with the
 * reader that takes one string claim out of a JWT. The wire tests queue canned replies in a
 * ScriptedExchanges, give its execute() to a Client as the transport, and run the client's
 * coroutines to the end with syncWait. Replies are handed out in the order they were queued, so
 * the calls in a test must follow the same order. Afterwards a test looks either at the recorded
 * request or at what the reply became: a response struct, a CognitoServiceError, a
 * CognitoResponseDecodingError, or the transport's own exception.
 */
#include "core/account/identity/AccountTokenClaims.hpp"
#include "core/account/identity/CognitoIdentityProviderClient.hpp"
#include "tests/core/account_cognito/CognitoTestSupport.hpp"

#include "platform/runtime/CancelledError.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;
using Client = CognitoIdentityProviderClient;

// The reader reports failure by value: a missing claim, a claim that is not a string and a token
// that cannot be read all give nullopt, so a caller cannot tell them apart and needs no try block.
TEST(AccountTokenClaimsTests, ReadsStringClaimsOnlyFromWellFormedTokens) {
    // The claim n is a number on purpose. It is present in the token, yet asking for it must give
    // nullopt rather than the text "5".
    const std::string good = cognitoTestJWT({{"account_id", "a-1"}, {"n", 5}, {"email", "ann@example.com"}});
    // Padding is not what a JWT normally carries, so this token is put together by hand with the
    // padding encoder. The reader has to accept it and still find sub.
    const std::string payloadWithPadding = [] {
        // {"sub":"x"} is 11 bytes: its Base64url needs one "=" of padding.
        return "e30." + Base64::encode(std::string_view(R"({"sub":"x"})")) + ".sig";
    }();
    struct Case {
        const char* name;
        std::string token;
        std::string claim;
        std::optional<std::string> expected;
    };
    // The malformed rows each break one stage: first the count of three dot-separated parts, then
    // the decoding of the middle part, then the demand that it holds a JSON object. "[1]" decodes
    // and parses, and is still refused because an array has no claims.
    const std::vector<Case> cases{
        {"string claim", good, "account_id", "a-1"},
        {"another string claim", good, "email", "ann@example.com"},
        {"number claim", good, "n", std::nullopt},
        {"missing claim", good, "client_id", std::nullopt},
        {"padded payload", payloadWithPadding, "sub", "x"},
        {"two parts", "e30.e30", "sub", std::nullopt},
        {"four parts", good + ".more", "account_id", std::nullopt},
        {"payload not base64url", "e30.!!!.sig", "sub", std::nullopt},
        {"payload an array", "e30." + Base64::encodeURLSafe(cognitoTestBytes("[1]")) + ".sig", "sub", std::nullopt},
        {"payload not JSON", "e30." + Base64::encodeURLSafe(cognitoTestBytes("nope")) + ".sig", "sub", std::nullopt},
        {"empty payload", "e30..sig", "sub", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(AccountTokenClaims::string(c.token, c.claim), c.expected) << c.name;
}

// One operation with its arguments and the JSON it must send. The bodies are compared as parsed
// JSON, so the order of members does not matter, but a surplus member does, even a null one.
struct WireCase {
    const char* operation;
    // The client is a parameter because the loop builds a new one for each case. These lambdas are
    // coroutines that reach their captures through the closure object, so the closure must outlive
    // the Task; it does, as it stays in the cases vector until syncWait returns.
    std::function<Task<void>(const Client&)> call;
    nlohmann::json expectedBody;
};

TEST(CognitoIdentityWire, EachOperationPostsItsFieldsToTheRegionalEndpoint) {
    // Captured by reference in the lambdas below, so it has to be declared before the cases and
    // live as long as they do.
    const Client::StringMap trace{{"trace_id", "t1"}};
    const std::vector<WireCase> cases{
        {"InitiateAuth",
         [&](const Client& c) -> Task<void> {
             Task<Client::InitiateAuthResponse> t = c.initiateAuth(
                 {"USER_PASSWORD_AUTH", {{"USERNAME", "a@b.c"}, {"PASSWORD", "hash"}}, "cid", trace, std::nullopt});
             (void)co_await std::move(t);
         },
         {{"AuthFlow", "USER_PASSWORD_AUTH"},
          {"AuthParameters", {{"USERNAME", "a@b.c"}, {"PASSWORD", "hash"}}},
          {"ClientId", "cid"},
          {"ClientMetadata", {{"trace_id", "t1"}}}}},
        {"InitiateAuth",
         [&](const Client& c) -> Task<void> {
             // With a session given, the body gains a Session member. The case before passes
             // nullopt and expects the key to be absent altogether.
             Task<Client::InitiateAuthResponse> t =
                 c.initiateAuth({"USER_AUTH", {{"USERNAME", "a@b.c"}}, "cid", trace, std::string("S1")});
             (void)co_await std::move(t);
         },
         {{"AuthFlow", "USER_AUTH"},
          {"AuthParameters", {{"USERNAME", "a@b.c"}}},
          {"ClientId", "cid"},
          {"ClientMetadata", {{"trace_id", "t1"}}},
          {"Session", "S1"}}},
        {"RespondToAuthChallenge",
         [&](const Client& c) -> Task<void> {
             Task<Client::RespondToAuthChallengeResponse> t = c.respondToAuthChallenge(
                 {"EMAIL_OTP", {{"USERNAME", "a@b.c"}, {"EMAIL_OTP_CODE", "123456"}}, "cid", trace, std::string("S2")});
             (void)co_await std::move(t);
         },
         {{"ChallengeName", "EMAIL_OTP"},
          {"ChallengeResponses", {{"USERNAME", "a@b.c"}, {"EMAIL_OTP_CODE", "123456"}}},
          {"ClientId", "cid"},
          {"ClientMetadata", {{"trace_id", "t1"}}},
          {"Session", "S2"}}},
        {"ConfirmSignUp",
         [&](const Client& c) -> Task<void> {
             // The false flag must be sent as an explicit ForceAliasCreation, unlike the empty
             // session, which leaves no trace in the body.
             Task<Client::ConfirmSignUpResponse> t =
                 c.confirmSignUp({"cid", "a@b.c", "654321", false, trace, std::nullopt});
             (void)co_await std::move(t);
         },
         {{"ClientId", "cid"},
          {"Username", "a@b.c"},
          {"ConfirmationCode", "654321"},
          {"ForceAliasCreation", false},
          {"ClientMetadata", {{"trace_id", "t1"}}}}},
        {"GetTokensFromRefreshToken",
         [&](const Client& c) -> Task<void> {
             Task<Client::GetTokensFromRefreshTokenResponse> t = c.getTokensFromRefreshToken({"r1", "cid", trace});
             (void)co_await std::move(t);
         },
         {{"RefreshToken", "r1"}, {"ClientId", "cid"}, {"ClientMetadata", {{"trace_id", "t1"}}}}},
        {"RevokeToken",
         [&](const Client& c) -> Task<void> {
             Task<void> t = c.revokeToken({"r1", "cid"});
             co_await std::move(t);
         },
         {{"Token", "r1"}, {"ClientId", "cid"}}},
        {"ResendConfirmationCode",
         [&](const Client& c) -> Task<void> {
             Task<void> t = c.resendConfirmationCode({"cid", "a@b.c", trace});
             co_await std::move(t);
         },
         {{"ClientId", "cid"}, {"Username", "a@b.c"}, {"ClientMetadata", {{"trace_id", "t1"}}}}},
    };
    for (const auto& c : cases) {
        // A new exchange record per case keeps index 0 pointing at this case's request and makes
        // the count of one meaningful.
        ScriptedExchanges service;
        // An empty JSON object is enough for all the operations here: absent answer fields are not
        // an error.
        service.answer(CannedReply::text(200, "{}"));
        const Client client(cognitoTestIdentity, service.execute());
        syncWait(c.call(client));
        // ASSERT rather than EXPECT, because the next line indexes the request and must not run
        // when there is none.
        ASSERT_EQ(service.requests.size(), 1u) << c.operation;
        const HTTPRequest& request = service.requests[0];
        EXPECT_EQ(request.method, "POST") << c.operation;
        EXPECT_EQ(request.url, cognitoTestIdentity) << c.operation;
        EXPECT_EQ(service.header(0, "Content-Type"), "application/x-amz-json-1.1") << c.operation;
        // All operations share one URL, so this header is what tells the service which one is
        // meant, for example AWSCognitoIdentityProviderService.RevokeToken.
        EXPECT_EQ(service.target(0), std::string("AWSCognitoIdentityProviderService.") + c.operation);
        EXPECT_EQ(service.body(0), c.expectedBody) << c.operation;
        EXPECT_FALSE(service.header(0, "Authorization")) << c.operation << ": the calls are never signed";
    }
}

TEST(CognitoIdentityWire, AnswersAreReadIntoTheirFields) {
    // Four replies are queued up front and used by the four calls below in turn; moving a call
    // means moving its reply.
    ScriptedExchanges service;
    service.answer(CannedReply::json(200, {{"ChallengeName", "EMAIL_OTP"}, {"Session", "S"},
                                           {"ChallengeParameters", nlohmann::json::object()}}));
    // NewDeviceMetadata has no counterpart in the expected result, so this reply also shows that
    // additional members are tolerated.
    service.answer(CannedReply::json(200, {{"AuthenticationResult",
                                            {{"AccessToken", "a"}, {"ExpiresIn", 3600}, {"IdToken", "i"},
                                             {"RefreshToken", "r"}, {"TokenType", "Bearer"}, {"NewDeviceMetadata", {}}}}}));
    service.answer(CannedReply::json(200, {{"Session", "after-confirm"}}));
    service.answer(CannedReply::text(200, ""));
    const Client client(cognitoTestIdentity, service.execute());

    const auto challenge = syncWait(client.initiateAuth({"USER_AUTH", {}, "cid", std::nullopt, std::nullopt}));
    EXPECT_EQ(challenge.challengeName, "EMAIL_OTP");
    EXPECT_EQ(challenge.session, "S");
    // A challenge reply carries no tokens, and the result must then be empty rather than filled
    // with blank strings.
    EXPECT_FALSE(challenge.authenticationResult);

    const auto tokens = syncWait(client.getTokensFromRefreshToken({"r", "cid", std::nullopt}));
    // The parentheses around the braced value are needed: the preprocessor would otherwise split
    // the macro's arguments at its commas.
    EXPECT_EQ(tokens.authenticationResult, (CognitoAuthenticationResult{"a", 3600, "i", "r", "Bearer"}));

    EXPECT_EQ(syncWait(client.confirmSignUp({"cid", "u", "c", false, std::nullopt, std::nullopt})).session,
              "after-confirm");
    // An operation without an answer may send an empty body.
    syncWait(client.revokeToken({"r", "cid"}));
}

TEST(CognitoIdentityWire, SuccessBodiesOfTheWrongShapeAreDecodingErrors) {
    // The bodies go from text that is not JSON, through JSON that is not an object, to known
    // members of the wrong type. Nothing is converted: "3600" as text is not accepted for
    // ExpiresIn, though it spells a number.
    for (const std::string body : {"not json", "[1]", R"({"Session": 5})",
                                   R"({"AuthenticationResult": {"AccessToken": 1}})",
                                   R"({"AuthenticationResult": {"ExpiresIn": "3600"}})",
                                   R"({"AuthenticationResult": "tokens"})"}) {
        ScriptedExchanges service;
        // The status is 200 for each body, so the failure has to come from decoding and not from
        // the handling of error statuses.
        service.answer(CannedReply::text(200, body));
        const Client client(cognitoTestIdentity, service.execute());
        EXPECT_THROW(syncWait(client.initiateAuth({"USER_AUTH", {}, "cid", std::nullopt, std::nullopt})),
                     CognitoResponseDecodingError)
            << body;
    }
}

TEST(CognitoIdentityWire, ErrorAnswersNameTheirCodeMessageAndStatus) {
    struct Case {
        const char* name;
        long status;
        std::string body;
        std::vector<HTTPHeaderField> headers;
        std::optional<std::string> code;
        std::optional<std::string> message;
        long readStatus = 0; // the status as read, when it is not the one sent
    };
    // The code is cut down to its bare name: the namespace before "#" goes, and so does everything
    // from ":" on in the header. The header decides only the code; the message still comes from
    // the body, under either "message" or "Message". Unreadable bodies and members of the wrong
    // type leave code and message empty instead of raising a decoding error.
    const std::vector<Case> cases{
        {"plain __type", 400, R"({"__type":"NotAuthorizedException","message":"Incorrect username or password."})",
         {}, "NotAuthorizedException", "Incorrect username or password."},
        {"namespaced __type", 400, R"({"__type":"com.amazonaws.cognito#CodeMismatchException","Message":"code is wrong"})",
         {}, "CodeMismatchException", "code is wrong"},
        {"header wins over body", 400, R"({"__type":"Other","message":"no such user"})",
         {{"X-Amzn-ErrorType", "UserNotFoundException:http://internal.amazon.com/"}}, "UserNotFoundException",
         "no such user"},
        {"code member", 429, R"({"code":"TooManyRequestsException"})", {}, "TooManyRequestsException",
         std::nullopt},
        {"no JSON, no header", 502, "<html>Bad gateway</html>", {}, std::nullopt, std::nullopt},
        {"non-string members", 400, R"({"__type":7,"message":false})", {}, std::nullopt, std::nullopt},
        {"an unregistered status below 500 reads as 400", 420, R"({"__type":"Strange"})", {}, "Strange",
         std::nullopt, 400},
        {"an unregistered status from 500 on reads as 500", 509, R"({"__type":"Strange"})", {}, "Strange",
         std::nullopt, 500},
        {"a registered status is kept", 418, R"({"__type":"Teapot"})", {}, "Teapot", std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedExchanges service;
        // Built member by member so that the case's headers can go along with its status and body.
        service.answer({c.status, c.body, c.headers, nullptr});
        const Client client(cognitoTestIdentity, service.execute());
        try {
            syncWait(client.resendConfirmationCode({"cid", "u", std::nullopt}));
            // Reached only if the call returns. An exception of another type is not caught here
            // and fails the test by leaving it.
            ADD_FAILURE() << c.name << ": succeeded";
        } catch (const CognitoServiceError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
            // Zero means the status is expected unchanged. The 418 row leaves it at zero and
            // expects 418, while the 420 row sets 400 and expects that.
            EXPECT_EQ(error.status(), c.readStatus != 0 ? c.readStatus : c.status) << c.name;
            // The service's message is available through message() but must stay out of what(), so
            // code that prints what() does not repeat it. Rows without a message have nothing to
            // search for.
            if (c.message) {
                EXPECT_EQ(std::string(error.what()).find(*c.message), std::string::npos) << c.name;
            }
        }
    }
}

TEST(CognitoIdentityWire, TransportFailuresPassThroughAndBadEndpointsAreRefused) {
    ScriptedExchanges service;
    // The two failures are thrown in this order by the calls below. Both must arrive with their
    // own type, so that callers can tell a timeout from a cancellation and neither from an answer
    // of the service.
    service.answer(CannedReply::failure(NetworkEgressError(NetworkEgressError::Kind::timedOut)));
    service.answer(CannedReply::failure(CancelledError()));
    const Client client(cognitoTestIdentity, service.execute());
    EXPECT_THROW(syncWait(client.revokeToken({"r", "cid"})), NetworkEgressError);
    EXPECT_THROW(syncWait(client.revokeToken({"r", "cid"})), CancelledError);

    // In turn: a scheme other than https, no scheme, a scheme without a host, and nothing at all.
    // The constructor itself throws, so a bad endpoint shows up before any operation is called.
    for (const char* endpoint : {"http://cognito-idp.us-east-1.amazonaws.com/", "cognito-idp", "https://", ""}) {
        EXPECT_THROW(Client(endpoint, service.execute()), std::invalid_argument) << endpoint;
    }
    EXPECT_THROW(Client(cognitoTestIdentity, nullptr), std::invalid_argument);
}

} // namespace
} // namespace velmora
