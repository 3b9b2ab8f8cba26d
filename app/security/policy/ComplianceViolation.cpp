/*
 * Gives each severity its lower-case text.
 */
#include "app/security/policy/ComplianceViolation.hpp"

namespace velmora {

std::string_view rawValue(ComplianceViolation::Severity severity) {
    switch (severity) {
    case ComplianceViolation::Severity::low:
        return "low";
    case ComplianceViolation::Severity::medium:
        return "medium";
    case ComplianceViolation::Severity::high:
        return "high";
    case ComplianceViolation::Severity::critical:
        return "critical";
    }
    // Reached only by a value that is no enumerator; the empty view keeps the function from ending
    // without a return.
    return {};
}

} // namespace velmora
