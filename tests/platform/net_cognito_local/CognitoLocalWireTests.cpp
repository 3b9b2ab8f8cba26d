// The user-pool API as cognito-local speaks it, reached with raw JSON 1.1 requests through the
// egress's plain-http test route: what the identity client will meet on the wire.
#include "platform/foundation/Base64.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/support/CognitoLocal.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace velmora {
namespace {

using velmora::testing::CognitoLocal;
using json = nlohmann::json;

// What one call brought back. The body is the parsed JSON; if the text was not JSON it is a
// discarded value, on which contains answers false and value throws.
struct WireAnswer {
    long status = 0;
    HTTPResponse response;
    json body;
};

// One emulator, pool and egress serve the whole suite, so users made by one test are still there
// for the next. The tests therefore sign up different names (grace, unconfirmed) and leave ada,
// made once below, unchanged.
class CognitoLocalWireTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        local_ = new CognitoLocal();
        // On this return pool_ and egress_ stay null, so no test body may run; SetUp's check comes
        // before each of them.
        if (!local_->started()) return;
        pool_ = new CognitoLocal::Pool(local_->createPool("velmora-wire"));
        // The custom attribute comes back as a claim of the ID token, which the sign-in test
        // checks.
        local_->createUser(*pool_, "ada@example.com", "Correct-Horse-1", {{"custom:account_id", "acct-ada"}});
        // The route names a port and no CA file, so requests go to the emulator over plain http
        // although send writes an https URL.
        egress_ = new NetworkEgress(2, NetworkEgress::TestLoopbackRoute{local_->port()});
    }
    static void TearDownTestSuite() {
        // Released in the reverse order of creation, with the emulator last. After an early return
        // from the setup two of these are null, which delete accepts.
        delete egress_;
        delete pool_;
        delete local_;
        egress_ = nullptr;
        pool_ = nullptr;
        local_ = nullptr;
    }
    void SetUp() override { VELMORA_SKIP_WITHOUT_COGNITO_LOCAL(*local_); }

    // One call as the identity client sends it: POST to the region's endpoint, JSON 1.1.
    static WireAnswer send(const std::string& action, const json& body) {
        // Each action uses the same URL and method; the X-Amz-Target header is what picks the
        // action, for example "AWSCognitoIdentityProviderService.SignUp".
        HTTPRequest request;
        request.method = "POST";
        request.url = "https://cognito-idp.eu-west-1.amazonaws.com/";
        request.headers = {{"Content-Type", "application/x-amz-json-1.1"},
                           {"X-Amz-Target", "AWSCognitoIdentityProviderService." + action}};
        request.body = body.dump();
        request.timeout = std::chrono::seconds(10);
        // Blocks until the exchange is over. A refusal by the service comes back as an ordinary
        // answer with its status; an exception from the egress is not caught here and fails the
        // test.
        auto exchange = syncWait(egress_->perform(NetworkEgress::Surface::accountIdentity, std::move(request)));
        WireAnswer answer;
        answer.status = exchange.response.statusCode;
        answer.response = exchange.response;
        const std::string text(exchange.body.begin(), exchange.body.end());
        // The last argument turns parse exceptions off, so a body that is not JSON does not hide
        // the status: the caller can still check it and print the answer.
        answer.body = json::parse(text, nullptr, false);
        return answer;
    }

    // The default client id is evaluated at each call, not when the class is defined, so it reads
    // pool_ after the suite's setup has filled it.
    static json passwordSignIn(const std::string& user, const std::string& password,
                               const std::string& clientID = pool_->clientId) {
        return {{"ClientId", clientID},
                {"AuthFlow", "USER_PASSWORD_AUTH"},
                {"AuthParameters", {{"USERNAME", user}, {"PASSWORD", password}}}};
    }

    // The claims of a JWT (its middle part), unchecked.
    static json claims(const std::string& token) {
        // For "aa.bbb.cc" the dots are at 2 and 6, so the middle part is substr(3, 3), "bbb". With
        // no dot at all, first + 1 wraps to 0 and the second search finds nothing either, so the
        // check below returns a null value.
        const auto first = token.find('.');
        const auto second = token.find('.', first + 1);
        if (first == std::string::npos || second == std::string::npos) return json();
        const auto bytes = Base64::decodeURLSafe(token.substr(first + 1, second - first - 1));
        if (!bytes) return json();
        // The signature is not looked at, so these claims show what the emulator wrote and prove
        // nothing about who signed them.
        return json::parse(std::string(bytes->begin(), bytes->end()), nullptr, false);
    }

    static CognitoLocal* local_;
    static CognitoLocal::Pool* pool_;
    static NetworkEgress* egress_;
};

