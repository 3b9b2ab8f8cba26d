/*
 * Classifies a refused hosted sign-in by searching the callback's description for fixed phrases,
 * and gives each class a stable text name.
 */
#include "core/account/identity/ProviderSignInRefusal.hpp"

namespace velmora {

std::optional<ProviderSignInRefusal> providerSignInRefusal(const std::optional<std::string>& error,
                                                           const std::optional<std::string>& errorDescription) {
    if (!error || !errorDescription) return std::nullopt;
    const std::string_view description = *errorDescription;
    if (!description.starts_with(providerSignInPreSignUpPrefix)) return std::nullopt;
    // The phrase may stand anywhere in the description and is matched case-sensitively. A
    // description holding both phrases gives `addressHasAccount`, because this test runs first.
    if (description.find(providerSignInAddressHasAccountReason) != std::string_view::npos) {
        return ProviderSignInRefusal::addressHasAccount;
    }
    if (description.find(providerSignInAddressUnverifiedReason) != std::string_view::npos) {
        return ProviderSignInRefusal::addressUnverified;
    }
    return ProviderSignInRefusal::other;
}

std::string_view rawValue(ProviderSignInRefusal refusal) {
    switch (refusal) {
    case ProviderSignInRefusal::addressHasAccount:
        return "addressHasAccount";
    case ProviderSignInRefusal::addressUnverified:
        return "addressUnverified";
    case ProviderSignInRefusal::other:
        // Shares the return below the switch, which also answers for a value outside the
        // enumeration.
        break;
    }
    return "other";
}

} // namespace velmora
