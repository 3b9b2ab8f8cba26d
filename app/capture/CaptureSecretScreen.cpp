#include "app/capture/CaptureSecretScreen.hpp"

#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <algorithm>

namespace velmora {

namespace {

bool liveContentFinding(std::string_view text) { return SecretScanner::firstContentFinding(text).has_value(); }

bool liveGenericCredentialFinding(std::string_view text) {
    const auto findings = SecretScanner::scanContent(text);
    return std::any_of(findings.begin(), findings.end(),
                       [](const SecretFinding& finding) { return finding.kind == SecretKind::genericCredential; });
}

bool liveRegisteredSecret(std::string_view text) { return SecretScanner::registryFinding(text).has_value(); }

bool liveSecretBeyondBound(std::string_view text) { return SecretScanner::containsSecretBeyondBound(text); }

bool liveSymbolBearingPassword(std::string_view text) { return BrowserCopyHeuristic::isSymbolBearingPassword(text); }

bool liveLikelyCredential(std::string_view text, const std::optional<std::string>& source) {
    return BrowserCopyHeuristic::isLikelyCredential(text, source);
}

void liveRegisterSecret(std::string_view text) { HeuristicSecretRegistry::shared().registerText(text); }

} // namespace

CaptureSecretScreen CaptureSecretScreen::live() {
    CaptureSecretScreen screen;
    screen.hasContentFinding = liveContentFinding;
    screen.hasGenericCredentialFinding = liveGenericCredentialFinding;
    screen.isRegisteredSecret = liveRegisteredSecret;
    screen.containsSecretBeyondBound = liveSecretBeyondBound;
    screen.isSymbolBearingPassword = liveSymbolBearingPassword;
    screen.isLikelyCredential = liveLikelyCredential;
    screen.registerSecret = liveRegisterSecret;
    return screen;
}

bool CaptureSecretScreen::contentFinding(std::string_view text) const {
    return hasContentFinding ? hasContentFinding(text) : liveContentFinding(text);
}

bool CaptureSecretScreen::genericCredentialFinding(std::string_view text) const {
    return hasGenericCredentialFinding ? hasGenericCredentialFinding(text) : liveGenericCredentialFinding(text);
}

bool CaptureSecretScreen::registeredSecret(std::string_view text) const {
    return isRegisteredSecret ? isRegisteredSecret(text) : liveRegisteredSecret(text);
}

bool CaptureSecretScreen::secretBeyondBound(std::string_view text) const {
    return containsSecretBeyondBound ? containsSecretBeyondBound(text) : liveSecretBeyondBound(text);
}

bool CaptureSecretScreen::symbolBearingPassword(std::string_view text) const {
    return isSymbolBearingPassword ? isSymbolBearingPassword(text) : liveSymbolBearingPassword(text);
}

bool CaptureSecretScreen::likelyCredential(std::string_view text, const std::optional<std::string>& source) const {
    return isLikelyCredential ? isLikelyCredential(text, source) : liveLikelyCredential(text, source);
}

void CaptureSecretScreen::rememberSecret(std::string_view text) const {
    if (registerSecret) {
        registerSecret(text);
    } else {
        liveRegisterSecret(text);
    }
}

} // namespace velmora
