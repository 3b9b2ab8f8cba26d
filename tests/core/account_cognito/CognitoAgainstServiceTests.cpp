// The authentication client against the test account service: every call the client makes,
// through an execute function that speaks TLS to the service's loopback port and trusts only the
// service's own certificate authority. Built once the test account service is part of the tree.
#if __has_include("tests/support/account_service/TestAccountService.hpp")

#include "tests/core/account_cognito/CognitoTestSupport.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/TemporaryFolder.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <httplib.h>

namespace velmora {
namespace {

using namespace velmora::testing;
using Code = AccountAuthError::Code;

// Every host the client names is the service's one port on 127.0.0.1.
NetworkEgress::ExecuteFunction serviceLoopbackExecute(const TestAccountService& service) {
    // The service is captured by reference, so it has to outlive any client that holds this
    // function. The port and the CA file are read from it again for each request.
    return [&service](HTTPRequest request) -> Task<HTTPExchange> {
        const auto url = UrlComponents::parse(request.url);
        if (!url) throw NetworkEgressError(NetworkEgressError::Kind::refused);
        // A request target may not be empty, so a URL without a path asks for "/". The query is
        // put back after its question mark: path "/session" with query "scope=others" becomes
        // "/session?scope=others".
        std::string target = url->path.empty() ? std::string("/") : url->path;
        if (url->query) target += "?" + *url->query;
        // The host and port of the URL are dropped here, which lets the API, identity and sign-in
        // hosts share one local port.
        httplib::SSLClient client("127.0.0.1", service.port());
        client.set_ca_cert_path(service.caFile().string());
        // With verification on, a certificate that the service's own authority did not sign fails
        // the handshake, and the call ends as connectionFailed below.
        client.enable_server_certificate_verification(true);
        client.set_read_timeout(10, 0);
        httplib::Request sent;
        sent.method = request.method;
        sent.path = target;
        for (const auto& field : request.headers) sent.set_header(field.name.c_str(), field.value);
        sent.body = request.body;
        // This send blocks, so the coroutine keeps its thread until the answer arrives or the
        // ten-second read limit passes.
        const httplib::Result result = client.send(sent);
        // The result is empty only when no HTTP answer came back. An error status such as 503 is
        // still an answer and goes on to the client with its body.
        if (!result) throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
        HTTPExchange exchange;
        exchange.body = cognitoTestBytes(result->body);
        exchange.response.statusCode = result->status;
        // httplib keeps headers in a multimap, so a name sent twice yields two fields here.
        for (const auto& [name, value] : result->headers) exchange.response.headers.push_back({name, value});
        co_return exchange;
    };
}

// Gives each test its own service with a new state file, and a client wired to it. Tests prepare
// accounts, codes and failures on the service directly and then act through the client.
class CognitoAgainstService : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_unique<TestAccountService>(folder.path() / "state.sqlite", folder.path() / "tls");
        service->start();
        const auto& settings = service->settings();
        // Failed calls are collected in reported through the captured this pointer. The last
        // argument hands the inner execute function back unchanged, so bearer calls get no extra
        // handling in these tests.
        client = std::make_unique<CognitoAuthClient>(
            CognitoAuthClient::Configuration{"https://" + settings.apiHost,
                                             "https://" + settings.identityHost() + "/", settings.clientID,
                                             "https://" + settings.authHost},
            serviceLoopbackExecute(*service), timers, nullptr, std::chrono::milliseconds(20),
            [this](std::optional<int> status, const std::string& traceID) { reported.push_back({status, traceID}); },
            [](NetworkEgress::ExecuteFunction inner) { return inner; });
    }

    // Builds a string of 64 equal characters, so hashOf('a') and hashOf('b') act as two different
    // password hashes.
    static std::string hashOf(char digit) { return std::string(64, digit); }

    // Members are destroyed in reverse order: the client goes first, then the list and timers it
    // uses, then the service, and last the folder that holds the service's files. Keep this order
    // when adding members.
    TemporaryFolder folder;
    std::unique_ptr<TestAccountService> service;
    SerialQueue timers{"CognitoAgainstService.timers"};
    std::vector<ReportedFailure> reported;
    std::unique_ptr<CognitoAuthClient> client;
};

