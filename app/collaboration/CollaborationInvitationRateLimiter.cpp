/*
 * Both functions edit their own by-value copy of the history, so a caller sees the change only by
 * assigning the result.
 */
#include "app/collaboration/CollaborationInvitationRateLimiter.hpp"

#include <algorithm>

namespace velmora {

InvitationHistory CollaborationInvitationRateLimiter::prunedHistory(InvitationHistory history,
                                                                    const std::string& email, Date now) {
    const Date cutoff = now.addingTimeInterval(-window);
    std::vector<Date>& dates = history[email];
    // A date exactly on the cutoff goes too: with now at 10000 s, 6400 is dropped and 6401 stays.
    std::erase_if(dates, [&](Date sent) { return !(sent > cutoff); });
    return history;
}

InvitationHistory CollaborationInvitationRateLimiter::record(const std::string& email, InvitationHistory history,
                                                             Date now) {
    history[email].push_back(now);
    return history;
}

} // namespace velmora
