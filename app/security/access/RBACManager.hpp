#pragma once

#include "platform/foundation/Logger.hpp"

namespace velmora {

class OrganizationManager;

// The role manager handed to the administrator views beside the organisation
// manager. It holds that manager and nothing else; the role table itself is
// RolePermissions.
class RBACManager {
public:
    explicit RBACManager(OrganizationManager& organizations) : orgManager_(organizations) {}

    OrganizationManager& orgManager() const { return orgManager_; }

private:
    const Logger logger_{"RBAC"};
    OrganizationManager& orgManager_;
};

} // namespace velmora
