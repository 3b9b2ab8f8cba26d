/*
 * Decides from a copied text, its source and the password setting whether the copy is held back.
 * Both tests return nothing, meaning no objection, when the setting is off or the text is missing
 * or empty; otherwise the screen passed in judges the text.
 */
#include "app/capture/PasswordCapturePolicy.hpp"

#include "app/security/secrets/BrowserCopyHeuristic.hpp"

namespace velmora {

std::string_view PasswordCapturePolicy::logWords(Exclusion exclusion) {
    return exclusion == Exclusion::labelledCredential ? "labelled credential" : "browser password-manager copy";
}

bool PasswordCapturePolicy::excludesPasswords(const UserDefaults& defaults) {
    const auto stored = defaults.objectForKey(std::string(settingKey));
    if (!stored) return true;
    // A stored value that is not a flag falls through to true, so a malformed setting still keeps
    // passwords out.
    if (const auto* flag = stored->getIf<bool>()) return *flag;
    return true;
}

std::optional<PasswordCapturePolicy::Exclusion> PasswordCapturePolicy::browserCopyExclusion(
    const std::optional<std::string>& text, const std::optional<std::string>& sourceBundleID, bool excludePasswords,
    const CaptureSecretScreen& screen) {
    if (!text || !excludePasswords || text->empty()) return std::nullopt;
    if (!sourceBundleID || sourceBundleID->empty() || !BrowserCopyHeuristic::isKnownBrowser(std::string_view(*sourceBundleID))) return std::nullopt;
    if (screen.symbolBearingPassword(*text)) return Exclusion::browserPasswordManagerCopy;
    return std::nullopt;
}

std::optional<PasswordCapturePolicy::Exclusion> PasswordCapturePolicy::labelledCredentialExclusion(
    const std::optional<std::string>& text, bool excludePasswords, const CaptureSecretScreen& screen) {
    if (!text || text->empty() || !excludePasswords) return std::nullopt;
    if (screen.genericCredentialFinding(*text)) return Exclusion::labelledCredential;
    // Both must hold: a registered secret without the shape of a symbol-bearing password is not
    // excluded here.
    if (screen.registeredSecret(*text) && screen.symbolBearingPassword(*text)) return Exclusion::labelledCredential;
    return std::nullopt;
}

} // namespace velmora
