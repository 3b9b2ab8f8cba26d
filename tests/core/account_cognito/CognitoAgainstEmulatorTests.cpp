// The identity client's wire form against cognito-local, a public emulator of the user-pool API
// that we did not write. Built once its helper is part of the tree; skipped with the helper's
// reason when the emulator is not installed or does not start.
#if __has_include("tests/support/CognitoLocal.hpp")

#include "core/account/identity/AccountTokenClaims.hpp"
#include "tests/core/account_cognito/CognitoTestSupport.hpp"
#include "tests/support/CognitoLocal.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;
using Code = AccountAuthError::Code;
using Identity = CognitoIdentityProviderClient;

// Starts one emulator for the whole suite and gives each test a new egress and client. The user
// pool is shared and users are not removed between tests, so each test works with an address of
// its own.
class CognitoAgainstEmulator : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        emulator = new CognitoLocal();
        // The pool remains null when the emulator did not start. Tests may still dereference it
        // without a check, because SetUp skips them in that case.
        if (emulator->started()) pool = new CognitoLocal::Pool(emulator->createPool("velmora-cognito-client"));
    }
    static void TearDownTestSuite() {
        // The pool was made from the emulator and goes first. Deleting a null pool is fine, and
        // clearing both pointers leaves no stale ones behind if the suite is set up again.
        delete pool;
        pool = nullptr;
        delete emulator;
        emulator = nullptr;
    }

    void SetUp() override {
        // Has to come before anything else here, since the port below is only of use when the
        // emulator is running.
        VELMORA_SKIP_WITHOUT_COGNITO_LOCAL(*emulator);
        // Every connection goes to the emulator's loopback port, whatever the URL names.
        egress = std::make_unique<NetworkEgress>(1, NetworkEgress::TestLoopbackRoute{emulator->port()});
        identity = std::make_unique<Identity>(cognitoTestIdentity,
                                              egress->execute(NetworkEgress::Surface::accountIdentity));
    }

    // Sends the password itself, which the emulator can check directly. The app client is the
    // pool's own; a test that wants another one changes the returned request.
    Identity::InitiateAuthRequest passwordSignIn(const std::string& email, const std::string& password) const {
        return {"USER_PASSWORD_AUTH", {{"USERNAME", email}, {"PASSWORD", password}}, pool->clientId,
                Identity::StringMap{{"trace_id", "0123456789abcdef0123456789abcdef"}}, std::nullopt};
    }

    // The error a user-pool call fails with.
    template <typename T>
    std::optional<CognitoServiceError> serviceFailure(Task<T> task) {
        // Waits for the call and hands back a copy of its error. Success gives nullopt, so callers
        // assert on the result before using it, and exceptions of other types pass through and
        // fail the test.
        try {
            (void)syncWait(std::move(task));
        } catch (const CognitoServiceError& error) {
            return error;
        }
        return std::nullopt;
    }

    static CognitoLocal* emulator;
    static CognitoLocal::Pool* pool;
    std::unique_ptr<NetworkEgress> egress;
    std::unique_ptr<Identity> identity;
};

// Static data members need a definition outside the class. They start as null and are filled in
// SetUpTestSuite.
CognitoLocal* CognitoAgainstEmulator::emulator = nullptr;
CognitoLocal::Pool* CognitoAgainstEmulator::pool = nullptr;

TEST_F(CognitoAgainstEmulator, APasswordSignInAnswersTokensForThisAppClient) {
    // The account ID is set as a user attribute here, yet the access token will not carry it,
    // which the second half of the test relies on.
    emulator->createUser(*pool, "ada@example.com", "Correct-Horse-1", {{"custom:account_id", "acct-ada"}});
    const auto answer = syncWait(identity->initiateAuth(passwordSignIn("ada@example.com", "Correct-Horse-1")));
    ASSERT_TRUE(answer.authenticationResult);
    const CognitoAuthenticationResult& tokens = *answer.authenticationResult;
    // All three are optional, and the checks below dereference the first two.
    ASSERT_TRUE(tokens.accessToken && tokens.idToken && tokens.refreshToken);
    // The two kinds of token name the app client under different claims: client_id in the access
    // token and aud in the ID token.
    EXPECT_EQ(AccountTokenClaims::string(*tokens.accessToken, "client_id"), pool->clientId);
    EXPECT_EQ(AccountTokenClaims::string(*tokens.idToken, "aud"), pool->clientId);
    EXPECT_EQ(AccountTokenClaims::string(*tokens.idToken, "email"), "ada@example.com");

    // The emulator's access token names no account: the client refuses to make a session of it,
    // before any registration and without reporting (the call itself succeeded).
    ManualExecutor timers;
    // Collects the HTTP status of each call the client reports, so an empty list means that
    // nothing was reported.
    std::vector<std::optional<int>> reported;
    // The executor for timers is never run in this test, so nothing scheduled on it fires. The
    // last argument returns the function it is given, which leaves requests unwrapped.
    CognitoAuthClient client({cognitoTestAPI, cognitoTestIdentity, pool->clientId, std::nullopt},
                             egress->execute(NetworkEgress::Surface::accountIdentity), timers, nullptr,
                             std::chrono::seconds(5),
                             [&](std::optional<int> status, const std::string&) { reported.push_back(status); },
                             [](NetworkEgress::ExecuteFunction inner) { return inner; });
    EXPECT_EQ(cognitoTestFailure(client.signIn("ada@example.com", "Correct-Horse-1")),
              AccountAuthError::malformedResponse("access token has no account_id"));
    EXPECT_TRUE(reported.empty());

    // Its refusals come in the error form the client reads, and are mapped.
    EXPECT_EQ(cognitoTestFailure(client.signIn("nobody@example.com", "Correct-Horse-1")),
              AccountAuthError::make(Code::invalidCredentials));
    // Exactly one entry, from the refused sign-in just above. The earlier sign-in, whose token was
    // turned down by the client itself, added none.
    EXPECT_EQ(reported, (std::vector<std::optional<int>>{400}));
}

