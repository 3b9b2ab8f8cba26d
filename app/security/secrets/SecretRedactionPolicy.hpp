#pragma once

#include "app/model/json/RawValue.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <string_view>

namespace velmora {

// How secret-bearing clips are presented, stored under "secretRedactionPolicy".
enum class SecretRedactionPolicy {
    redactPreview, // previews masked, revealed on demand (the default)
    doNotStore,    // capture does not keep copies that hold secrets
    flagOnly,      // flagged as secret, previews shown unmasked
};

inline constexpr const char* secretRedactionPolicyKey = "secretRedactionPolicy";

std::string_view rawValue(SecretRedactionPolicy policy);
template <>
std::optional<SecretRedactionPolicy> fromRawValue<SecretRedactionPolicy>(std::string_view raw);
// The label the Privacy settings show for the policy.
std::string_view settingsLabel(SecretRedactionPolicy policy);
// The stored policy; redactPreview when nothing, or no known raw value, is stored.
SecretRedactionPolicy currentSecretRedactionPolicy(const UserDefaults& defaults);

} // namespace velmora
