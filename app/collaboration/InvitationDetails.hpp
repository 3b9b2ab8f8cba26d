#pragma once

#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/SharedPinboard.hpp"

#include <cstdint>
#include <string>

namespace velmora {

// What the join sheet shows of an invitation a token names. The invitation
// manager builds one only after every check of the token, the invitation and
// its pinboard has passed.
struct InvitationDetails {
    // As read back from the cloud database.
    PinboardInvitation invitation;
    // As the collaboration manager holds it.
    SharedPinboard pinboard;
    // Always "Unknown User": the record does not name its sender.
    std::string inviterName;
    // Every entry of the pinboard's members, active or not.
    std::int64_t memberCount = 0;
    // Whether the signed-in user is already an active member.
    bool isCurrentUserMember = false;
};

} // namespace velmora
