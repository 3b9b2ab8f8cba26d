#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// The kinds of threat the threat monitor can report; coded as the raw value.
enum class SecurityThreat {
    screenRecordingDetected,
    suspiciousActivity,
    unauthorizedAccess,
    maliciousContent,
    keyloggerDetected,
    memoryDumpAttempt,
};

inline constexpr std::array<SecurityThreat, 6> allSecurityThreats{
    SecurityThreat::screenRecordingDetected, SecurityThreat::suspiciousActivity, SecurityThreat::unauthorizedAccess,
    SecurityThreat::maliciousContent,        SecurityThreat::keyloggerDetected,  SecurityThreat::memoryDumpAttempt};

std::string_view rawValue(SecurityThreat threat);
template <>
std::optional<SecurityThreat> fromRawValue<SecurityThreat>(std::string_view raw);
// The sentence used in SecurityError::threatDetected.
std::string_view message(SecurityThreat threat);

} // namespace velmora
