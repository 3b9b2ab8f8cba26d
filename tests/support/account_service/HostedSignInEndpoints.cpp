// The hosted sign-in pages of provider sign-in: "oauth2/authorize" answers with a redirect carrying
// a one-time authorization code bound to the PKCE challenge, "oauth2/token" trades it for tokens.
#include "tests/support/account_service/ServiceContext.hpp"

#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"

#include <algorithm>
#include <cctype>

namespace velmora::testing::account_service {

namespace hosted_sign_in {

// Added to the clock when a code is issued: one issued at 1000 can be redeemed up to 1299 and is
// refused from 1300 on.
constexpr std::int64_t authorizationCodeSeconds = 300;

// Percent-encodes all bytes but the unreserved ones of a URL. A space becomes %20 and not +, and a
// character of several UTF-8 bytes gives one escape for each byte.
std::string queryEscaped(std::string_view value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        // The cast matters twice: isalnum is undefined for negative values, and a negative char
        // would give a wrong index into digits below.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High half first: '/' is 0x2F, so digits[2] and digits[15] make %2F.
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

void redirect(httplib::Response& response, const std::string& redirectURI,
              const std::vector<std::pair<std::string, std::string>>& items) {
    std::string location = redirectURI + (redirectURI.find('?') == std::string::npos ? "?" : "&");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) location += "&";
        location += queryEscaped(items[i].first) + "=" + queryEscaped(items[i].second);
    }
    response.status = 302;
    response.set_header("Location", location);
}

bool isProvider(std::string_view name) { return name == "SignInWithApple" || name == "GitHub" || name == "Google"; }

// The S256 form of PKCE: the 32 bytes of the digest make 43 base64url characters without padding,
// the length authorize asks of a code_challenge.
std::string challengeOf(std::string_view verifier) {
    const Sha256::Digest digest = Sha256::hash(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()));
    return Base64::encodeURLSafe(digest);
}

// Problems with the client or the redirect address are shown as a page; once both are known to be
// registered, later errors travel back to the client through the redirect. The code is created
// last, after the checks and the account.
void authorize(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response)
    REQUIRES(ctx.mutex) {
    const auto param = [&](const char* name) { return request.get_param_value(name); };
    const std::string redirectURI = param("redirect_uri");
    const auto& allowed = ctx.settings.redirectURIs;
    // An unknown client or redirect gets an error page: the service never redirects there.
    if (param("client_id") != ctx.settings.clientID ||
        std::find(allowed.begin(), allowed.end(), redirectURI) == allowed.end()) {
        response.status = 400;
        response.set_content("<html><body>An error was encountered with the requested page.</body></html>",
                             "text/html");
        return;
    }
    // Handed back unchanged on success and on failure so that the client can match the answer to
    // its request; an empty one is left out.
    const std::string state = param("state");
    const auto fail = [&](std::string error, std::string description) {
        std::vector<std::pair<std::string, std::string>> items{{"error", std::move(error)},
                                                               {"error_description", std::move(description)}};
        if (!state.empty()) items.emplace_back("state", state);
        redirect(response, redirectURI, items);
    };
    if (param("response_type") != "code") return fail("unsupported_response_type", "response_type must be code");
    if (!isProvider(param("identity_provider"))) return fail("invalid_request", "unknown identity_provider");
    const std::string challenge = param("code_challenge");
    if (param("code_challenge_method") != "S256" || challenge.size() != 43) {
        return fail("invalid_request", "PKCE with code_challenge_method S256 is required");
    }
    // Stands after the parameter checks so that a malformed request doesn't use up the refusal a
    // test has prepared.
    if (ctx.nextHostedRefusal) {
        // Takes copies, which the next line makes necessary: references into the optional would
        // dangle after reset.
        auto [error, description] = *ctx.nextHostedRefusal;
        ctx.nextHostedRefusal.reset();
        return fail(error, description);
    }
    std::string accountID;
    // The address comes from the context and not from the request, and the provider's name is only
    // checked. Signing in through two providers with the same address thus leads to the same
    // account.
    if (const std::optional<std::string> existing = ctx.accountForEmail(ctx.hostedSignInEmail)) {
        accountID = *existing;
    } else {
        accountID = randomLowerUUID();
        // An account made here has no auth_hash and is confirmed from the start. The address is
        // kept as written, with a lower-cased copy in email_key.
        Statement create = ctx.database.prepare(
            "INSERT INTO users (account_id, email, email_key, auth_hash, confirmed) VALUES (?, ?, ?, NULL, 1)");
        create.bind(1, std::string_view(accountID)).bind(2, std::string_view(ctx.hostedSignInEmail))
            .bind(3, lowercasedASCII(ctx.hostedSignInEmail));
        create.step();
    }
    const std::string code = randomToken(24);
    Statement write = ctx.database.prepare(
        "INSERT INTO authorization_codes (code, account_id, redirect_uri, code_challenge, expires_at) "
        "VALUES (?, ?, ?, ?, ?)");
    // The redirect address and the challenge are stored with the code because token compares them
    // with what the redeeming request sends.
    write.bind(1, std::string_view(code)).bind(2, std::string_view(accountID)).bind(3, std::string_view(redirectURI))
        .bind(4, std::string_view(challenge)).bind(5, ctx.now() + authorizationCodeSeconds);
    write.step();
    std::vector<std::pair<std::string, std::string>> items{{"code", code}};
    if (!state.empty()) items.emplace_back("state", state);
    redirect(response, redirectURI, items);
}

