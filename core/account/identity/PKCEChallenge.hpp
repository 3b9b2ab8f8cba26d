#pragma once

#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The outside identity providers a user may sign in with.
enum class AccountOAuthProvider { apple, github, google };
const std::vector<AccountOAuthProvider>& allAccountOAuthProviders();
std::string_view rawValue(AccountOAuthProvider provider);            // "apple", "github", "google"
std::optional<AccountOAuthProvider> accountOAuthProviderFromRawValue(std::string_view raw); // exact only
std::string_view displayName(AccountOAuthProvider provider);          // "Apple", "GitHub", "Google"
std::string_view identityProviderName(AccountOAuthProvider provider); // "SignInWithApple", "GitHub", "Google"

// The PKCE pair (RFC 7636, S256) of one provider sign-in.
struct PKCEChallenge {
    static constexpr const char* method = "S256";
    std::string verifier;  // Base64URL (no padding) of the random bytes
    std::string challenge; // Base64URL (no padding) of SHA-256 of the verifier's UTF-8 bytes

    explicit PKCEChallenge(const Bytes& randomBytes);
    // 32 bytes from the system's secure random source.
    static Bytes randomVerifierBytes();
    // Base64 with "+" → "-", "/" → "_" and "=" removed.
    static std::string base64URL(const Bytes& bytes);

    friend bool operator==(const PKCEChallenge&, const PKCEChallenge&) = default;
};

} // namespace velmora
