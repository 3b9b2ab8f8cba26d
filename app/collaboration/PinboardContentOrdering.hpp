#pragma once

#include "app/collaboration/CollaborationActivity.hpp"
#include "app/collaboration/ContentFilter.hpp"
#include "app/collaboration/ContentSortOption.hpp"
#include "app/collaboration/PinboardMember.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Dates.hpp"

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Which history clips a pinboard's detail window lists, and in which order; the order of its
// activity feed and who counts as active now. Pure functions of their inputs.
namespace PinboardContentOrdering {

// Members whose last activity lies less than this many seconds before now are active.
inline constexpr double activeMemberWindowSeconds = 300;

struct Query {
    std::string searchText{};
    ContentFilter filter = ContentFilter::all;
    ContentSortOption sort = ContentSortOption::date;
    // The moment "Recent" is measured from.
    Date now{};
    // ICU locale id of the name order; empty: the process default.
    std::string locale{};
};

// The clips of `history` whose id the pinboard names, in the history's order; then those
// whose content holds the search text (when it is not empty: as typed, ignoring case by the
// user's locale, composed and decomposed letters alike); then those that pass the filter;
// then stably sorted. Ids that name no loaded clip give nothing.
std::vector<VelmoraItem> filteredItems(const std::deque<VelmoraItem>& history, const std::set<std::string>& itemIds,
                                       const Query& query);

// Whether `content` holds `searchText` under the search's rule. An empty search text is held
// by every content.
bool contentMatches(std::string_view content, std::string_view searchText);

// The whole feed, newest first; entries stamped alike keep their order.
std::vector<CollaborationActivity> newestFirst(std::vector<CollaborationActivity> feed);

// The members, in their order, that are active, have a last activity, and were last active
// less than the window before `now` (a member exactly at the window's edge is not).
std::vector<PinboardMember> activeMembers(const std::vector<PinboardMember>& members, Date now);

} // namespace PinboardContentOrdering

} // namespace velmora
