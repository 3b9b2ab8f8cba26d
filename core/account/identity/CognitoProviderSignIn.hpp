#pragma once

#include "core/account/identity/CognitoIdentityProviderClient.hpp"
#include "platform/foundation/Bytes.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// The pieces of a hosted provider sign-in (OAuth 2.0 authorization code with
// PKCE, S256) that do not depend on a client.
struct CognitoProviderSignIn {
    // Base64URL without padding of SHA-256 over the verifier's UTF-8 bytes.
    static std::string challenge(std::string_view verifier);
    // "name=value&..." in the given order, each part percent-encoded keeping
    // only A-Z a-z 0-9 - . _ ~ (a space is %20, never "+").
    static std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& pairs);
    // The hosted token endpoint's reply. 200: "access_token", "refresh_token"
    // (strings) and "expires_in" (a number, taken as whole seconds) are
    // required, "id_token" and "token_type" taken when they are strings;
    // otherwise malformedResponse("no tokens in Cognito's answer"). 429:
    // rateLimited. 400 with "error" "invalid_grant" or "invalid_request":
    // codeExpiredOrInvalid. Any other status: server(status) with no message.
    // Throws AccountAuthError.
    static CognitoAuthenticationResult tokens(const Bytes& body, long status);
};

} // namespace velmora
