/*
 * Runs the content and registry scans first, and looks past the scanner's bound only when both
 * find nothing in a longer text.
 */
#include "app/history/ClipSecretCheck.hpp"

#include "app/security/secrets/SecretScanner.hpp"

namespace velmora {

bool ClipSecretCheck::holdsSecret(const VelmoraItem& item) {
    const std::string& text = item.content;
    if (SecretScanner::firstContentFinding(text) || SecretScanner::registryFinding(text)) return true;
    return SecretScanner::isLongerThanBound(text) && SecretScanner::containsSecretBeyondBound(text);
}

} // namespace velmora