TEST_F(CognitoAgainstService, PasswordSignInRefreshRevokeAndSignOut) {
    const std::string accountID = service->createUser("kim@velmora.test", hashOf('a'), true);
    // The false flag leaves this account unconfirmed. Its sign-in below is refused although the
    // hash is right, with the same error as a wrong hash, so a caller can't tell the two apart.
    service->createUser("new@velmora.test", hashOf('b'), false);

    EXPECT_EQ(cognitoTestFailure(client->signIn("kim@velmora.test", hashOf('c'))),
              AccountAuthError::make(Code::invalidCredentials));
    EXPECT_EQ(cognitoTestFailure(client->signIn("new@velmora.test", hashOf('b'))),
              AccountAuthError::make(Code::invalidCredentials));
    // An assertion, not an expectation, because the next line indexes the list.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].status, 400);

    const AccountSession session = syncWait(client->signIn("Kim@velmora.test", hashOf('a')));
    EXPECT_EQ(session.userID, accountID);
    EXPECT_EQ(session.email, "kim@velmora.test") << "the ID token's address replaces the one typed";
    EXPECT_EQ(session.registered, true);
    // The session should last 3600 seconds from now; 30 seconds of slack cover the time the calls
    // take and clock rounding.
    EXPECT_NEAR(session.expiresAt.timeIntervalSince1970(), static_cast<double>(std::time(nullptr) + 3600), 30.0);

    // A refresh does not register the session, so registered is false here where the sign-in gave
    // true.
    const AccountSession refreshed = syncWait(client->refresh(session.refreshToken));
    EXPECT_EQ(refreshed.userID, accountID);
    EXPECT_EQ(refreshed.registered, false);
    EXPECT_FALSE(refreshed.refreshToken.empty());

    // Sign-out takes the access token and revocation the refresh token. The failing refresh has to
    // come last, since it shows that the revoked token is dead.
    syncWait(client->signOut(refreshed.accessToken));
    syncWait(client->revokeRefreshToken(refreshed.refreshToken));
    EXPECT_EQ(cognitoTestFailure(client->refresh(refreshed.refreshToken)), AccountAuthError::make(Code::sessionRevoked));
}

