#pragma once

#include "app/security/policy/ComplianceMode.hpp"

#include <vector>

namespace velmora {

class UserDefaults;

// Reads the three legacy compliance switches.
struct ComplianceManager {
    static constexpr const char* gdprKey = "gdprComplianceEnabled";
    static constexpr const char* hipaaKey = "hipaaComplianceEnabled";
    static constexpr const char* bankingKey = "bankingComplianceEnabled";

    // The modes whose switch reads true, always in the order gdpr, hipaa,
    // banking; never `standard`. Changes nothing.
    static std::vector<ComplianceMode> activeModes(const UserDefaults& defaults);
};

} // namespace velmora
