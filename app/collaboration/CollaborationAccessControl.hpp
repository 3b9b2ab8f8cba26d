#pragma once

#include "app/collaboration/AccessLevel.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "app/collaboration/User.hpp"
#include "app/security/access/Permission.hpp"

namespace velmora {

// What one user may do on one shared pinboard, from the pinboard and the user
// alone. The pinboard's creator may do everything; anyone else is judged by
// their first member entry, which must be active: its permission set answers
// hasPermission and its role answers accessLevel. The pinboard's stored access
// level is not read.
struct CollaborationAccessControl {
    CollaborationAccessControl() = delete;

    static bool hasPermission(Permission permission, const SharedPinboard& pinboard, const User& user);
    // owner for the creator; otherwise restricted without an active first
    // entry, else from the role: contributor counts as editor, guest as restricted.
    static AccessLevel accessLevel(const SharedPinboard& pinboard, const User& user);
};

} // namespace velmora
