/*
 * Turns the flat display list into the lines that are drawn, in two steps. splitItems() walks the
 * clips once and records, by display index, where a pinned or day band belongs; entries() then
 * merges that ordered map with the row indices. Because bands are matched by index alone, both
 * steps have to be given the same list. dateBand() supplies the texts of a day band from its
 * group.
 */
#include "app/popup/list/ClipboardItemsListSections.hpp"

#include "app/model/VelmoraItem.hpp"

namespace velmora::ClipboardItemsListSections {

Date listedDate(const VelmoraItem& item, PopupSortOrder order, bool promoteRestoredItems) {
    // A clip without a recorded last use falls back to the time of its copy.
    if (order == PopupSortOrder::dateDescending && promoteRestoredItems && item.lastAccessed) return *item.lastAccessed;
    return item.timestamp;
}

ClipboardItemsListSplit splitItems(const std::vector<VelmoraItem>& items, PopupSortOrder order,
                                   std::int64_t displayRevision, Date now, const ListCalendar& calendar,
                                   bool promoteRestoredItems) {
    ClipboardItemsListSplit split;
    split.identity = {static_cast<int>(items.size()), displayRevision};
    const bool byDate = order == PopupSortOrder::dateDescending || order == PopupSortOrder::dateAscending;
    ClipboardListDateGroupMemo memo(now, calendar);
    std::optional<ClipboardListDateGroup> previous;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const VelmoraItem& item = items[i];
        const int index = static_cast<int>(i);
        if (item.isPinned) {
            if (split.pinnedCount == 0) split.headers.emplace(index, ClipboardItemsListSectionHeader::pinned());
            ++split.pinnedCount;
            // Leaves `previous` untouched: with today's clips at indices 0 and 2 and a pinned one
            // at 1, index 2 gets no second day band.
            continue;
        }
        if (!byDate) continue;
        ClipboardListDateGroup group = memo.group(listedDate(item, order, promoteRestoredItems));
        // The whole group is compared, not just its band, so two different days that are both
        // `weekday` still get separate headers.
        if (!previous || !(*previous == group)) {
            split.headers.emplace(index, ClipboardItemsListSectionHeader::date(group));
            previous = std::move(group);
        }
    }
    return split;
}

DateBand dateBand(const ClipboardListDateGroup& group) {
    DateBand band;
    band.title = ClipboardListDateGroupLabel::title(group);
    band.detail = ClipboardListDateGroupLabel::detail(group);
    band.identifier = std::string(ClipboardItemsList::dateHeaderIdentifierPrefix) + group.dayKey;
    band.accessibilityLabel = band.detail ? band.title + ", " + *band.detail : band.title;
    return band;
}

std::vector<ClipboardItemsListEntry> entries(const ClipboardItemsListSplit& split, int count,
                                             std::int64_t collapsedPinnedCount) {
    std::vector<ClipboardItemsListEntry> lines;
    lines.reserve(static_cast<std::size_t>(count) + split.headers.size() + 1);
    if (collapsedPinnedCount >= 1) {
        lines.push_back({ClipboardItemsListEntry::Kind::pinnedBand, -1, std::nullopt,
                         static_cast<int>(collapsedPinnedCount)});
    }
    auto header = split.headers.begin();
    for (int index = 0; index < count; ++index) {
        // The map is sorted by index, so one forward iterator is enough. Headers at 0 and 3 with a
        // count of 5 give a band, rows 0 to 2, a band, then rows 3 and 4.
        if (header != split.headers.end() && header->first == index) {
            if (header->second.kind == ClipboardItemsListSectionHeader::Kind::pinned) {
                lines.push_back({ClipboardItemsListEntry::Kind::pinnedBand, index, std::nullopt, split.pinnedCount});
            } else {
                lines.push_back({ClipboardItemsListEntry::Kind::dateBand, index, header->second.group, 0});
            }
            ++header;
        }
        lines.push_back({ClipboardItemsListEntry::Kind::row, index, std::nullopt, 0});
    }
    return lines;
}

} // namespace velmora::ClipboardItemsListSections
