#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What capture asks of the secret scanner and the browser-copy heuristic.
// `live()` binds them to the security services; tests bind their own. Each
// that is left unbound answers "no".
struct CaptureSecretScreen {
    // The secret scanner, the heuristic secret registry and the browser-copy heuristic.
    static CaptureSecretScreen live();

    // The scanner finds a secret in the text (provider rules, then entropy rules).
    std::function<bool(std::string_view)> hasContentFinding;
    // One of the scanner's findings in the text is a labelled credential.
    std::function<bool(std::string_view)> hasGenericCredentialFinding;
    // The text's digest is in the registry of texts judged secret.
    std::function<bool(std::string_view)> isRegisteredSecret;
    // The text is longer than the scanner's bound and a secret lies past it.
    std::function<bool(std::string_view)> containsSecretBeyondBound;
    // The text, trimmed, is a password-shaped, symbol-bearing token.
    std::function<bool(std::string_view)> isSymbolBearingPassword;
    // A text copied from this source (an application identity) looks like a credential.
    std::function<bool(std::string_view, const std::optional<std::string>&)> isLikelyCredential;
    // Remembers a text as secret (by digest), so later checks find it.
    std::function<void(std::string_view)> registerSecret;

    bool contentFinding(std::string_view text) const { return hasContentFinding && hasContentFinding(text); }
    bool genericCredentialFinding(std::string_view text) const {
        return hasGenericCredentialFinding && hasGenericCredentialFinding(text);
    }
    bool registeredSecret(std::string_view text) const { return isRegisteredSecret && isRegisteredSecret(text); }
    bool secretBeyondBound(std::string_view text) const {
        return containsSecretBeyondBound && containsSecretBeyondBound(text);
    }
    bool symbolBearingPassword(std::string_view text) const {
        return isSymbolBearingPassword && isSymbolBearingPassword(text);
    }
    bool likelyCredential(std::string_view text, const std::optional<std::string>& source) const {
        return isLikelyCredential && isLikelyCredential(text, source);
    }
};

} // namespace velmora
