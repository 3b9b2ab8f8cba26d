/*
 * Decides whether an address may be invited to a pinboard. validateInvitation() runs its checks
 * from the address outward to the member cap and reports the first failure by throwing; returning
 * normally means that all of them passed. It changes nothing, so the caller has to add the
 * invitation itself.
 */
#include "app/collaboration/CollaborationPinboardPolicy.hpp"

#include "app/collaboration/CollaborationAccessControl.hpp"
#include "app/collaboration/CollaborationError.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/RegexError.hpp"

namespace velmora {

bool CollaborationPinboardPolicy::isEmailAddress(std::string_view email) {
    // Static, so the pattern is compiled once and shared by later calls.
    static const Regex pattern("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$");
    try {
        // The whole text, so a trailing line break cannot slip in before "$".
        return pattern.matches(email);
    } catch (const RegexTimeout&) {
        // A match that runs out of time counts as no match, so validateInvitation() reports it as
        // an invalid address.
        return false;
    }
}

bool CollaborationPinboardPolicy::hasPermission(Permission permission, const SharedPinboard& pinboard,
                                                const User& user) {
    return CollaborationAccessControl::hasPermission(permission, pinboard, user);
}

void CollaborationPinboardPolicy::validateInvitation(std::string_view email, const SharedPinboard& pinboard,
                                                     const User& inviter,
                                                     const std::map<Uuid, User>& userCache) const {
    if (!isEmailAddress(email)) throw CollaborationError::invalidInput("Invalid email address");
    if (!hasPermission(Permission::manageInvitations, pinboard, inviter)) {
        throw CollaborationError::insufficientPermissions();
    }
    for (const PinboardMember& member : pinboard.members) {
        auto known = userCache.find(member.userId);
        if (known != userCache.end() && known->second.email == email) throw CollaborationError::userAlreadyMember();
    }
    // The pinboard's own limit wins even when it is above the policy's. With the default of 100,
    // 99 members pass and 100 throw; a limit of 0 refuses everyone.
    const std::int64_t cap = pinboard.shareSettings.maxMembers.value_or(maxMembersPerPinboard);
    if (static_cast<std::int64_t>(pinboard.members.size()) >= cap) {
        throw CollaborationError::quotaExceeded("Maximum members reached");
    }
}

} // namespace velmora
