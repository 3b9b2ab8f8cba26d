// The user-pool calls that a public emulator of the identity service also serves (cognito-local,
// from the npm registry), sent to it and to the test account service: the answers must agree in
// status, error type and the members a client reads, so the fake's wire form is held against an
// implementation we did not write. Skipped, and says so, when cognito-local is not installed.
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "tests/support/CognitoLocal.hpp"

namespace velmora::testing::account_service_tests {
namespace {

// Holds the two sides of each comparison. identity() from the harness asks the test service, and
// emulator() sends the same operation and body to the local emulator.
class IdentityWireShapeTests : public AccountServiceHarness {
protected:
    // The skip check comes before anything that needs the emulator, so without it neither the
    // service nor a pool is set up. The pool is made last, and its IDs are kept for the calls
    // below.
    void SetUp() override {
        local = std::make_unique<CognitoLocal>();
        VELMORA_SKIP_WITHOUT_COGNITO_LOCAL(*local);
        AccountServiceHarness::SetUp();
        const CognitoLocal::Pool pool = local->createPool("velmora");
        poolID = pool.userPoolId;
        emulatorClientID = pool.clientId;
    }

    Json emulatorCall(const std::string& operation, const Json& body) { return emulator(operation, body).json(); }

    // Takes the body by value because it may add a ClientId, and the caller goes on to use the
    // same body for the other side.
    Reply emulator(const std::string& operation, Json body) {
        // The pool's own client is filled in only when the body names neither a client nor a pool.
        // That keeps the deliberately wrong client of one test intact, and leaves admin calls,
        // which name a pool, as they are.
        if (!body.contains("ClientId") && !body.contains("UserPoolId")) body["ClientId"] = emulatorClientID;
        httplib::Client client("127.0.0.1", local->port());
        // The operation is named in the X-Amz-Target header and not in the path, so every call
        // posts to "/".
        httplib::Result result = client.Post("/", {{"X-Amz-Target", "AWSCognitoIdentityProviderService." + operation}},
                                             body.dump(), "application/x-amz-json-1.1");
        // Without a connection there is no response to read, so a default Reply is returned
        // instead of dereferencing an empty result.
        if (!result) return {};
        return {result->status, result->body, result->headers};
    }

    // A user in both, unconfirmed.
    void signUpInBoth(const std::string& email, const std::string& authHash) {
        service->createUser(email, authHash, false);
        const Reply signedUp = emulator("SignUp", {{"Username", email}, {"Password", authHash}});
        ASSERT_EQ(signedUp.status, 200) << signedUp.body;
    }

    // Compares form, not content. Tokens and message texts differ between the two sides, so for
    // those it checks only that they are present and of the right kind.
    void expectSameAnswer(const char* what, const Reply& ours, const Reply& theirs) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ours.status, theirs.status) << ours.body << " | " << theirs.body;
        EXPECT_EQ(ours.word(), theirs.word());
        const Json a = ours.json();
        const Json b = theirs.json();
        EXPECT_EQ(a.contains("AuthenticationResult"), b.contains("AuthenticationResult"));
        // The line above already reports a result that only one side has. Entering only when both
        // have it keeps the member checks from reading something absent.
        if (a.contains("AuthenticationResult") && b.contains("AuthenticationResult")) {
            // The tokens every client reads. (The emulator leaves out "ExpiresIn" and "TokenType",
            // which the user pool itself sends and the service sends too.)
            for (const char* member : {"AccessToken", "IdToken", "RefreshToken"}) {
                EXPECT_TRUE(a["AuthenticationResult"].contains(member)) << member;
                EXPECT_TRUE(b["AuthenticationResult"].contains(member)) << member;
            }
            EXPECT_EQ(a.contains("ChallengeParameters"), b.contains("ChallengeParameters"));
        }
        // The error words were compared above, so testing ours is enough. An absent message reads
        // as null, which fails the string check.
        if (!ours.word().empty()) {
            EXPECT_TRUE(a.value("message", Json()).is_string());
            EXPECT_TRUE(b.value("message", Json()).is_string());
        }
    }

