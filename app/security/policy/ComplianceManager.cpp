/*
 * Collects the modes whose boolean switch is on. The switches are independent, so several modes
 * can come back together, and an empty list means none is on.
 */
#include "app/security/policy/ComplianceManager.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

std::vector<ComplianceMode> ComplianceManager::activeModes(const UserDefaults& defaults) {
    std::vector<ComplianceMode> modes;
    if (defaults.boolForKey(gdprKey)) modes.push_back(ComplianceMode::gdpr);
    if (defaults.boolForKey(hipaaKey)) modes.push_back(ComplianceMode::hipaa);
    if (defaults.boolForKey(bankingKey)) modes.push_back(ComplianceMode::banking);
    return modes;
}

} // namespace velmora
