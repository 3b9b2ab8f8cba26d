#pragma once

#include "app/collaboration/PinboardFilter.hpp"
#include "app/collaboration/PinboardSortOption.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the browser's list of one section depends on besides the pinboards.
struct PinboardListQuery {
    std::string searchText;
    PinboardFilter filter = PinboardFilter::all;
    PinboardSortOption sort = PinboardSortOption::lastModified;
    // The signed-in user, who owns the pinboards "My Pinboards" keeps.
    std::optional<Uuid> currentUserId;
    // The moment "Recent" counts back from.
    Date now;
    // The collation of "Name" (ICU id); empty: the process default locale.
    std::string locale;
};

// The rows of one section, in three stages that each keep the order they are
// given: a search of name and description (case-insensitive in the user's
// locale), the filter, then a stable sort with no second key, so pinboards
// that compare equal keep the manager's order. "My Pinboards" keeps the
// pinboards the current user created and "Shared with Me" the others: each
// section narrows its own list and no pinboard moves between sections.
std::vector<SharedPinboard> filterAndSortPinboards(std::vector<SharedPinboard> pinboards,
                                                   const PinboardListQuery& query);

// Whether the name, or the description when there is one, contains the search
// text; an empty text matches everything.
bool pinboardMatchesSearch(const SharedPinboard& pinboard, const std::string& searchText);

} // namespace velmora