    // Created in SetUp and kept for the whole test, since emulator() asks it for the port on each
    // call.
    std::unique_ptr<CognitoLocal> local;
    std::string poolID;
    std::string emulatorClientID;
};

// The steps follow one user through its life and depend on their order: refused while unconfirmed,
// then confirmed, signed in and finally revoked.
TEST_F(IdentityWireShapeTests, PasswordSignInConfirmationAndRevocationAnswerAlike) {
    const std::string hash = authHashOf('a');
    signUpInBoth("kim@velmora.test", hash);
    const Json signIn = {{"AuthFlow", "USER_PASSWORD_AUTH"},
                         {"AuthParameters", {{"USERNAME", "kim@velmora.test"}, {"PASSWORD", hash}}}};
    expectSameAnswer("unconfirmed", identity("InitiateAuth", signIn), emulator("InitiateAuth", signIn));

    Json wrongClient = signIn;
    // The client ID is set in the body itself, so emulator() does not replace it with the valid
    // one.
    wrongClient["ClientId"] = "nosuchclient";
    expectSameAnswer("unknown app client", identity("InitiateAuth", wrongClient), emulator("InitiateAuth", wrongClient));

    const Json wrongCode = {{"Username", "kim@velmora.test"}, {"ConfirmationCode", "not-the-code"}};
    expectSameAnswer("wrong confirmation code", identity("ConfirmSignUp", wrongCode), emulator("ConfirmSignUp", wrongCode));

    // The two sides are confirmed in different ways. The emulator takes an admin call that needs
    // no code, while the service is given the code it mailed. These two replies are therefore not
    // compared with each other.
    ASSERT_EQ(emulator("AdminConfirmSignUp", {{"UserPoolId", poolID}, {"Username", "kim@velmora.test"}}).status, 200);
    const Reply ourConfirm = identity("ConfirmSignUp", {{"Username", "kim@velmora.test"},
                                                        {"ConfirmationCode",
                                                         service->lastCode("kim@velmora.test", "signup").value()}});
    ASSERT_EQ(ourConfirm.status, 200) << ourConfirm.body;

    const Reply ours = identity("InitiateAuth", signIn);
    const Reply theirs = emulator("InitiateAuth", signIn);
    expectSameAnswer("confirmed", ours, theirs);
    // expectSameAnswer would also accept two equal refusals. These make sure both sides really
    // signed in before the tokens are read.
    ASSERT_EQ(ours.status, 200);
    ASSERT_EQ(theirs.status, 200);
    const Json ourClaims = tokenClaims(ours.json()["AuthenticationResult"].value("AccessToken", ""));
    const Json theirClaims = tokenClaims(theirs.json()["AuthenticationResult"].value("AccessToken", ""));
    // Only the presence of each claim is compared, because IDs and times are each side's own.
    for (const char* claim : {"client_id", "exp", "iat", "jti", "sub", "token_use"}) {
        EXPECT_TRUE(ourClaims.contains(claim) && theirClaims.contains(claim)) << claim;
    }
    // A JWT may carry "aud" as a string or a list, so both sides are held to the string form.
    EXPECT_TRUE(tokenClaims(ours.json()["AuthenticationResult"].value("IdToken", "")).value("aud", Json()).is_string());
    EXPECT_TRUE(tokenClaims(theirs.json()["AuthenticationResult"].value("IdToken", "")).value("aud", Json()).is_string());

    // Each side can revoke only a token it issued itself, so the two requests differ in the token
    // and only the answers are compared.
    const std::string ourRefresh = ours.json()["AuthenticationResult"].value("RefreshToken", "");
    const std::string theirRefresh = theirs.json()["AuthenticationResult"].value("RefreshToken", "");
    expectSameAnswer("revoke", identity("RevokeToken", {{"Token", ourRefresh}}),
                     emulator("RevokeToken", {{"Token", theirRefresh}}));
}

} // namespace
} // namespace velmora::testing::account_service_tests
