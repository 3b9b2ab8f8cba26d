#pragma once

#include "app/security/access/OrgMembership.hpp"
#include "app/security/access/Organization.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"

#include <optional>
#include <vector>

namespace velmora {

class UserDefaults;

// Publishes the organisation records placed in the settings from outside:
// the organisation ("organizationData"), the user's membership
// ("orgMembership") and the member list ("orgMembers"), each a data value
// holding JSON. They are read once, at construction, each on its own: a value
// that is missing, not data or does not decode (one bad member rejects the
// whole list) leaves its property empty, silently. Nothing here writes them.
class OrganizationManager {
public:
    static constexpr const char* storageKey = "organizationData";
    static constexpr const char* membershipKey = "orgMembership";
    static constexpr const char* membersKey = "orgMembers";

    explicit OrganizationManager(const UserDefaults& defaults);
    OrganizationManager(const OrganizationManager&) = delete;
    OrganizationManager& operator=(const OrganizationManager&) = delete;

    Published<std::optional<Organization>> currentOrganization{std::nullopt};
    Published<std::optional<OrgMembership>> currentMembership{std::nullopt};
    Published<std::vector<OrgMembership>> members;

private:
    void loadPersistedData(const UserDefaults& defaults);

    const Logger logger_{"Organization"};
};

} // namespace velmora
