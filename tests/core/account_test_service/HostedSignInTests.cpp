/*
 * Walks through the hosted sign-in as an app would: it requests the authorize page, reads the code
 * from the redirect and trades it at the token endpoint. The fixture's verifier ties the two steps
 * together, since authorizePath sends its hash and exchange sends the verifier itself. Both
 * helpers default to a valid request, and a test overrides the one value it wants refused. A code
 * is spent by its first trade, successful or not, so each case fetches a new one.
 */
#include "tests/core/account_test_service/AccountServiceHarness.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"

namespace velmora::testing::account_service_tests {
namespace {

// Builds the PKCE S256 challenge. The hash is taken over the characters of the verifier as they
// stand, without decoding them first.
std::string challengeFor(const std::string& verifier) {
    return Base64::encodeURLSafe(Sha256::hash(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size())));
}

// The query items of a redirect's Location.
std::map<std::string, std::string> locationItems(const std::string& location) {
    std::map<std::string, std::string> items;
    const std::size_t question = location.find('?');
    // A Location without a query, or an empty one, gives an empty map. A test that then calls at()
    // throws and fails instead of reading a blank value.
    if (question == std::string::npos) return items;
    httplib::Params params;
    // Parsing also undoes the percent-encoding, so values can be compared as plain text. A query
    // of code=abc&state=state-123 gives two entries, code and state.
    httplib::detail::parse_query_text(location.substr(question + 1), params);
    // Params can hold a name more than once and the map cannot, so the last value of a repeated
    // name is kept.
    for (const auto& [name, value] : params) items[name] = value;
    return items;
}

class HostedSignInTests : public AccountServiceHarness {
protected:
    // Shared by authorizePath and exchange. Changing it between the two calls would make the trade
    // fail.
    std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";

    std::string authorizePath(std::map<std::string, std::string> overrides = {}) {
        std::map<std::string, std::string> items{{"response_type", "code"},
                                                 {"client_id", service->settings().clientID},
                                                 {"redirect_uri", "velmora://auth/callback"},
                                                 {"identity_provider", "Google"},
                                                 {"scope", "openid email profile"},
                                                 {"state", "state-123"},
                                                 {"code_challenge", challengeFor(verifier)},
                                                 {"code_challenge_method", "S256"}};
        // An override replaces the default of the same name or adds a new item. It cannot remove
        // one.
        for (auto& [name, value] : overrides) items[name] = value;
        httplib::Params params(items.begin(), items.end());
        // The values are encoded here, which the "://" in the redirect address and the spaces in
        // the scope need.
        return "/oauth2/authorize?" + httplib::detail::params_to_query_str(params);
    }

    // Posts a form rather than JSON. The redirect must repeat the one given to the authorize page,
    // and it defaults to the same address.
    Reply exchange(const std::string& code, const std::string& codeVerifier,
                   const std::string& redirect = "velmora://auth/callback") {
        httplib::Params form{{"grant_type", "authorization_code"}, {"client_id", service->settings().clientID},
                             {"code", code}, {"redirect_uri", redirect}, {"code_verifier", codeVerifier}};
        return send("POST", "/oauth2/token", httplib::detail::params_to_query_str(form), {},
                    "application/x-www-form-urlencoded");
    }
};

TEST_F(HostedSignInTests, TheAuthorizationCodeIsTradedOnceForTokensWithTheRightVerifier) {
    // Chooses who the provider signs in. No user is created by hand, yet the account exists after
    // the trade, as the accountID lookup below shows.
    service->setHostedSignInEmail("provider@velmora.test");
    const Reply redirected = send("GET", authorizePath());
    ASSERT_EQ(redirected.status, 302) << redirected.body;
    const std::string location = redirected.header("Location");
    // rfind from position 0 tests for a prefix, so the address must begin with the callback and go
    // straight on to its query.
    EXPECT_EQ(location.rfind("velmora://auth/callback?", 0), 0u) << location;
    const auto items = locationItems(location);
    // The state must come back unchanged, because a client uses it to match the answer to its own
    // request.
    EXPECT_EQ(items.at("state"), "state-123");
    const std::string code = items.at("code");

    const Reply tokens = exchange(code, verifier);
    ASSERT_EQ(tokens.status, 200) << tokens.body;
    const Json access = tokenClaims(tokens.json()["access_token"]);
    EXPECT_EQ(access["account_id"], service->accountID("provider@velmora.test").value());
    EXPECT_EQ(access["client_id"], service->settings().clientID);
    EXPECT_TRUE(tokens.json()["refresh_token"].is_string());
    EXPECT_EQ(tokens.json()["expires_in"], 3600);
    EXPECT_EQ(exchange(code, verifier).word(), "invalid_grant") << "a code is traded once";

    // Each row changes one value of an otherwise valid trade. The wrong verifier has 43
    // characters, the shortest PKCE allows, so it is refused for its value and not its length.
    struct Case {
        const char* name;
        std::string verifier;
        std::string redirect;
    } refusals[] = {
        {"another verifier", std::string(43, 'a'), "velmora://auth/callback"},
        {"another redirect", verifier, "velmora://auth/other"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        // A new code per row, since the refused trade before it has spent the earlier one.
        const std::string fresh = locationItems(send("GET", authorizePath()).header("Location")).at("code");
        const Reply refused = exchange(fresh, c.verifier, c.redirect);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.word(), "invalid_grant");
        // Now verifier and redirect are both right, so only the earlier failed attempt can explain
        // the refusal.
        EXPECT_EQ(exchange(fresh, verifier).word(), "invalid_grant") << "a refused code is spent";
    }
}

TEST_F(HostedSignInTests, TheAuthorizePageRefusesWhatItMust) {
    // An unknown client or redirect gets a page, never a redirect to the address given.
    for (const auto& overrides : {std::map<std::string, std::string>{{"redirect_uri", "https://evil.test/cb"}},
                                  std::map<std::string, std::string>{{"client_id", "x"}}}) {
        const Reply page = send("GET", authorizePath(overrides));
        EXPECT_EQ(page.status, 400);
        EXPECT_TRUE(page.header("Location").empty());
    }
    // In these rows the client and redirect are valid, so the error can go back to the app through
    // the redirect instead of being shown on a page.
    struct Case {
        const char* name;
        std::map<std::string, std::string> overrides;
        std::string error;
    } cases[] = {
        {"implicit grant", {{"response_type", "token"}}, "unsupported_response_type"},
        {"plain PKCE", {{"code_challenge_method", "plain"}}, "invalid_request"},
        {"unknown provider", {{"identity_provider", "Myspace"}}, "invalid_request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = send("GET", authorizePath(c.overrides));
        // ASSERT because the checks below read the Location, which only a redirect carries.
        ASSERT_EQ(reply.status, 302);
        const auto items = locationItems(reply.header("Location"));
        EXPECT_EQ(items.at("error"), c.error);
        EXPECT_EQ(items.at("state"), "state-123");
        EXPECT_FALSE(items.contains("code"));
    }

    // The spaces and the full stop check that the text survives being encoded into the redirect
    // and decoded again.
    const std::string description = "PreSignUp failed with error an account already has this address.";
    service->refuseNextHostedSignIn("access_denied", description);
    const auto refused = locationItems(send("GET", authorizePath()).header("Location"));
    EXPECT_EQ(refused.at("error"), "access_denied");
    EXPECT_EQ(refused.at("error_description"), description);
    EXPECT_TRUE(locationItems(send("GET", authorizePath()).header("Location")).contains("code"))
        << "the refusal was for one sign-in";
}

} // namespace
} // namespace velmora::testing::account_service_tests
