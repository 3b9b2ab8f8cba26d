/*
 * Sends user-pool operations to the test account service and checks the answers a client relies
 * on: error types, token claims and the sessions that link one step to the next. Users are created
 * directly on the service, while sign-in, confirmation, refresh and revocation go through
 * identity(). Mailed codes are read back with lastCode, which gives the latest one, so a code must
 * be fetched after the call that mails it. Sessions and codes are single use, and several tests
 * replay one to prove it.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "core/account/keys/AccountCrypto.hpp"

namespace velmora::testing::account_service_tests {
namespace {

// Adds nothing to the harness. It exists to give these tests a suite name of their own.
class IdentityCallTests : public AccountServiceHarness {};

// The "password" is the auth hash, not what a person types. No ClientId is set here, so a test
// that wants a foreign client adds it to the result.
Json passwordAuth(const std::string& email, const std::string& password) {
    return {{"AuthFlow", "USER_PASSWORD_AUTH"}, {"AuthParameters", {{"USERNAME", email}, {"PASSWORD", password}}}};
}

TEST_F(IdentityCallTests, PasswordSignInAnswersAsTheUserPoolDoes) {
    service->createUser("kim@velmora.test", authHashOf('a'), true);
    // The false leaves this user unconfirmed. Its row below sends the right hash, so the refusal
    // is about confirmation alone.
    service->createUser("new@velmora.test", authHashOf('b'), false);
    // An empty type marks a row that should succeed. A wrong hash and an unknown address share one
    // type, so the type does not reveal whether an address has a user.
    struct Case {
        const char* name;
        std::string operation;
        Json body;
        int status;
        std::string type;
    } cases[] = {
        {"right hash, address in other capitals", "InitiateAuth", passwordAuth("KIM@velmora.test", authHashOf('a')),
         200, ""},
        {"wrong hash", "InitiateAuth", passwordAuth("kim@velmora.test", authHashOf('c')), 400,
         "NotAuthorizedException"},
        {"unknown address", "InitiateAuth", passwordAuth("nobody@velmora.test", authHashOf('a')), 400,
         "NotAuthorizedException"},
        {"unconfirmed user", "InitiateAuth", passwordAuth("new@velmora.test", authHashOf('b')), 400,
         "UserNotConfirmedException"},
        {"another app client", "InitiateAuth",
         [] {
             // A function called on the spot, because the table needs a finished body and the
             // client ID has to be added after passwordAuth has built it.
             Json body = passwordAuth("kim@velmora.test", authHashOf('a'));
             body["ClientId"] = "someotherclient0000000001";
             return body;
         }(),
         400, "ResourceNotFoundException"},
        {"unknown flow", "InitiateAuth",
         {{"AuthFlow", "ADMIN_NO_SRP_AUTH"}, {"AuthParameters", {{"USERNAME", "kim@velmora.test"}}}}, 400,
         "InvalidParameterException"},
        {"unknown operation", "SignUp", {{"Username", "kim@velmora.test"}}, 400, "UnknownOperationException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = identity(c.operation, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.word(), c.type);
        if (!c.type.empty()) {
            // The header carries the type with a colon after it, such as
            // "NotAuthorizedException:", while word() gives it without.
            EXPECT_EQ(reply.header("x-amzn-ErrorType"), c.type + ":");
            EXPECT_TRUE(reply.json()["message"].is_string());
        } else {
            EXPECT_EQ(reply.json()["AuthenticationResult"]["TokenType"], "Bearer");
        }
    }
}

TEST_F(IdentityCallTests, TokensCarryTheClaimsTheClientsRead) {
    const std::string accountID = service->createUser("kim@velmora.test", authHashOf('a'), true);
    const Reply reply = identity("InitiateAuth", passwordAuth("kim@velmora.test", authHashOf('a')));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const Json result = reply.json()["AuthenticationResult"];
    EXPECT_EQ(result["ExpiresIn"], 3600);
    EXPECT_TRUE(result["RefreshToken"].is_string());
    const Json access = tokenClaims(result["AccessToken"]);
    // The account ID appears under two names, and both must match the ID createUser returned.
    EXPECT_EQ(access["account_id"], accountID);
    EXPECT_EQ(access["sub"], accountID);
    EXPECT_EQ(access["client_id"], service->settings().clientID);
    EXPECT_EQ(access["email"], "kim@velmora.test");
    // The service's clock may move on between issuing the token and this check, so up to 2 seconds
    // of difference is accepted.
    EXPECT_NEAR(access["exp"].get<double>(), static_cast<double>(service->now() + 3600), 2.0);
    // origin_jti names the sign-in when sessions are registered and ended, so it has to be in the
    // canonical ID form.
    EXPECT_TRUE(AccountCrypto::isCanonicalID(access["origin_jti"].get<std::string>()));
    const Json id = tokenClaims(result["IdToken"]);
    // The ID token names the client as "aud", where the access token above uses "client_id".
    EXPECT_EQ(id["aud"], service->settings().clientID);
    EXPECT_EQ(id["email"], "kim@velmora.test");
}

TEST_F(IdentityCallTests, EmailCodeSignInRedeemsEachCodeOnceAndCountsWrongTries) {
    service->createUser("kim@velmora.test", std::nullopt, true);
    // Each call mails a new code and returns the session it belongs to. The address is in mixed
    // case here and in lower case in the answers, so both must reach the same user.
    const auto start = [&] {
        const Reply reply = identity("InitiateAuth", {{"AuthFlow", "USER_AUTH"},
                                                      {"AuthParameters", {{"USERNAME", "Kim@Velmora.test"},
                                                                          {"PREFERRED_CHALLENGE", "EMAIL_OTP"}}}});
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json()["ChallengeName"], "EMAIL_OTP");
        // A missing session becomes an empty string instead of an exception, and the answers that
        // use it then fail their checks.
        return reply.json().value("Session", "");
    };
    const auto answer = [&](const std::string& session, const std::string& code) {
        return identity("RespondToAuthChallenge",
                        {{"ChallengeName", "EMAIL_OTP"},
                         {"Session", session},
                         {"ChallengeResponses", {{"USERNAME", "kim@velmora.test"}, {"EMAIL_OTP_CODE", code}}}});
    };

    const std::string session = start();
    const std::string code = service->lastCode("kim@velmora.test", "signin").value();
    // Chosen to differ from the mailed code: "000000" unless that is the code itself, then
    // "111111".
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(answer(session, wrong).word(), "CodeMismatchException");
    // The miss just before does not spend the session, so the right code still signs in.
    const Reply signedIn = answer(session, code);
    ASSERT_EQ(signedIn.status, 200) << signedIn.body;
    EXPECT_TRUE(signedIn.json()["AuthenticationResult"]["AccessToken"].is_string());
    EXPECT_EQ(answer(session, code).word(), "NotAuthorizedException") << "a redeemed session is spent";

    // Three wrong tries void the code; the right one then fails too.
    const std::string second = start();
    const std::string secondCode = service->lastCode("kim@velmora.test", "signin").value();
    const std::string miss = secondCode == "000000" ? "111111" : "000000";
    // The third miss still answers as a plain mismatch. That the code is void shows only on the
    // next try, which has the right code and gets another type.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(answer(second, miss).word(), "CodeMismatchException");
    EXPECT_EQ(answer(second, secondCode).word(), "NotAuthorizedException");

    // A code answered after its session ran out is refused.
    const std::string third = start();
    const std::string thirdCode = service->lastCode("kim@velmora.test", "signin").value();
    // 181 seconds takes the clock just past the life of the session.
    service->advanceClock(std::chrono::seconds(181));
    const Reply late = answer(third, thirdCode);
    EXPECT_EQ(late.word(), "NotAuthorizedException");
    // A spent session and an expired one share the same type, so only the message can show that
    // expiry was the cause.
    EXPECT_NE(late.json()["message"].get<std::string>().find("expired"), std::string::npos);
}

TEST_F(IdentityCallTests, ConfirmingASignUpGivesTheSessionThatSignsIn) {
    service->createUser("new@velmora.test", std::nullopt, false);
    // Creating an unconfirmed user already mails a sign-up code, which makes the re-sent one the
    // second message in the outbox.
    const std::string firstCode = service->lastCode("new@velmora.test", "signup").value();
    ASSERT_EQ(identity("ResendConfirmationCode", {{"Username", "new@velmora.test"}}).status, 200);
    const std::string code = service->lastCode("new@velmora.test", "signup").value();
    ASSERT_EQ(service->outbox("new@velmora.test").size(), 2u);
    // Two codes can turn out equal by chance. The first would then be valid, and trying it would
    // confirm the user too early and spoil the steps below.
    if (firstCode != code) {
        EXPECT_EQ(identity("ConfirmSignUp", {{"Username", "new@velmora.test"}, {"ConfirmationCode", firstCode}})
                      .word(),
                  "CodeMismatchException")
            << "a re-sent code replaces the earlier one";
    }
    // The address is given in capitals to show that confirmation ignores case too.
    const Reply confirmed =
        identity("ConfirmSignUp", {{"Username", "NEW@velmora.test"}, {"ConfirmationCode", code},
                                   {"ForceAliasCreation", false}});
    ASSERT_EQ(confirmed.status, 200) << confirmed.body;
    const std::string session = confirmed.json().value("Session", "");
    ASSERT_FALSE(session.empty());
    // Confirming again fails even with the code that worked, and a confirmed user cannot ask for
    // another one.
    EXPECT_EQ(identity("ConfirmSignUp", {{"Username", "new@velmora.test"}, {"ConfirmationCode", code}}).word(),
              "NotAuthorizedException");
    EXPECT_EQ(identity("ResendConfirmationCode", {{"Username", "new@velmora.test"}}).word(),
              "InvalidParameterException");

    // The session from the confirmation takes the place of a password or a mailed code, so this
    // call returns tokens with no challenge between.
    const Json signIn = {{"AuthFlow", "USER_AUTH"},
                         {"AuthParameters", {{"USERNAME", "new@velmora.test"}}},
                         {"Session", session}};
    const Reply tokens = identity("InitiateAuth", signIn);
    ASSERT_EQ(tokens.status, 200) << tokens.body;
    EXPECT_TRUE(tokens.json()["AuthenticationResult"]["RefreshToken"].is_string());
    EXPECT_EQ(identity("InitiateAuth", signIn).word(), "NotAuthorizedException") << "the session is spent";
}

TEST_F(IdentityCallTests, RefreshKeepsTheSignInUntilTheRefreshTokenIsRevoked) {
    service->createUser("kim@velmora.test", authHashOf('a'), true);
    // Json is copied out of the temporary reply, so first stays usable after this statement.
    const Json first = identity("InitiateAuth", passwordAuth("kim@velmora.test", authHashOf('a')))
                           .json()["AuthenticationResult"];
    const std::string refreshToken = first["RefreshToken"];
    const Reply refreshed = identity("GetTokensFromRefreshToken", {{"RefreshToken", refreshToken}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    const Json result = refreshed.json()["AuthenticationResult"];
    // A refresh returns no new refresh token, so a client must keep the one from its sign-in.
    EXPECT_FALSE(result.contains("RefreshToken"));
    // The refreshed access token belongs to the same sign-in as the first. Revoking the refresh
    // token can therefore end it as well.
    EXPECT_EQ(tokenClaims(result["AccessToken"])["origin_jti"], tokenClaims(first["AccessToken"])["origin_jti"]);

    ASSERT_EQ(identity("RevokeToken", {{"Token", refreshToken}}).status, 200);
    EXPECT_EQ(identity("GetTokensFromRefreshToken", {{"RefreshToken", refreshToken}}).word(),
              "NotAuthorizedException");
    // The access token has not expired, but revocation ended its session, so the session endpoint
    // refuses it at once.
    const Reply ended = bearer("POST", "/session", result["AccessToken"]);
    EXPECT_EQ(ended.status, 401);
    EXPECT_EQ(ended.word(), "session ended");
    // A string that was never a token gets the same type as a revoked one.
    EXPECT_EQ(identity("GetTokensFromRefreshToken", {{"RefreshToken", "not-a-token"}}).word(),
              "NotAuthorizedException");
}

} // namespace
} // namespace velmora::testing::account_service_tests