TEST_F(CognitoAgainstService, EmailCodeSignInAndSignUpConfirmation) {
    // This account has no password hash, so the emailed code is its way in.
    const std::string accountID = service->createUser("ann@velmora.test", std::nullopt, true);
    syncWait(client->requestEmailCode("Ann@Velmora.test"));
    // The code was requested with capitals in the address and is found under the lower-case one.
    const std::optional<std::string> code = service->lastCode("ann@velmora.test", "signin");
    ASSERT_TRUE(code);
    // Picks a code that is sure to differ from the real one: for 482913 it is 000000, and for
    // 000000 it is 111111.
    const std::string wrong = *code == "000000" ? "111111" : "000000";
    EXPECT_EQ(cognitoTestFailure(client->verifyEmailCode("ann@velmora.test", wrong)),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    // The wrong attempt above did not use up the code, so the real one still works.
    const AccountSession session = syncWait(client->verifyEmailCode("ANN@velmora.test", *code));
    EXPECT_EQ(session.userID, accountID);
    EXPECT_EQ(session.registered, true);

    const std::string newID = service->createUser("new@velmora.test", hashOf('d'), false);
    syncWait(client->resendConfirmationEmail("new@velmora.test"));
    const std::optional<std::string> signup = service->lastCode("new@velmora.test", "signup");
    ASSERT_TRUE(signup);
    // The same method accepts a signup code. It confirms the account and returns a session, after
    // which the password sign-in below succeeds.
    const AccountSession confirmed = syncWait(client->verifyEmailCode("new@velmora.test", *signup));
    EXPECT_EQ(confirmed.userID, newID);
    EXPECT_EQ(syncWait(client->signIn("new@velmora.test", hashOf('d'))).userID, newID);
}

TEST_F(CognitoAgainstService, RegistrationRetriesOnceAfterAGatewayError) {
    service->createUser("kim@velmora.test", hashOf('a'), true);
    // One failure is absorbed: the first registration gets 503 and the retry reaches the real
    // handler.
    service->failNext("/session", 1, 503, R"({"error":"waking"})");
    EXPECT_EQ(syncWait(client->signIn("kim@velmora.test", hashOf('a'))).registered, true);
    // Two failures use up both attempts, so the sign-in fails with the status and error word of
    // the answer.
    service->failNext("/session", 2, 503, R"({"error":"waking"})");
    EXPECT_EQ(cognitoTestFailure(client->signIn("kim@velmora.test", hashOf('a'))),
              AccountAuthError::server(503, std::string("waking")));
}

TEST_F(CognitoAgainstService, PasswordChangeAndTheRefusalsOfTheFunctionsAPI) {
    service->createUser("kim@velmora.test", hashOf('a'), true);
    const AccountSession session = syncWait(client->signIn("kim@velmora.test", hashOf('a')));

    // The three refused changes must leave the stored hash at 'a', because the successful change
    // after them gives 'a' as the current password.
    EXPECT_EQ(cognitoTestFailure(client->updatePassword(session.accessToken, hashOf('e'), hashOf('f'))),
              AccountAuthError::make(Code::invalidCredentials));
    // Without a current password the service answers 403. This method passes that on as a plain
    // server error and does not turn it into reauthRequired, as deleteAccount does below.
    EXPECT_EQ(cognitoTestFailure(client->updatePassword(session.accessToken, hashOf('e'), std::nullopt)),
              AccountAuthError::server(403, std::string("reauth_required")));
    EXPECT_EQ(cognitoTestFailure(client->updatePassword(session.accessToken, hashOf('a'), hashOf('a'))),
              AccountAuthError::make(Code::passwordUnchanged));
    syncWait(client->updatePassword(session.accessToken, hashOf('e'), hashOf('a')));
    EXPECT_EQ(syncWait(client->signIn("kim@velmora.test", hashOf('e'))).registered, true);

    // No profile, so no commitment to prove possession against.
    EXPECT_EQ(cognitoTestFailure(client->requestReauthChallenge(SessionReauthPurpose::keys, session.accessToken)),
              AccountAuthError::make(Code::reauthCommitmentMissing));
    EXPECT_EQ(cognitoTestFailure(client->deleteAccount(session.accessToken)),
              AccountAuthError::make(Code::reauthRequired));
    // The same bad token gives three different errors, depending on the call: invalidCredentials,
    // sessionEnded and notSignedIn.
    EXPECT_EQ(cognitoTestFailure(client->signOut("not a token")), AccountAuthError::make(Code::invalidCredentials));
    EXPECT_EQ(cognitoTestFailure(client->signOutOtherSessions("not a token")),
              AccountAuthError::make(Code::sessionEnded));
    EXPECT_EQ(cognitoTestFailure(client->deleteAccount("not a token")), AccountAuthError::notSignedIn());
}

TEST_F(CognitoAgainstService, PasswordResetStartsAndRefusesWrongCodes) {
    service->createUser("kim@velmora.test", hashOf('a'), true);
    syncWait(client->recover("kim@velmora.test"));
    const std::optional<std::string> code = service->lastCode("kim@velmora.test", "password-reset");
    ASSERT_TRUE(code);
    const std::string wrong = *code == "000000" ? "111111" : "000000";
    EXPECT_EQ(cognitoTestFailure(client->requestPasswordResetChallenge("kim@velmora.test", wrong)),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    // An unknown challenge gives the same error as a wrong code.
    EXPECT_EQ(cognitoTestFailure(client->confirmPasswordReset("no-such-challenge", hashOf('b'), "00")),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
}

TEST_F(CognitoAgainstService, HostedProviderSignInExchangesTheCallbacksCode) {
    service->setHostedSignInEmail("gh@velmora.test");
    // The verifier stays with the client until the code exchange, so the authorize URL and the
    // exchange must use the same pkce object.
    const PKCEChallenge pkce(PKCEChallenge::randomVerifierBytes());
    const std::string url = client->authorizeURL(AccountOAuthProvider::github, "velmora://auth/callback", pkce);

    // The browser: the hosted page answers with the redirect to the callback.
    const auto parsed = UrlComponents::parse(url);
    ASSERT_TRUE(parsed);
    // httplib does not follow redirects unless told to, so the 302 and its Location header stay
    // visible to the test.
    httplib::SSLClient browser("127.0.0.1", service->port());
    browser.set_ca_cert_path(service->caFile().string());
    browser.enable_server_certificate_verification(true);
    const httplib::Result page = browser.Get((parsed->path + "?" + parsed->query.value_or("")).c_str());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 302) << page->body;
    const auto callback = UrlComponents::parse(page->get_header_value("Location"));
    ASSERT_TRUE(callback);
    std::map<std::string, std::string> items;
    for (const auto& item : callback->queryItems()) items[item.name] = item.value.value_or("");
    // The state in the callback must equal the one in the authorize URL, which this lambda looks
    // up and returns at once.
    EXPECT_EQ(items["state"], [&] {
        for (const auto& item : parsed->queryItems()) {
            if (item.name == "state") return item.value.value_or("");
        }
        return std::string();
    }());

    // Using at() makes a callback without a code throw here, so no empty code is sent.
    const AccountSession session = syncWait(client->exchangeAuthorizationCode(items.at("code"), pkce.verifier));
    EXPECT_EQ(session.email, "gh@velmora.test");
    EXPECT_EQ(session.registered, true);
    EXPECT_EQ(service->accountID("gh@velmora.test"), session.userID);
    // A code works once: the same code with the same verifier is refused the second time.
    EXPECT_EQ(cognitoTestFailure(client->exchangeAuthorizationCode(items.at("code"), pkce.verifier)),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
}

} // namespace
} // namespace velmora

#endif
