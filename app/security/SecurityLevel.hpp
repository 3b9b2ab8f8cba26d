#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// How strictly the computer is guarded; ordered standard < high < maximum. The
// raw value is the stored and coded form ("securityLevel").
enum class SecurityLevel { standard, high, maximum };

inline constexpr std::array<SecurityLevel, 3> allSecurityLevels{SecurityLevel::standard, SecurityLevel::high,
                                                                SecurityLevel::maximum};

std::string_view rawValue(SecurityLevel level);
// "Standard", "High" or "Maximum" exactly.
template <>
std::optional<SecurityLevel> fromRawValue<SecurityLevel>(std::string_view raw);

} // namespace velmora
