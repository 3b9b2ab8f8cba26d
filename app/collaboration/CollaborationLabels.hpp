#pragma once

#include "app/security/access/Permission.hpp"
#include "app/security/access/PinboardRole.hpp"

#include <string>

namespace velmora {

// The names the pinboard windows give a member's role ("Owner" … "Guest") and
// a permission ("View Content" … "Manage Invitations"). The records hold no
// display text of their own.
std::string pinboardRoleText(PinboardRole role);
std::string permissionLabel(Permission permission);

} // namespace velmora
