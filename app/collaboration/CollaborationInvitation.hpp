#pragma once

#include "app/collaboration/CollaborationUser.hpp"
#include "app/collaboration/PinboardInvitation.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>

namespace velmora {

// An invitation as the collaboration view model lists it; identity is `id`.
struct CollaborationInvitation {
    std::string id;
    std::string recipientEmail;
    CollaboratorRole role = CollaboratorRole::viewer;
    Date sentAt;
    InvitationStatus status = InvitationStatus::pending;

    bool operator==(const CollaborationInvitation&) const = default;
};

} // namespace velmora
