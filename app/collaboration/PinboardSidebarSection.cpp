/*
 * Builds the sidebar's sections in a fixed order from three lists and one query. Both pinboard
 * lists go through the same helper, which filters and sorts them and makes a row of each result.
 * Invitations are only checked against the query's time and keep the order they came in.
 */
#include "app/collaboration/PinboardSidebarSection.hpp"

#include "app/collaboration/InvitationRowModel.hpp"

namespace velmora {

namespace {

PinboardSidebarSection pinboardSection(PinboardSidebarSection::Kind kind, std::string title,
                                       const std::vector<SharedPinboard>& pinboards,
                                       const PinboardListQuery& query) {
    PinboardSidebarSection section;
    section.kind = kind;
    section.title = std::move(title);
    for (const auto& pinboard : filterAndSortPinboards(pinboards, query)) {
        section.pinboards.push_back(PinboardRowContent::make(pinboard));
    }
    return section;
}

} // namespace

std::vector<PinboardSidebarSection> PinboardSidebarSection::make(const std::vector<SharedPinboard>& owned,
                                                                 const std::vector<SharedPinboard>& shared,
                                                                 const std::vector<PinboardInvitation>& received,
                                                                 const PinboardListQuery& query) {
    std::vector<PinboardSidebarSection> sections;
    // The test looks at the unfiltered list, so a search that matches nothing leaves the title
    // standing over no rows.
    if (!owned.empty()) sections.push_back(pinboardSection(Kind::myPinboards, "My Pinboards", owned, query));
    if (!shared.empty()) sections.push_back(pinboardSection(Kind::sharedWithMe, "Shared with Me", shared, query));
    if (!received.empty()) {
        PinboardSidebarSection section;
        section.kind = Kind::pendingInvitations;
        section.title = "Pending Invitations";
        for (const auto& invitation : received) {
            // Each invitation is judged against the one time in the query, so a single call cannot
            // mix two moments.
            if (InvitationRowModel::canBeAnswered(invitation, query.now)) section.invitations.push_back(invitation);
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

} // namespace velmora
