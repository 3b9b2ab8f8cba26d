/*
 * Classifies a refused provider sign-in by looking for fixed phrases in the callback's
 * description. A refusal with an unfamiliar reason gives other, while a text without the prefix
 * gives none, so callers can tell the two apart.
 */
#include "core/account/ProviderSignInRefusal.hpp"

#include <string_view>

namespace velmora {

std::optional<ProviderSignInRefusal> providerSignInRefusal(const std::optional<std::string>& error,
                                                           const std::optional<std::string>& errorDescription) {
    if (!error || !errorDescription) return std::nullopt;
    const std::string_view description = *errorDescription;
    if (!description.starts_with(ProviderSignInRefusalTexts::preSignUpPrefix)) return std::nullopt;
    // Looked for first, so it wins if both phrases occur.
    if (description.find(ProviderSignInRefusalTexts::addressHasAccountReason) != std::string_view::npos) {
        return ProviderSignInRefusal::addressHasAccount;
    }
    if (description.find(ProviderSignInRefusalTexts::addressUnverifiedReason) != std::string_view::npos) {
        return ProviderSignInRefusal::addressUnverified;
    }
    return ProviderSignInRefusal::other;
}

} // namespace velmora
