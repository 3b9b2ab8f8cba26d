#pragma once

#include "app/collaboration/SharedPinboard.hpp"
#include "app/collaboration/User.hpp"
#include "app/security/access/Permission.hpp"
#include "platform/foundation/Uuid.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace velmora {

// Whether a user may invite an address to a pinboard. No side effects.
struct CollaborationPinboardPolicy {
    // Carried; no check reads it.
    std::int64_t maxPinboardsPerUser = 50;
    // The member cap of a pinboard whose share settings set none.
    std::int64_t maxMembersPerPinboard = 100;

    // The whole address matches ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$ (no final line break).
    static bool isEmailAddress(std::string_view email);

    // The rule of CollaborationAccessControl::hasPermission.
    static bool hasPermission(Permission permission, const SharedPinboard& pinboard, const User& user);

    // Throws CollaborationError at the first check that fails, in order:
    // - the whole address must match ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$:
    //   invalidInput("Invalid email address");
    // - the inviter must hold manageInvitations: insufficientPermissions;
    // - no member whose user is in `userCache` may have exactly this address:
    //   userAlreadyMember;
    // - the member list (inactive entries too) must be shorter than the cap:
    //   quotaExceeded("Maximum members reached").
    void validateInvitation(std::string_view email, const SharedPinboard& pinboard, const User& inviter,
                            const std::map<Uuid, User>& userCache) const;
};

} // namespace velmora
