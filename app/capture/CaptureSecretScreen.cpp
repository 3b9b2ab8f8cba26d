#include "app/capture/CaptureSecretScreen.hpp"

#include "app/security/BrowserCopyHeuristic.hpp"
#include "app/security/HeuristicSecretRegistry.hpp"
#include "app/security/SecretScanner.hpp"

#include <algorithm>

namespace velmora {

CaptureSecretScreen CaptureSecretScreen::live() {
    CaptureSecretScreen screen;
    screen.hasContentFinding = [](std::string_view text) { return SecretScanner::firstContentFinding(text).has_value(); };
    screen.hasGenericCredentialFinding = [](std::string_view text) {
        const auto findings = SecretScanner::scanContent(text);
        return std::any_of(findings.begin(), findings.end(),
                           [](const SecretFinding& finding) { return finding.kind == SecretKind::genericCredential; });
    };
    screen.isRegisteredSecret = [](std::string_view text) { return SecretScanner::registryFinding(text).has_value(); };
    screen.containsSecretBeyondBound = [](std::string_view text) { return SecretScanner::containsSecretBeyondBound(text); };
    screen.isSymbolBearingPassword = [](std::string_view text) { return BrowserCopyHeuristic::isSymbolBearingPassword(text); };
    screen.isLikelyCredential = [](std::string_view text, const std::optional<std::string>& source) {
        return BrowserCopyHeuristic::isLikelyCredential(text, source);
    };
    screen.registerSecret = [](std::string_view text) { HeuristicSecretRegistry::shared().registerText(text); };
    return screen;
}

} // namespace velmora
