#pragma once

#include "app/collaboration/PinboardInvitation.hpp"
#include "app/collaboration/PinboardListOrdering.hpp"
#include "app/collaboration/PinboardRowContent.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "platform/foundation/Dates.hpp"

#include <string>
#include <vector>

namespace velmora {

// One section of the pinboard browser's sidebar with its rows.
struct PinboardSidebarSection {
    enum class Kind { myPinboards, sharedWithMe, pendingInvitations };

    Kind kind = Kind::myPinboards;
    std::string title;
    // The pinboard sections' rows, filtered and sorted.
    std::vector<PinboardRowContent> pinboards;
    // The invitation section's rows: pending and unexpired, in the manager's
    // order; search, filter and sort leave them alone.
    std::vector<PinboardInvitation> invitations;

    // "My Pinboards", "Shared with Me", "Pending Invitations", each present
    // while its manager list is not empty, even when nothing under it is left
    // to show.
    static std::vector<PinboardSidebarSection> make(const std::vector<SharedPinboard>& owned,
                                                    const std::vector<SharedPinboard>& shared,
                                                    const std::vector<PinboardInvitation>& received,
                                                    const PinboardListQuery& query);
};

} // namespace velmora
