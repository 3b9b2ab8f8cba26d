/*
 * Runs provider sign-in through the hosted domain as an authorization code flow with PKCE.
 * authorizeURL builds the address to open and stores the redirect in authorizations_ under the
 * PKCE challenge. exchangeAuthorizationCode derives the challenge again from the verifier, finds
 * that redirect, trades the code for tokens and registers the session. The two calls must
 * therefore come in that order, on the same client, with a verifier that matches the challenge.
 */
#include "core/account/identity/CognitoAuthClient.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/identity/CognitoProviderSignIn.hpp"
#include "platform/foundation/UrlComponents.hpp"

namespace velmora {

namespace {

// The hosted sign-in domain with `path` appended, or none when that gives no URL.
std::optional<UrlComponents> providerEndpoint(const std::string& domain, std::string_view path) {
    auto components = UrlComponents::parse(domain);
    if (!components || !components->scheme || !components->host) return std::nullopt;
    std::string joined = components->path;
    if (joined.empty() || joined.back() != '/') joined.push_back('/');
    joined += path;
    components->path = std::move(joined);
    return components;
}

// Gives none where absoluteString throws, so both callers can raise their own AccountAuthError.
std::optional<std::string> providerURLText(const UrlComponents& components) {
    try {
        return components.absoluteString();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

} // namespace

std::string CognitoAuthClient::authorizeURL(AccountOAuthProvider provider, const std::string& redirectTo,
                                            const PKCEChallenge& pkce) {
    const std::string identityProvider(identityProviderName(provider));
    const std::string state = PKCEChallenge::base64URL(PKCEChallenge::randomVerifierBytes());
    // This 501 is made locally: no request is sent when no domain is configured.
    if (!configuration_.authDomain) throw AccountAuthError::server(501, std::string(providerSignInNotSetUpText));
    auto components = providerEndpoint(*configuration_.authDomain, "oauth2/authorize");
    if (!components) throw AccountAuthError::malformedResponse("bad authorize url");
    components->setQueryItems({
        {"response_type", "code"},
        {"client_id", configuration_.clientID},
        {"redirect_uri", redirectTo},
        {"identity_provider", identityProvider},
        {"scope", "openid email profile"},
        {"state", state},
        {"code_challenge", pkce.challenge},
        {"code_challenge_method", PKCEChallenge::method},
    });
    std::optional<std::string> url = providerURLText(*components);
    if (!url) throw AccountAuthError::malformedResponse("bad authorize url");
    // Stored only once the URL has been built, so a failed build leaves no entry behind.
    authorizations_.remember(redirectTo, pkce.challenge);
    return std::move(*url);
}

Task<AccountSession> CognitoAuthClient::exchangeAuthorizationCode(std::string code, std::string codeVerifier) {
    if (!configuration_.authDomain) throw AccountAuthError::server(501, std::string(providerSignInNotSetUpText));
    // OAuth requires the token request to repeat the redirect_uri of the authorize request.
    // Without a remembered one the exchange cannot be made, and the call ends before any traffic.
    const std::optional<std::string> redirect = authorizations_.take(CognitoProviderSignIn::challenge(codeVerifier));
    if (!redirect) throw AccountAuthError::make(AccountAuthError::Code::codeExpiredOrInvalid);

    const auto components = providerEndpoint(*configuration_.authDomain, "oauth2/token");
    // A bad domain and a URL that cannot be written out both end as none, so one check covers
    // them.
    std::optional<std::string> url = components ? providerURLText(*components) : std::nullopt;
    if (!url) throw AccountAuthError::malformedResponse("bad url for oauth2/token");

    HTTPRequest request;
    request.method = "POST";
    request.url = std::move(*url);
    request.timeout = requestTimeout;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    request.body = CognitoProviderSignIn::formEncoded({
        {"grant_type", "authorization_code"},
        {"client_id", configuration_.clientID},
        {"code", code},
        {"redirect_uri", *redirect},
        {"code_verifier", codeVerifier},
    });
    Task<HTTPExchange> exchanging = execute_(std::move(request));
    const HTTPExchange exchange = co_await std::move(exchanging);
    // The status is not checked here; it goes to tokens along with the body.
    const CognitoAuthenticationResult result = CognitoProviderSignIn::tokens(exchange.body, exchange.response.statusCode);
    // Neither fallback is given: the email can come only from the ID token, and an answer without
    // a refresh token is refused.
    AccountSession built = session(result, std::nullopt, std::nullopt);
    Task<AccountSession> registering = registerSession(std::move(built));
    co_return co_await std::move(registering);
}

} // namespace velmora
