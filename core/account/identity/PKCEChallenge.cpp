/*
 * Maps the sign-in providers to and from their fixed names and builds the PKCE pair. Random bytes
 * become the verifier text, and the hash of that text becomes the challenge, both through the same
 * Base64URL conversion.
 */
#include "core/account/identity/PKCEChallenge.hpp"

#include "platform/crypto/Random.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"

namespace velmora {

const std::vector<AccountOAuthProvider>& allAccountOAuthProviders() {
    // The reverse lookup below walks this list, so a provider left out of it could not be read
    // back from its raw name.
    static const std::vector<AccountOAuthProvider> all{AccountOAuthProvider::apple, AccountOAuthProvider::github,
                                                       AccountOAuthProvider::google};
    return all;
}

std::string_view rawValue(AccountOAuthProvider provider) {
    switch (provider) {
    case AccountOAuthProvider::apple: return "apple";
    case AccountOAuthProvider::github: return "github";
    case AccountOAuthProvider::google: return "google";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "apple";
}

std::optional<AccountOAuthProvider> accountOAuthProviderFromRawValue(std::string_view raw) {
    for (const auto provider : allAccountOAuthProviders()) {
        // The comparison is case-sensitive: "github" is found, "GitHub" gives none.
        if (rawValue(provider) == raw) return provider;
    }
    return std::nullopt;
}

std::string_view displayName(AccountOAuthProvider provider) {
    switch (provider) {
    case AccountOAuthProvider::apple: return "Apple";
    case AccountOAuthProvider::github: return "GitHub";
    case AccountOAuthProvider::google: return "Google";
    }
    return "Apple";
}

std::string_view identityProviderName(AccountOAuthProvider provider) {
    switch (provider) {
    case AccountOAuthProvider::apple: return "SignInWithApple";
    case AccountOAuthProvider::github: return "GitHub";
    case AccountOAuthProvider::google: return "Google";
    }
    return "SignInWithApple";
}

PKCEChallenge::PKCEChallenge(const Bytes& randomBytes) : verifier(base64URL(randomBytes)) {
    // Hashes the encoded text, not the random bytes, because the verifier is sent as text and the
    // other side hashes what it receives. The verifier must therefore be set first, as the
    // initializer does.
    const auto digest = Sha256::hash(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()));
    challenge = base64URL(Bytes(digest.begin(), digest.end()));
}

// 32 bytes encode to 44 Base64 characters including one "=", so the verifier has 43, the shortest
// length PKCE allows.
Bytes PKCEChallenge::randomVerifierBytes() { return Random::bytes(32); }

std::string PKCEChallenge::base64URL(const Bytes& bytes) {
    std::string text = Base64::encode(std::span<const std::uint8_t>(bytes));
    std::string out;
    out.reserve(text.size());
    // The bytes FB FF encode as "+/8=" and leave here as "-_8".
    for (const char c : text) {
        if (c == '+') {
            out.push_back('-');
        } else if (c == '/') {
            out.push_back('_');
        } else if (c != '=') {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace velmora
