#pragma once

#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>
#include <string_view>

namespace velmora {

// What one row of the member sheet shows, worked out from the row's record
// alone: no user record or address is looked up. Dates are relative to `now`,
// which the widget reads at each drawing; `locale` as for relative dates
// elsewhere (empty: the process's).
struct MemberRowFace {
    Uuid id;
    std::string avatarText;  // the first two characters of the user id, upper case
    std::string displayName; // "User " and the first group of the user id
    bool showsCrown = false; // "crown.fill", for the owner
    std::string_view roleText;
    std::string_view roleColor;
    std::string activityText; // "Active …" or "Joined …"
    // The "ellipsis" menu with "Change Role" and "Remove": never on the owner's row.
    bool showsMenu = false;

    static MemberRowFace of(const PinboardMember& member, bool canManage, Date now, const std::string& locale = {});
};

struct InvitationRowFace {
    Uuid id;
    std::string email;
    std::string_view roleText;
    std::string_view badgeColor; // orange for every role
    std::string expiryText;      // "Expires …", or "Expired"
    std::string_view expiryColor; // "secondary", or "red" once expired
    bool showsCancel = false;

    static InvitationRowFace of(const PinboardInvitation& invitation, bool canManage, Date now,
                                const std::string& locale = {});
};

// One tile of the member sheet's header: the value as given, over its title.
struct StatTileFace {
    std::string_view title;
    std::string value;
    std::string_view color;
};

} // namespace velmora
