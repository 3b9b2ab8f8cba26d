/*
 * Checks sign-in through an outside provider on Cognito's hosted pages, first the helpers and then
 * the whole path. authorizeURL builds the browser address and remembers the redirect under the
 * PKCE challenge. exchangeAuthorizationCode later receives just the code and the verifier, derives
 * the challenge again, takes the remembered redirect out of the PendingAuthorizations table, posts
 * the token request and registers the session. An entry can be taken once, and the table is
 * bounded, so an exchange needs an earlier authorizeURL call that has been neither used nor pushed
 * out.
 */
#include "core/account/identity/CognitoProviderSignIn.hpp"
#include "core/account/identity/ProviderSignInRefusal.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "tests/core/account_cognito/CognitoTestSupport.hpp"

namespace velmora {
namespace {

using namespace velmora::testing;
using Code = AccountAuthError::Code;

const std::string providerRedirect = "velmora://auth/callback";

// Gives a repeatable challenge made of one repeated byte. Sign-ins that must not share a table
// entry need different fill values, since the entry is keyed by the challenge.
PKCEChallenge providerPKCE(std::uint8_t fill) { return PKCEChallenge(Bytes(32, fill)); }

// Expects an address that parses, as the result is dereferenced directly. A parameter without a
// value reads as an empty string, and a repeated name keeps its last value, so the size of the map
// counts distinct names.
std::map<std::string, std::string> providerQuery(const std::string& url) {
    std::map<std::string, std::string> items;
    for (const auto& item : UrlComponents::parse(url)->queryItems()) items[item.name] = item.value.value_or("");
    return items;
}

TEST(CognitoProviderHelpers, FormEncodingKeepsOnlyUnreservedCharacters) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A space becomes %20 and not "+", and a real "+" becomes %2B, so the two cannot be confused
    // by the receiver.
    EXPECT_EQ(CognitoProviderSignIn::formEncoded(Pairs{{"a b", "x+y/z"}}), "a%20b=x%2By%2Fz");
    EXPECT_EQ(CognitoProviderSignIn::formEncoded(Pairs{}), "");
    // Escaping works on bytes: the two UTF-8 bytes of one letter give %C3%A9. "=" and "&" inside a
    // value are escaped so they cannot end the pair early, and an empty value still keeps its "=".
    EXPECT_EQ(CognitoProviderSignIn::formEncoded(Pairs{{"k", "A-z_0.9~"}, {"e", ""}, {"u", "\xC3\xA9=&"}}),
              "k=A-z_0.9~&e=&u=%C3%A9%3D%26");
}

TEST(CognitoProviderHelpers, TheChallengeIsTheVerifiersSHA256InBase64URL) {
    // RFC 7636, appendix B.
    EXPECT_EQ(CognitoProviderSignIn::challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The helper and PKCEChallenge must agree. The redirect is stored under the challenge, but the
    // exchange is given the verifier, so a difference between the two would make each lookup miss.
    const PKCEChallenge pkce = providerPKCE(7);
    EXPECT_EQ(CognitoProviderSignIn::challenge(pkce.verifier), pkce.challenge);
}

TEST(CognitoProviderHelpers, TokenRepliesAreReadByStatus) {
    // The scope member is not part of the result and must not disturb the reading.
    const nlohmann::json full{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600},
                              {"id_token", "i"}, {"token_type", "Bearer"}, {"scope", "ignored"}};
    // Works on a copy, so each row lacks exactly the one key it names.
    auto without = [&](const char* key) {
        nlohmann::json copy = full;
        copy.erase(key);
        return copy.dump();
    };
    struct Case {
        const char* name;
        long status;
        std::string body;
        // Empty means the reply must be read as tokens; otherwise it is the exact error that must
        // be thrown.
        std::optional<AccountAuthError> expected;
    };
    const auto noTokens = AccountAuthError::malformedResponse("no tokens in Cognito's answer");
    // With status 200 the access token, the refresh token and a numeric expiry are required, while
    // the id token may be absent. With 400, invalid_grant and invalid_request mean the code is no
    // longer usable; another error gives a plain server error, and its description is dropped. 429
    // is decided by the status alone, whatever the body says. The last row shows that
    // invalid_grant has its special meaning on 400 and not on 401.
    const std::vector<Case> cases{
        {"all fields", 200, full.dump(), std::nullopt},
        {"no id token", 200, without("id_token"), std::nullopt},
        {"no refresh token", 200, without("refresh_token"), noTokens},
        {"no access token", 200, without("access_token"), noTokens},
        {"no expiry", 200, without("expires_in"), noTokens},
        {"expiry as text", 200, R"({"access_token":"a","refresh_token":"r","expires_in":"3600"})", noTokens},
        {"not JSON", 200, "<html>", noTokens},
        {"invalid_grant", 400, R"({"error":"invalid_grant"})", AccountAuthError::make(Code::codeExpiredOrInvalid)},
        {"invalid_request", 400, R"({"error":"invalid_request"})", AccountAuthError::make(Code::codeExpiredOrInvalid)},
        {"unauthorized_client", 400, R"({"error":"unauthorized_client","error_description":"d"})",
         AccountAuthError::server(400, std::nullopt)},
        {"throttled", 429, "anything", AccountAuthError::make(Code::rateLimited)},
        {"invalid_grant on 401", 401, R"({"error":"invalid_grant"})", AccountAuthError::server(401, std::nullopt)},
    };
    for (const auto& c : cases) {
        try {
            const CognitoAuthenticationResult result = CognitoProviderSignIn::tokens(cognitoTestBytes(c.body), c.status);
            // Catches a reply that was read as tokens although an error was expected.
            EXPECT_FALSE(c.expected) << c.name;
            EXPECT_EQ(result.accessToken, "a") << c.name;
            EXPECT_EQ(result.refreshToken, "r") << c.name;
            EXPECT_EQ(result.expiresIn, 3600) << c.name;
        } catch (const AccountAuthError& error) {
            // Must be ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(c.expected) << c.name << ": " << error.debugDescription();
            EXPECT_EQ(error, *c.expected) << c.name;
        }
    }
    // The loop leaves out the id token and the token type because one of its successful rows has
    // no id token, so the complete result is compared here.
    EXPECT_EQ(CognitoProviderSignIn::tokens(cognitoTestBytes(full.dump()), 200),
              (CognitoAuthenticationResult{"a", 3600, "i", "r", "Bearer"}));
}

// A refusal is recognised from the description, which must begin with the fixed prefix, and an
// error must be present as well. What the error says does not matter.
TEST(CognitoProviderHelpers, RefusalsAreReadOnlyFromThePreSignUpCheck) {
    const std::string prefix(providerSignInPreSignUpPrefix);
    const std::string hasAccount(providerSignInAddressHasAccountReason);
    const std::string unverified(providerSignInAddressUnverifiedReason);
    const std::optional<std::string> error = std::string("invalid_request");
    struct Case {
        std::optional<std::string> error;
        std::optional<std::string> description;
        std::optional<ProviderSignInRefusal> expected;
    };
    // A trailing full stop or space after the reason is tolerated, and an unknown reason behind
    // the right prefix reads as other. The last four rows give nullopt: without an error, without
    // a description, or with a known reason behind different text, the answer is not treated as a
    // refusal by the check.
    const std::vector<Case> cases{
        {error, prefix + hasAccount + ".", ProviderSignInRefusal::addressHasAccount},
        {error, prefix + unverified + ". ",
         ProviderSignInRefusal::addressUnverified},
        {std::string("anything"), prefix + "no reason given", ProviderSignInRefusal::other},
        {std::nullopt, prefix + hasAccount + ".", std::nullopt},
        {error, std::nullopt, std::nullopt},
        {error, "Error: " + hasAccount, std::nullopt},
        {error, "presignup failed with error " + hasAccount,
         std::nullopt},
    };
    // The rows have no names, so a failure reports the index, counted from zero.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(providerSignInRefusal(cases[i].error, cases[i].description), cases[i].expected) << "case " << i;
    }
}

