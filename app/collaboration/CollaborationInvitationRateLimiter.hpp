#pragma once

#include "platform/foundation/Dates.hpp"

#include <map>
#include <string>
#include <vector>

namespace velmora {

// When invitations were sent to each address (exactly as typed), oldest first.
using InvitationHistory = std::map<std::string, std::vector<Date>>;

// Keeps the invitation history to the last hour. Stateless: it takes the
// history and gives the new one.
struct CollaborationInvitationRateLimiter {
    static constexpr double window = 3600;

    // The address's dates strictly later than now - 3600 s, in order, stored
    // back under the address even when none is left; other addresses untouched.
    static InvitationHistory prunedHistory(InvitationHistory history, const std::string& email, Date now);
    // Appends `now` to the address's dates.
    static InvitationHistory record(const std::string& email, InvitationHistory history, Date now);
};

} // namespace velmora
