/*
 * Turns the scanner's findings into a yes or no for a text and into a reason for a clip.
 */
#include "app/history/ClipSecretRules.hpp"

#include "app/security/secrets/SecretScanner.hpp"

namespace velmora {

bool ClipSecretRules::textHoldsSecret(std::string_view text) {
    return SecretScanner::firstContentFinding(text).has_value() || SecretScanner::registryFinding(text).has_value();
}

std::optional<std::string> ClipSecretRules::detectedSecretReason(const VelmoraItem& item) {
    // The flag is asked first, so a flagged clip with empty text still gets a reason.
    if (item.metadata && item.metadata->hasSensitiveData.value_or(false)) return "item is secret-flagged";
    if (!item.content.empty() && textHoldsSecret(item.content)) return "content contains a detected secret";
    return std::nullopt;
}

} // namespace velmora
