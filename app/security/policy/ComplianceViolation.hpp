#pragma once

#include "platform/foundation/Uuid.hpp"

#include <string>
#include <string_view>

namespace velmora {

// One finding of the compliance check against the resolved policy.
struct ComplianceViolation {
    enum class Severity { low, medium, high, critical };

    Uuid id;
    std::string field;
    std::string requirement;
    std::string current;
    Severity severity = Severity::low;
};

// "low", "medium", "high", "critical".
std::string_view rawValue(ComplianceViolation::Severity severity);

} // namespace velmora
