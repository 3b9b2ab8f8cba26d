/*
 * Converts the authentication frequency to and from its text.
 */
#include "app/security/auth/AuthenticationFrequency.hpp"

namespace velmora {

std::string_view rawValue(AuthenticationFrequency frequency) {
    switch (frequency) {
    case AuthenticationFrequency::always:
        return "Always";
    case AuthenticationFrequency::hourly:
        return "Hourly";
    case AuthenticationFrequency::daily:
        return "Daily";
    case AuthenticationFrequency::never:
        return "Never";
    }
    return {};
}

// The lookup is handed allAuthenticationFrequencies, so a new frequency has to be added to that
// array as well as to the switch above.
template <>
std::optional<AuthenticationFrequency> fromRawValue<AuthenticationFrequency>(std::string_view raw) {
    return memberWithRawValue<AuthenticationFrequency>(allAuthenticationFrequencies, raw);
}

} // namespace velmora