// Refusals before the code lookup leave the code unspent, so a wrong grant_type or client_id can
// be corrected and sent again. Once the code is found, it is used up.
void token(ServiceContext& ctx, const httplib::Request& request, httplib::Response& response) REQUIRES(ctx.mutex) {
    const auto refuse = [&](std::string_view error) { replyJSON(response, 400, {{"error", error}}); };
    // Compares only the start, so "application/x-www-form-urlencoded; charset=UTF-8" is accepted
    // too.
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
        return refuse("invalid_request");
    }
    httplib::Params form;
    httplib::detail::parse_query_text(request.body, form);
    // A missing field reads as an empty string and fails in the check that uses it, so absence
    // needs no error of its own.
    const auto field = [&](const char* name) -> std::string {
        const auto found = form.find(name);
        return found == form.end() ? std::string() : found->second;
    };
    if (field("grant_type") != "authorization_code") return refuse("unsupported_grant_type");
    if (field("client_id") != ctx.settings.clientID) return refuse("invalid_client");
    const std::string code = field("code");
    Statement read = ctx.database.prepare(
        "SELECT account_id, redirect_uri, code_challenge, expires_at FROM authorization_codes WHERE code = ?");
    read.bind(1, std::string_view(code));
    if (code.empty() || !read.step()) return refuse("invalid_grant");
    // The values are copied out first, since the row is deleted before they are checked.
    const std::string accountID = read.text(0);
    const std::string redirectURI = read.text(1);
    const std::string challenge = read.text(2);
    const std::int64_t expiresAt = read.integer(3);
    // A code is spent by its first use, whatever the outcome.
    Statement spend = ctx.database.prepare("DELETE FROM authorization_codes WHERE code = ?");
    spend.bind(1, std::string_view(code));
    spend.step();
    // An expired code, another redirect address and a wrong verifier all give invalid_grant. The
    // verifier is hashed again and compared with the stored challenge, which ties the tokens to
    // whoever began the sign-in.
    if (expiresAt <= ctx.now() || field("redirect_uri") != redirectURI ||
        !sameSecret(challengeOf(field("code_verifier")), challenge)) {
        return refuse("invalid_grant");
    }
    const TestAccountService::IssuedTokens tokens = ctx.issueSignIn(accountID);
    replyJSON(response, 200,
              {{"access_token", tokens.accessToken},
               {"id_token", tokens.idToken},
               {"refresh_token", tokens.refreshToken},
               {"expires_in", ctx.settings.accessTokenSeconds},
               {"token_type", "Bearer"}});
}

} // namespace hosted_sign_in

// These routes don't use withIdentity, since a caller who is still signing in has no token to
// show. The handlers therefore take ctx.mutex themselves.
void installHostedSignInEndpoints(ServiceRoutes& server, ServiceContext& ctx) {
    server.Get("/oauth2/authorize", [&ctx](const httplib::Request& request, httplib::Response& response) {
        MutexLock lock(ctx.mutex);
        hosted_sign_in::authorize(ctx, request, response);
    });
    server.Post("/oauth2/token", [&ctx](const httplib::Request& request, httplib::Response& response) {
        // Held for the whole exchange: two requests with the same code can't both read it before
        // one of them deletes it.
        MutexLock lock(ctx.mutex);
        hosted_sign_in::token(ctx, request, response);
    });
}

} // namespace velmora::testing::account_service
