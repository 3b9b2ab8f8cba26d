#pragma once

#include "app/collaboration/PinboardInvitation.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <string>

namespace velmora {

// What the card of one received invitation shows. The expiry stays a date:
// the widget writes it as a relative time that keeps counting, past ones
// included ("Expires " and the time since).
struct InvitationCardContent {
    static constexpr const char* symbolName = "envelope.badge";
    static constexpr const char* chevronSymbolName = "chevron.right";
    static constexpr const char* expiresPrefix = "Expires ";

    Uuid invitationId;
    std::string fromText;  // "Invitation from " and the address
    std::string roleText;  // "Role: " and the role's name
    Date expiresAt;

    static InvitationCardContent of(const PinboardInvitation& invitation);

    friend bool operator==(const InvitationCardContent&, const InvitationCardContent&) = default;
};

} // namespace velmora
