/*
 * Converts compliance modes to text and back, with the parsing side searching allComplianceModes.
 */
#include "app/security/policy/ComplianceMode.hpp"

namespace velmora {

std::string_view rawValue(ComplianceMode mode) {
    switch (mode) {
    case ComplianceMode::standard: return "standard";
    case ComplianceMode::gdpr: return "gdpr";
    case ComplianceMode::hipaa: return "hipaa";
    case ComplianceMode::banking: return "banking";
    }
    // Reached only by a value outside the enumerators, for instance one made by a cast.
    return "standard";
}

template <>
std::optional<ComplianceMode> fromRawValue<ComplianceMode>(std::string_view raw) {
    return memberWithRawValue<ComplianceMode>(allComplianceModes, raw);
}

} // namespace velmora