TEST(CognitoProviderAuthorize, BuildsTheHostedAddressAndRemembersTheRedirect) {
    CognitoClientFixture fixture;
    const PKCEChallenge pkce = providerPKCE(1);
    const std::string url = fixture.client->authorizeURL(AccountOAuthProvider::apple, providerRedirect, pkce);
    // This comparison also fixes the order of the first two parameters, which the map built below
    // would lose.
    EXPECT_TRUE(url.starts_with("https://auth.velmora.test/oauth2/authorize?response_type=code&client_id=")) << url;
    EXPECT_NE(url.find("&scope=openid%20email%20profile&"), std::string::npos) << url;
    const auto query = providerQuery(url);
    EXPECT_EQ(query.at("client_id"), cognitoTestClientID);
    EXPECT_EQ(query.at("redirect_uri"), providerRedirect);
    EXPECT_EQ(query.at("identity_provider"), "SignInWithApple");
    // The address carries the challenge; the verifier is first sent with the token request.
    EXPECT_EQ(query.at("code_challenge"), pkce.challenge);
    EXPECT_EQ(query.at("code_challenge_method"), "S256");
    EXPECT_EQ(query.at("state").size(), 43u);
    // Eight are response_type, client_id, scope, redirect_uri, identity_provider, code_challenge,
    // code_challenge_method and state. A parameter added to the address has to be counted here
    // too.
    EXPECT_EQ(query.size(), 8u);
    EXPECT_EQ(fixture.client->pendingAuthorizations().count(), 1u);

    const std::string google = fixture.client->authorizeURL(AccountOAuthProvider::google, providerRedirect, providerPKCE(2));
    EXPECT_EQ(providerQuery(google).at("identity_provider"), "Google");
    EXPECT_NE(providerQuery(google).at("state"), query.at("state")) << "a fresh state each time";
    // Building an address is purely local, so the service has seen nothing after two of them.
    EXPECT_TRUE(fixture.service.requests.empty());
}

