#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

// What the user and the log hear of the invitation links (velmora://invitation?token=…)
// of one delivery. Shared pinboards are switched off in this build, so such a link can
// open nothing: one notice says so, however many invitation links came, well formed or
// not. A link whose token is missing or malformed is logged (the token never is).
struct InvitationLinkNotice {
    static constexpr const char* title = "Shared pinboards aren't available";
    static constexpr const char* message =
        "This build of Velmora has no shared pinboards, so it can't open pinboard invitations.";
    static constexpr const char* malformedLogMessage =
        "Invitation deep link ignored \u2014 its token is missing or malformed";

    struct Reading {
        // Whether the notice is due for this delivery.
        bool noticeDue = false;
        // The invitation links whose token is missing or malformed.
        std::size_t malformed = 0;
        bool operator==(const Reading&) const = default;
    };

    // Reads the links of one delivery (other schemes and routes count for nothing).
    static Reading read(const std::vector<std::string>& urls, bool collaborationEnabled);
};

} // namespace velmora
