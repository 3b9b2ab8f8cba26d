#include "app/collaboration/InvitationCardContent.hpp"

#include "app/collaboration/CollaborationLabels.hpp"

namespace velmora {

InvitationCardContent InvitationCardContent::of(const PinboardInvitation& invitation) {
    return {invitation.id, "Invitation from " + invitation.email, "Role: " + pinboardRoleText(invitation.role),
            invitation.expiresAt};
}

} // namespace velmora