// Static members that are not inline need a definition outside the class. They start null, and the
// suite's setup and teardown set them.
CognitoLocal* CognitoLocalWireTest::local_ = nullptr;
CognitoLocal::Pool* CognitoLocalWireTest::pool_ = nullptr;
NetworkEgress* CognitoLocalWireTest::egress_ = nullptr;

TEST_F(CognitoLocalWireTest, ItRunsInAPrivateFolderOfItsOwn) {
    const auto folder = local_->dataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(folder.string().starts_with("/tmp/"));
    const auto permissions = std::filesystem::status(folder).permissions();
    // Masks out the owner's bits and requires the rest to be empty: mode 0700 gives none, while
    // 0750 would leave the group's read and execute bits.
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    // Its user pools live there, in the folder the emulator keeps them in.
    EXPECT_TRUE(std::filesystem::exists(folder / ".cognito" / "db" / (pool_->userPoolId + ".json")));
}

TEST_F(CognitoLocalWireTest, APasswordSignInAnswersTheThreeTokensWithTheirClaims) {
    const auto answer = send("InitiateAuth", passwordSignIn("ada@example.com", "Correct-Horse-1"));
    // Asserted, not just expected, because at() below throws when an error body has no
    // AuthenticationResult.
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    // rfind with position 0 is a prefix test, so a charset after the type is accepted. A missing
    // header becomes "" and fails.
    EXPECT_EQ(answer.response.header("Content-Type").value_or("").rfind("application/x-amz-json-1.1", 0), 0u);
    const auto& result = answer.body.at("AuthenticationResult");
    ASSERT_TRUE(result.contains("AccessToken") && result.contains("IdToken") && result.contains("RefreshToken"));
    // The emulator gives neither "ExpiresIn" nor "TokenType" (the real service gives both):
    // a client must take the expiry from the access token's "exp".
    EXPECT_FALSE(result.contains("ExpiresIn"));

    const json access = claims(result.at("AccessToken").get<std::string>());
    const json id = claims(result.at("IdToken").get<std::string>());
    // Each default differs from the value expected, so a missing claim fails the comparison
    // instead of throwing.
    EXPECT_EQ(access.value("token_use", ""), "access");
    EXPECT_EQ(access.value("client_id", ""), pool_->clientId);
    // The two tokens name the app client in different claims: the access token in client_id,
    // without an aud, and the ID token in aud. A check written for one does not fit the other.
    EXPECT_FALSE(access.contains("aud"));
    EXPECT_FALSE(access.contains("email"));
    EXPECT_FALSE(access.contains("origin_jti"));
    EXPECT_TRUE(access.contains("sub") && access.contains("jti") && access.contains("exp"));
    EXPECT_EQ(id.value("token_use", ""), "id");
    EXPECT_EQ(id.value("aud", ""), pool_->clientId);
    EXPECT_EQ(id.value("email", ""), "ada@example.com");
    EXPECT_EQ(id.value("custom:account_id", ""), "acct-ada");
    // The defaults differ on purpose of the comparison: with "" and "-", two tokens that both lack
    // a sub do not count as equal.
    EXPECT_EQ(id.value("sub", ""), access.value("sub", "-"));
    // The issuer is the emulator's own loopback address and port followed by the pool id, not the
    // regional host the request was addressed to.
    EXPECT_EQ(id.value("iss", ""), "http://127.0.0.1:" + std::to_string(local_->port()) + "/" + pool_->userPoolId);
}

