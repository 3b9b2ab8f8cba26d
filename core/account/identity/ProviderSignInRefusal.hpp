#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Why the account service refused a provider sign-in, read from the "error" and
// "error_description" of the hosted sign-in's callback.
enum class ProviderSignInRefusal { addressHasAccount, addressUnverified, other };

// The texts of the service's pre-sign-up check that name the two known reasons.
inline constexpr std::string_view providerSignInAddressHasAccountReason = "an account already has this address";
inline constexpr std::string_view providerSignInAddressUnverifiedReason = "the provider has not verified this address";
// How the service's pre-sign-up refusals begin.
inline constexpr std::string_view providerSignInPreSignUpPrefix = "PreSignUp failed with error ";

// The refusal a callback carries, or nothing: nothing unless both texts are
// present and the description begins with the pre-sign-up prefix; then the
// first reason text the description contains decides, else `other`. The error
// text is only tested for presence.
std::optional<ProviderSignInRefusal> providerSignInRefusal(const std::optional<std::string>& error,
                                                           const std::optional<std::string>& errorDescription);

std::string_view rawValue(ProviderSignInRefusal refusal); // "addressHasAccount", "addressUnverified", "other"

} // namespace velmora
