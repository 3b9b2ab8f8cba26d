#pragma once

#include "app/account/OAuthSignInError.hpp"
#include "app/account/ProviderAuthenticating.hpp"
#include "app/account/URLOpener.hpp"
#include "platform/foundation/Logger.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

class AuthCallbackInbox;
class Executor;

// Signs in with an outside identity provider through the hosted sign-in pages,
// in the desktop's own web browser. One authenticate() is one sign-in: a fresh
// PKCE pair, the authorize URL (from `authorizeURL`, with callbackURL as the
// redirect), its state, the page opened with `openURL`, and then a wait on the
// inbox for the callback the page redirects to. The callback must carry the
// same state; its code and the pair's verifier are the answer.
//
// No browser tells us that the user closed its tab, so a sign-in that gets no
// callback within abandonedSignInTimeout ends as cancelled; one that a newer
// sign-in replaces ends as cancelled at once. The sign-in finishes exactly once,
// whichever of the callback, the time-out, the replacement or a failure to open
// the browser comes first; the later ones are ignored.
//
// Runs on `main`; the inbox is main's too.
class SystemProviderAuthenticator final : public ProviderAuthenticating {
public:
    // Obtains the hosted sign-in address for a provider, a redirect URL and a PKCE pair.
    using AuthorizeURL = std::function<Task<std::string>(AccountOAuthProvider, std::string, PKCEChallenge)>;
    // A code, or why there is none.
    using CallbackResult = std::variant<std::string, OAuthSignInError>;

    // The redirect of every sign-in.
    static constexpr const char* callbackURL = "velmora://auth/callback";
    static constexpr const char* callbackScheme = "velmora";
    // How long a sign-in waits for its callback.
    static constexpr std::chrono::minutes abandonedSignInTimeout{10};

    // The 16 standard OAuth 2.0 and OpenID Connect authorization error codes.
    static const std::set<std::string, std::less<>>& knownErrorCodes();

    SystemProviderAuthenticator(AuthorizeURL authorizeURL, Executor& main, AuthCallbackInbox& inbox,
                                URLOpener openURL);
    // The application's: the process's inbox (where the link intake delivers) and the
    // desktop's browser (DesktopBrowserOpener).
    SystemProviderAuthenticator(AuthorizeURL authorizeURL, Executor& main);

    // Fails with OAuthSignInError, or with the failure of `authorizeURL` unchanged.
    Task<ProviderAuthentication> authenticate(AccountOAuthProvider provider) override;

    // The value of the authorize URL's first "state" query item (decoded);
    // throws stateMismatch when there is none, or it is absent or empty.
    static std::string expectedState(std::string_view authorizeURL);

    // Reads a callback link (or its absence) against the state the sign-in expects.
    // Values of query items are decoded by turning every "+" into a space and then
    // removing percent-encoding; a value that cannot be decoded counts as absent.
    static CallbackResult readCallback(const std::optional<std::string>& callbackURL, std::string_view expectedState);

    // The function a sign-in's callback is handed to: reads it (readCallback)
    // and calls `finish` with the result.
    static std::function<void(const std::optional<std::string>&)>
    sessionCompletionHandler(std::string expectedState, std::function<void(CallbackResult)> finish);

private:
    AuthorizeURL authorizeURL_;
    Executor& main_;
    AuthCallbackInbox& inbox_;
    URLOpener openURL_;
    Logger logger_{"SystemProviderAuthenticator"};
};

} // namespace velmora