TEST_F(CognitoLocalWireTest, RefusalsAre400WithTheirTypeAndMessageInTheBody) {
    CognitoLocal::Pool pool = *pool_;
    // Signs the user up but never confirms the code. The case below then uses the right password,
    // so the refusal is about the confirmation and not the password.
    local_->call("SignUp", {{"ClientId", pool.clientId},
                            {"Username", "unconfirmed@example.com"},
                            {"Password", "Correct-Horse-3"},
                            {"UserAttributes", {{{"Name", "email"}, {"Value", "unconfirmed@example.com"}}}}});
    // One InitiateAuth request and the exact status, type and text expected back.
    struct Case {
        const char* name;
        json body;
        long status;
        std::string type;
        std::string message;
    };
    // A wrong password and an unknown user get different types here, so the emulator's answer
    // tells whether a user exists.
    const std::vector<Case> cases{
        // Unlike the real service (NotAuthorizedException, "Incorrect username or password.").
        {"a wrong password", passwordSignIn("ada@example.com", "Wrong-Horse-1"), 400, "InvalidPasswordException",
         "Invalid password"},
        {"an unknown user", passwordSignIn("nobody@example.com", "Correct-Horse-1"), 400, "NotAuthorizedException",
         "User not authorized"},
        {"an unconfirmed user", passwordSignIn("unconfirmed@example.com", "Correct-Horse-3"), 400,
         "UserNotConfirmedException", "User is not confirmed."},
        {"an unknown app client", passwordSignIn("ada@example.com", "Correct-Horse-1", "no-such-client"), 400,
         "ResourceNotFoundException", "App Client no-such-client not found"},
        {"a refresh token that is not one",
         {{"ClientId", pool.clientId},
          {"AuthFlow", "REFRESH_TOKEN_AUTH"},
          {"AuthParameters", {{"REFRESH_TOKEN", "not-a-token"}}}},
         400, "NotAuthorizedException", "User not authorized"},
        // The e-mail code sign-in is not there: 500 with a type of the emulator's own.
        {"the e-mail code flow",
         {{"ClientId", pool.clientId},
          {"AuthFlow", "USER_AUTH"},
          {"AuthParameters", {{"USERNAME", "ada@example.com"}, {"PREFERRED_CHALLENGE", "EMAIL_OTP"}}}},
         500, "CognitoLocal#Unsupported", "Cognito Local unsupported feature: InitAuth with AuthFlow=USER_AUTH"},
    };
    // The checks are EXPECTs that carry the case's name, so one mismatch does not stop the
    // remaining cases.
    for (const auto& c : cases) {
        const auto answer = send("InitiateAuth", c.body);
        EXPECT_EQ(answer.status, c.status) << c.name;
        // The type is only in the body's "__type", the text in a lower-case "message"; there
        // is no x-amzn-ErrorType header, and the body is plain application/json.
        EXPECT_EQ(answer.body.value("__type", ""), c.type) << c.name;
        // Keys are case-sensitive in JSON, so this lower-case lookup and the check that "Message"
        // is absent settle which spelling a client must read.
        EXPECT_EQ(answer.body.value("message", ""), c.message) << c.name;
        EXPECT_FALSE(answer.body.contains("Message")) << c.name;
        EXPECT_FALSE(answer.response.header("x-amzn-ErrorType").has_value()) << c.name;
        // This prefix does not match "application/x-amz-json-1.1", so refusals differ from a
        // successful sign-in in their content type too.
        EXPECT_EQ(answer.response.header("Content-Type").value_or("").rfind("application/json", 0), 0u) << c.name;
    }
}

