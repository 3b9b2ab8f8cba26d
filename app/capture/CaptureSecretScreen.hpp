#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What capture asks of the secret scanner and the browser-copy heuristic.
// Each check left unbound asks the live security services, so a screen that
// nobody configured screens like the real one; tests bind their own answers.
struct CaptureSecretScreen {
    // Every check bound to the secret scanner, the heuristic secret registry
    // and the browser-copy heuristic (what an unbound check asks anyway).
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

    bool contentFinding(std::string_view text) const;
    bool genericCredentialFinding(std::string_view text) const;
    bool registeredSecret(std::string_view text) const;
    bool secretBeyondBound(std::string_view text) const;
    bool symbolBearingPassword(std::string_view text) const;
    bool likelyCredential(std::string_view text, const std::optional<std::string>& source) const;
    void rememberSecret(std::string_view text) const;
};

} // namespace velmora
