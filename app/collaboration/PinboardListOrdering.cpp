/*
 * Picks and orders the pinboards shown in one list. filterAndSortPinboards makes a single pass in
 * which a pinboard must pass both pinboardMatchesSearch and keptByFilter, then sorts the survivors
 * with ordersBefore. The time and user come in through the query, so no clock or session is read
 * here.
 */
#include "app/collaboration/PinboardListOrdering.hpp"

#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <compare>
#include <iterator>

namespace velmora {

namespace {

// Seven days, counted back from the moment of the check.
constexpr double recentWindowSeconds = 604800;

bool keptByFilter(const SharedPinboard& pinboard, const PinboardListQuery& query) {
    switch (query.filter) {
    case PinboardFilter::all:
        return true;
    case PinboardFilter::active:
        return pinboard.statistics.lastActivity.has_value();
    case PinboardFilter::recent:
        // The bound is exclusive: a pinboard modified exactly 604,800 seconds before now is
        // dropped, while one dated after now is kept.
        return pinboard.modifiedAt > query.now.addingTimeInterval(-recentWindowSeconds);
    case PinboardFilter::myPinboards:
        // With no signed-in user this keeps nothing and sharedWithMe keeps everything, so the two
        // filters still split the list without overlap.
        return query.currentUserId && pinboard.createdBy.id == *query.currentUserId;
    case PinboardFilter::sharedWithMe:
        return !query.currentUserId || pinboard.createdBy.id != *query.currentUserId;
    }
    return true;
}

// Strict: true only when `a` goes before `b`.
bool ordersBefore(const SharedPinboard& a, const SharedPinboard& b, const PinboardListQuery& query) {
    // Names ascend, while dates and counts descend, putting the newest or largest first. Equal
    // keys must give false both ways, as std::stable_sort requires; with >= two pinboards of 5
    // items would each go before the other.
    switch (query.sort) {
    case PinboardSortOption::name:
        return Text::localizedCompare(a.name, b.name, query.locale) == std::weak_ordering::less;
    case PinboardSortOption::lastModified:
        return a.modifiedAt > b.modifiedAt;
    case PinboardSortOption::created:
        return a.createdAt > b.createdAt;
    case PinboardSortOption::memberCount:
        return a.statistics.totalMembers > b.statistics.totalMembers;
    case PinboardSortOption::itemCount:
        return a.statistics.totalItems > b.statistics.totalItems;
    }
    return false;
}

} // namespace

bool pinboardMatchesSearch(const SharedPinboard& pinboard, const std::string& searchText) {
    if (searchText.empty()) return true;
    if (SearchText::localizedCaseInsensitiveContains(pinboard.name, searchText)) return true;
    return pinboard.description && SearchText::localizedCaseInsensitiveContains(*pinboard.description, searchText);
}

std::vector<SharedPinboard> filterAndSortPinboards(std::vector<SharedPinboard> pinboards,
                                                   const PinboardListQuery& query) {
    std::vector<SharedPinboard> kept;
    kept.reserve(pinboards.size());
    for (auto& pinboard : pinboards) {
        if (pinboardMatchesSearch(pinboard, query.searchText) && keptByFilter(pinboard, query)) {
            // The vector was taken by value, so its elements can be moved out; a moved-from
            // pinboard is not read again.
            kept.push_back(std::move(pinboard));
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const SharedPinboard& a, const SharedPinboard& b) {
        return ordersBefore(a, b, query);
    });
    return kept;
}

} // namespace velmora