TEST(CognitoProviderAuthorize, WithoutAHostedDomainBothOperationsRefuse) {
    // Passing nullopt leaves the client without a hosted domain.
    CognitoClientFixture fixture(std::nullopt);
    const auto notSetUp = AccountAuthError::server(501, std::string("Provider sign-in isn't set up for this account service."));
    try {
        (void)fixture.client->authorizeURL(AccountOAuthProvider::github, providerRedirect, providerPKCE(1));
        ADD_FAILURE() << "built an address";
    } catch (const AccountAuthError& error) {
        EXPECT_EQ(error, notSetUp);
    }
    // No sign-in was remembered either, yet the expected error is the 501 and not
    // codeExpiredOrInvalid: the missing domain takes precedence over the missing entry.
    EXPECT_EQ(cognitoTestFailure(fixture.client->exchangeAuthorizationCode("code", providerPKCE(1).verifier)), notSetUp);
    EXPECT_TRUE(fixture.service.requests.empty());
}

TEST(CognitoProviderExchange, PostsTheCodeWithTheRememberedRedirectAndRegisters) {
    CognitoClientFixture fixture;
    // authorizeURL is called below for its side effect, remembering the redirect under this
    // challenge; the address itself is not needed.
    const PKCEChallenge pkce = providerPKCE(3);
    (void)fixture.client->authorizeURL(AccountOAuthProvider::github, providerRedirect, pkce);
    // The first reply answers the token request and the one after it the registration, so they
    // must be queued in this order. The email in the id token is the one expected in the session.
    fixture.service.answer(CannedReply::json(200, {{"access_token", cognitoTestAccessToken()},
                                                   {"refresh_token", "provider-refresh"},
                                                   {"expires_in", 3600},
                                                   {"id_token", cognitoTestJWT({{"aud", cognitoTestClientID},
                                                                                {"email", "gh@example.com"}})},
                                                   {"token_type", "Bearer"}}));
    fixture.service.answer(CognitoClientFixture::registered());
    // The code contains a space and a slash so that its escaping shows in the request body.
    const AccountSession session = syncWait(fixture.client->exchangeAuthorizationCode("the code/1", pkce.verifier));

    ASSERT_EQ(fixture.service.requests.size(), 2u);
    const HTTPRequest& token = fixture.service.requests[0];
    EXPECT_EQ(token.url, "https://auth.velmora.test/oauth2/token");
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.headers, (std::vector<HTTPHeaderField>{{"Content-Type", "application/x-www-form-urlencoded"},
                                                           {"Accept", "application/json"}}));
    // The redirect was not passed to the exchange, so finding it here proves it came from the
    // table. The body is compared as text, which fixes the order of the fields as well.
    EXPECT_EQ(token.body, "grant_type=authorization_code&client_id=" + std::string(cognitoTestClientID) +
                              "&code=the%20code%2F1&redirect_uri=velmora%3A%2F%2Fauth%2Fcallback&code_verifier=" +
                              pkce.verifier);
    EXPECT_EQ(fixture.service.requests[1].url, "https://api.velmora.test/session");
    EXPECT_EQ(session.email, "gh@example.com");
    EXPECT_EQ(session.refreshToken, "provider-refresh");
    EXPECT_EQ(session.registered, true);

    // The first exchange took the entry out, so this one fails before a request is made; the count
    // of requests stays at two.
    EXPECT_EQ(cognitoTestFailure(fixture.client->exchangeAuthorizationCode("the code/1", pkce.verifier)),
              AccountAuthError::make(Code::codeExpiredOrInvalid))
        << "a used sign-in cannot be exchanged again";
    EXPECT_EQ(fixture.service.requests.size(), 2u);
}

