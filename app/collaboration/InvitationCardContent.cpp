#include "app/collaboration/InvitationCardContent.hpp"

#include "app/collaboration/MemberTexts.hpp"

namespace velmora {

InvitationCardContent InvitationCardContent::of(const PinboardInvitation& invitation) {
    return {invitation.id, "Invitation from " + invitation.email,
            "Role: " + std::string(MemberTexts::roleTitle(invitation.role)), invitation.expiresAt};
}

} // namespace velmora