TEST_F(CognitoLocalWireTest, ARefreshGivesNewTokensUntilTheRefreshTokenIsRevoked) {
    const auto signIn = send("InitiateAuth", passwordSignIn("ada@example.com", "Correct-Horse-1"));
    ASSERT_EQ(signIn.status, 200);
    // Copied out as a string, since the same token is needed for the refresh, the revocation and
    // the second refresh.
    const std::string refreshToken = signIn.body.at("AuthenticationResult").at("RefreshToken");
    // The same body is sent before and after the revocation, so the changed answer can only come
    // from the token's state.
    const json refresh{{"ClientId", pool_->clientId},
                       {"AuthFlow", "REFRESH_TOKEN_AUTH"},
                       {"AuthParameters", {{"REFRESH_TOKEN", refreshToken}}}};

    const auto refreshed = send("InitiateAuth", refresh);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.dump();
    const auto& result = refreshed.body.at("AuthenticationResult");
    EXPECT_TRUE(result.contains("AccessToken") && result.contains("IdToken"));
    EXPECT_FALSE(result.contains("RefreshToken")); // the old one stays the one to keep

    const auto revoked = send("RevokeToken", {{"ClientId", pool_->clientId}, {"Token", refreshToken}});
    EXPECT_EQ(revoked.status, 200);
    // An empty object, "{}", which is not equal to a null or discarded value; an empty body would
    // fail here.
    EXPECT_EQ(revoked.body, json::object());
    const auto afterRevoke = send("InitiateAuth", refresh);
    EXPECT_EQ(afterRevoke.status, 400);
    // The same type that a string which was never a token gets in the refusals test, so a client
    // cannot tell the two apart by type.
    EXPECT_EQ(afterRevoke.body.value("__type", ""), "NotAuthorizedException");
}

TEST_F(CognitoLocalWireTest, ASignUpIsConfirmedWithTheCodeItMails) {
    const auto signUp = send("SignUp", {{"ClientId", pool_->clientId},
                                        {"Username", "grace@example.com"},
                                        {"Password", "Correct-Horse-2"},
                                        {"UserAttributes", {{{"Name", "email"}, {"Value", "grace@example.com"}}}}});
    ASSERT_EQ(signUp.status, 200) << signUp.body.dump();
    // The default is true, so an answer without the field fails instead of passing as unconfirmed.
    EXPECT_EQ(signUp.body.value("UserConfirmed", true), false);
    EXPECT_TRUE(signUp.body.contains("UserSub"));

    const auto mailed = local_->mailedCode(*pool_, "grace@example.com");
    // Stops here when there is no code, as reading an empty optional below would be undefined.
    ASSERT_TRUE(mailed.has_value()) << "no code was mailed";
    const std::string code = *mailed;
    // regex_match must cover the whole string, so five or seven digits fail.
    EXPECT_TRUE(std::regex_match(code, std::regex("[0-9]{6}"))) << code;

    // Picks a well-formed code that is certain to be wrong: "000000", or "111111" if the mailed
    // code happens to be "000000".
    const auto wrong = send("ConfirmSignUp", {{"ClientId", pool_->clientId},
                                              {"Username", "grace@example.com"},
                                              {"ConfirmationCode", code == "000000" ? "111111" : "000000"}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.body.value("__type", ""), "CodeMismatchException");
    // Sent after the failed attempt, so it also shows that one wrong code does not use up the
    // right one.
    const auto confirmed = send("ConfirmSignUp", {{"ClientId", pool_->clientId},
                                                  {"Username", "grace@example.com"},
                                                  {"ConfirmationCode", code}});
    EXPECT_EQ(confirmed.status, 200) << confirmed.body.dump();
    // Signing in is the proof that the confirmation took effect; an unconfirmed user with the
    // right password gets a 400.
    EXPECT_EQ(send("InitiateAuth", passwordSignIn("grace@example.com", "Correct-Horse-2")).status, 200);
}

} // namespace
} // namespace velmora
