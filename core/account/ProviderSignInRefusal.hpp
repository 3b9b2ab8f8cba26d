#pragma once

#include <optional>
#include <string>

namespace velmora {

// Why the account service refused a provider sign-in, read from the "error"
// and "error_description" of the sign-in callback.
enum class ProviderSignInRefusal { addressHasAccount, addressUnverified, other };

struct ProviderSignInRefusalTexts {
    static constexpr const char* addressHasAccountReason = "an account already has this address";
    static constexpr const char* addressUnverifiedReason = "the provider has not verified this address";
    // How the service's pre-sign-up check words a refusal.
    static constexpr const char* preSignUpPrefix = "PreSignUp failed with error ";
};

// None unless both texts are present and the description begins with the
// pre-sign-up prefix; then the reason it contains, or `other`. The error
// text's value is not compared.
std::optional<ProviderSignInRefusal> providerSignInRefusal(const std::optional<std::string>& error,
                                                           const std::optional<std::string>& errorDescription);

} // namespace velmora