TEST_F(CognitoAgainstEmulator, RefusalsNameTheirCodeAndMessage) {
    emulator->createUser(*pool, "bea@example.com", "Correct-Horse-1", {{"custom:account_id", "acct-bea"}});
    // Holds a request together with two views of its refusal: the status and code as they arrive,
    // and the error the client turns them into.
    struct Case {
        const char* name;
        Identity::InitiateAuthRequest request;
        int status;
        std::string code;
        AccountAuthError mapped;
    };
    // A valid sign-in with only the app client changed, so the refusal can only be about that.
    Identity::InitiateAuthRequest otherClient = passwordSignIn("bea@example.com", "Correct-Horse-1");
    otherClient.clientID = "no-such-client";
    Identity::InitiateAuthRequest emailCode{
        "USER_AUTH", {{"USERNAME", "bea@example.com"}, {"PREFERRED_CHALLENGE", "EMAIL_OTP"}}, pool->clientId,
        std::nullopt, std::nullopt};
    // A refusal about the user becomes a credentials error, while one about the setup stays a
    // server error with its status: an unknown app client arrives as 400 ResourceNotFoundException
    // and maps to server(400).
    const std::vector<Case> cases{
        // The real service answers NotAuthorizedException here.
        {"wrong password", passwordSignIn("bea@example.com", "Wrong-Horse-1"), 400, "InvalidPasswordException",
         AccountAuthError::passwordRejected(std::string("Invalid password"))},
        {"unknown user", passwordSignIn("nobody@example.com", "Correct-Horse-1"), 400, "NotAuthorizedException",
         AccountAuthError::make(Code::invalidCredentials)},
        {"unknown app client", otherClient, 400, "ResourceNotFoundException", AccountAuthError::server(400, std::nullopt)},
        // The emulator lacks the e-mail code flow; its own error type keeps only the part after "#".
        {"e-mail code flow", emailCode, 500, "Unsupported", AccountAuthError::server(500, std::nullopt)},
    };
    for (const auto& c : cases) {
        const auto error = serviceFailure(identity->initiateAuth(c.request));
        // Stops here if the call went through, since the error is dereferenced below.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->status(), c.status) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name;
        EXPECT_TRUE(error->message()) << c.name;
        // The mapping takes an exception pointer, so the caught error is packed up again for it.
        EXPECT_EQ(CognitoAuthClient::mapped(std::make_exception_ptr(*error)), c.mapped) << c.name;
    }
}

TEST_F(CognitoAgainstEmulator, ASignUpIsConfirmedWithTheMailedCodeAndATokenRevoked) {
    // The sign-up is sent by the emulator helper and not by the client under test, which comes in
    // with the confirmation.
    emulator->call("SignUp", {{"ClientId", pool->clientId},
                              {"Username", "cy@example.com"},
                              {"Password", "Correct-Horse-2"},
                              {"UserAttributes", {{{"Name", "email"}, {"Value", "cy@example.com"}}}}});
    // (The emulator answers ResendConfirmationCode as unsupported; the sign-up's own code is used.)
    const std::optional<std::string> code = emulator->mailedCode(*pool, "cy@example.com");
    ASSERT_TRUE(code);
    // Picks a code sure to be wrong: "000000", unless that is the very code that was mailed, in
    // which case "111111". The failed attempt must not use up the right code, which is sent next.
    const auto wrong = serviceFailure(identity->confirmSignUp(
        {pool->clientId, "cy@example.com", *code == "000000" ? "111111" : "000000", false, std::nullopt, std::nullopt}));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(CognitoAuthClient::mapped(std::make_exception_ptr(*wrong)), AccountAuthError::make(Code::codeExpiredOrInvalid));
    (void)syncWait(identity->confirmSignUp({pool->clientId, "cy@example.com", *code, false, std::nullopt, std::nullopt}));

    // Signs in with the password from the sign-up to get a refresh token that can be revoked.
    const auto signedIn = syncWait(identity->initiateAuth(passwordSignIn("cy@example.com", "Correct-Horse-2")));
    ASSERT_TRUE(signedIn.authenticationResult && signedIn.authenticationResult->refreshToken);
    const std::string refreshToken = *signedIn.authenticationResult->refreshToken;
    syncWait(identity->revokeToken({refreshToken, pool->clientId}));
    // Tries the revoked token directly at the emulator, so the refusal shows that the revocation
    // took effect there and was not merely accepted by the client.
    EXPECT_THROW(emulator->call("InitiateAuth", {{"ClientId", pool->clientId},
                                                 {"AuthFlow", "REFRESH_TOKEN_AUTH"},
                                                 {"AuthParameters", {{"REFRESH_TOKEN", refreshToken}}}}),
                 CognitoLocal::CallFailed);
}

} // namespace
} // namespace velmora

#endif