TEST(CognitoProviderExchange, AFailedTokenRequestStillUsesUpTheSignIn) {
    CognitoClientFixture fixture;
    const PKCEChallenge pkce = providerPKCE(4);
    (void)fixture.client->authorizeURL(AccountOAuthProvider::google, providerRedirect, pkce);
    // One reply is enough for the two exchanges below, because the second must not reach the
    // service.
    fixture.service.answer(CannedReply::json(400, {{"error", "invalid_grant"}}));
    EXPECT_EQ(cognitoTestFailure(fixture.client->exchangeAuthorizationCode("c", pkce.verifier)),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    // Both exchanges give the same error for different reasons: first Cognito rejects the code,
    // then the entry is gone. The request count that follows is what tells them apart.
    EXPECT_EQ(cognitoTestFailure(fixture.client->exchangeAuthorizationCode("c", pkce.verifier)),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    EXPECT_EQ(fixture.service.requests.size(), 1u);

    // Tokens for another app client fail the session checks; nothing is registered.
    const PKCEChallenge other = providerPKCE(5);
    (void)fixture.client->authorizeURL(AccountOAuthProvider::google, providerRedirect, other);
    // The token request succeeds here, but the access token names another client. The count goes
    // from one to two, which leaves no room for a registration request.
    fixture.service.answer(CannedReply::json(200, {{"access_token", cognitoTestAccessToken("acc", "someone-else")},
                                                   {"refresh_token", "r"},
                                                   {"expires_in", 60}}));
    EXPECT_EQ(cognitoTestFailure(fixture.client->exchangeAuthorizationCode("c", other.verifier)),
              AccountAuthError::malformedResponse("access token is for another app client"));
    EXPECT_EQ(fixture.service.requests.size(), 2u);
}

TEST(CognitoPendingAuthorizations, KeepsTheSixteenNewestAndOneEntryPerChallenge) {
    PendingAuthorizations table;
    // The redirect comes first and the challenge, which is the key, second. Remembering the same
    // challenge again replaces its redirect instead of adding an entry.
    table.remember("first", "c0");
    table.remember("second", "c0");
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.take("c0"), "second");
    // take removes what it returns, which is what makes a sign-in usable once.
    EXPECT_EQ(table.take("c0"), std::nullopt);

    // With c0 to c16 remembered, the seventeenth entry pushes out c0, the oldest, and c1 to c16
    // remain.
    for (int i = 0; i < 17; ++i) table.remember("r" + std::to_string(i), "c" + std::to_string(i));
    EXPECT_EQ(table.count(), 16u);
    EXPECT_EQ(table.take("c0"), std::nullopt);
    for (int i = 1; i < 17; ++i) EXPECT_EQ(table.take("c" + std::to_string(i)), "r" + std::to_string(i));
    EXPECT_EQ(table.count(), 0u);

    // Replacing an old entry moves it to the newest place, so it outlives the others.
    for (int i = 0; i < 16; ++i) table.remember("r" + std::to_string(i), "c" + std::to_string(i));
    // The table is full with c0 oldest. Remembering c0 again leaves c1 oldest, so adding c16 drops
    // c1 and c0 is still found.
    table.remember("again", "c0");
    table.remember("new", "c16");
    EXPECT_EQ(table.take("c0"), "again");
    EXPECT_EQ(table.take("c1"), std::nullopt);
}

TEST(CognitoProviderExchange, TheSeventeenthNewerSignInPushesOutTheFirstWithoutARequest) {
    CognitoClientFixture fixture;
    std::vector<PKCEChallenge> started;
    // Seventeen sign-ins with fill bytes 10 to 26 have different challenges, and the number in
    // each redirect shows later which entry was found.
    for (std::uint8_t i = 0; i < 17; ++i) {
        started.push_back(providerPKCE(static_cast<std::uint8_t>(i + 10)));
        (void)fixture.client->authorizeURL(AccountOAuthProvider::github, providerRedirect + "?n=" + std::to_string(i),
                                           started.back());
    }
    // No reply is queued yet: the pushed-out sign-in must be refused from the table alone.
    EXPECT_EQ(cognitoTestFailure(fixture.client->exchangeAuthorizationCode("c", started[0].verifier)),
              AccountAuthError::make(Code::codeExpiredOrInvalid));
    EXPECT_TRUE(fixture.service.requests.empty());
    // The 429 merely ends the exchange early. What matters is that a request goes out and its body
    // can be examined.
    fixture.service.answer(CannedReply::text(429, ""));
    EXPECT_EQ(cognitoTestFailure(fixture.client->exchangeAuthorizationCode("c", started[16].verifier)),
              AccountAuthError::make(Code::rateLimited));
    ASSERT_EQ(fixture.service.requests.size(), 1u);
    // The escaped "?n=16" belongs to the last sign-in, so its own redirect was kept and not that
    // of a neighbour.
    EXPECT_NE(fixture.service.requests[0].body.find("redirect_uri=velmora%3A%2F%2Fauth%2Fcallback%3Fn%3D16"),
              std::string::npos);
}

} // namespace
} // namespace velmora
