/*
 * Names the sort choices and compares two clips under one of them, with equal keys giving false
 * both ways as standard sorting requires.
 */
#include "app/collaboration/ContentSortOption.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

std::string_view label(ContentSortOption option) {
    switch (option) {
    case ContentSortOption::date: return "Date";
    case ContentSortOption::name: return "Name";
    case ContentSortOption::size: return "Size";
    case ContentSortOption::type: return "Type";
    }
    return "Date";
}

std::string_view typeSortText(const VelmoraItem& item) {
    const auto members = item.contentTypes.members();
    // Taking the front of an empty list would be undefined; the empty text places clips without a
    // type first.
    if (members.empty()) return {};
    return rawValue(members.front());
}

bool sortsBefore(ContentSortOption option, const VelmoraItem& a, const VelmoraItem& b, const std::string& locale) {
    switch (option) {
    case ContentSortOption::date:
        // Greater-than puts the newest first: stamps 200 and 100 give true, 200 and 200 give
        // false.
        return a.timestamp.timeIntervalSinceReferenceDate() > b.timestamp.timeIntervalSinceReferenceDate();
    case ContentSortOption::name: return Text::localizedCompare(a.content, b.content, locale) < 0;
    case ContentSortOption::size: return a.size > b.size;
    case ContentSortOption::type: return typeSortText(a) < typeSortText(b);
    }
    return false;
}

} // namespace velmora
