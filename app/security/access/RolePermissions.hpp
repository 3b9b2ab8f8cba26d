#pragma once

#include "app/security/access/OrgPermission.hpp"
#include "app/security/access/OrgRole.hpp"

#include <set>

namespace velmora {

// The fixed table from an organisation role to its permissions. Each role's
// set holds the sets of every lower role. Shown, never consulted.
namespace RolePermissions {

std::set<OrgPermission> permissions(OrgRole role);

} // namespace RolePermissions

} // namespace velmora
