#pragma once

#include "core/account/identity/PKCEChallenge.hpp"
#include "platform/runtime/Task.hpp"

#include <string>

namespace velmora {

// What a finished browser sign-in hands back: the authorization code and the
// PKCE verifier whose challenge went into the authorize URL. The caller passes
// both to the account facade's code exchange.
struct ProviderAuthentication {
    std::string code;
    std::string codeVerifier;
    friend bool operator==(const ProviderAuthentication&, const ProviderAuthentication&) = default;
};

// Runs one sign-in with an outside identity provider. Fails with
// OAuthSignInError, or with whatever obtaining the authorize URL failed with.
class ProviderAuthenticating {
public:
    virtual ~ProviderAuthenticating() = default;
    virtual Task<ProviderAuthentication> authenticate(AccountOAuthProvider provider) = 0;
};

} // namespace velmora
