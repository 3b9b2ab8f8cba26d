#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// The compliance modes of earlier versions. Nothing sets them any more; the
// launch migration that retires them reads which were on.
enum class ComplianceMode { standard, gdpr, hipaa, banking };

inline constexpr std::array<ComplianceMode, 4> allComplianceModes{ComplianceMode::standard, ComplianceMode::gdpr,
                                                                  ComplianceMode::hipaa, ComplianceMode::banking};

std::string_view rawValue(ComplianceMode mode);
// "standard", "gdpr", "hipaa" or "banking", exactly; any other text gives nothing.
template <>
std::optional<ComplianceMode> fromRawValue<ComplianceMode>(std::string_view raw);

} // namespace velmora
