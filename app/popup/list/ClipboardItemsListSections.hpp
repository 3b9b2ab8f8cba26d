#pragma once

#include "app/popup/PopupSortOrder.hpp"
#include "app/popup/list/ClipboardItemsList.hpp"
#include "app/popup/list/ClipboardListDateGroup.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct VelmoraItem;

// A band above a clip: the pinned band, or the band of a day.
struct ClipboardItemsListSectionHeader {
    enum class Kind { date, pinned };
    Kind kind = Kind::pinned;
    // The day, for a day band.
    std::optional<ClipboardListDateGroup> group;

    static ClipboardItemsListSectionHeader pinned() { return {Kind::pinned, std::nullopt}; }
    static ClipboardItemsListSectionHeader date(ClipboardListDateGroup group) { return {Kind::date, std::move(group)}; }
    bool operator==(const ClipboardItemsListSectionHeader& other) const {
        return kind == other.kind && (kind == Kind::pinned || group == other.group);
    }
};

// How the display list splits into bands, worked out afresh for each drawing.
struct ClipboardItemsListSplit {
    int pinnedCount = 0;
    // The band drawn above the clip at each display index that has one.
    std::map<int, ClipboardItemsListSectionHeader> headers;
    ClipboardItemsList::ListIdentity identity;
};

// One line of the drawn list: a band or a clip's row.
struct ClipboardItemsListEntry {
    enum class Kind { pinnedBand, dateBand, row };
    Kind kind = Kind::row;
    // A row: its display index. A band: the index of the clip it heads; -1
    // for the collapsed pinned band, which heads no shown clip.
    int index = -1;
    // A day band's day.
    std::optional<ClipboardListDateGroup> group;
    // A pinned band: how many clips it stands for.
    int pinnedCount = 0;
    bool operator==(const ClipboardItemsListEntry&) const = default;
};

namespace ClipboardItemsListSections {

// The time a clip's day band is taken from: the time the list is ordered by.
// Newest First keeps the history's own order, in which a clip pasted or copied
// again stands where its last use puts it while restored clips are promoted
// (`promoteRestoredItems`); Oldest First orders by the time of the copy.
Date listedDate(const VelmoraItem& item, PopupSortOrder order, bool promoteRestoredItems);

// One pass over the display list: the pinned band at the first pinned clip
// (wherever it stands), and, under a date order only, a day band wherever the
// day of the unpinned clips changes, each clip's day told by listedDate().
// Pinned clips never get a day band and do not end a day's run.
ClipboardItemsListSplit splitItems(const std::vector<VelmoraItem>& items, PopupSortOrder order,
                                   std::int64_t displayRevision, Date now, const ListCalendar& calendar,
                                   bool promoteRestoredItems);

struct DateBand {
    std::string title;
    std::optional<std::string> detail;
    std::string identifier;
    std::string accessibilityLabel;
    bool operator==(const DateBand&) const = default;
};
DateBand dateBand(const ClipboardListDateGroup& group);

// The lines in drawing order: the collapsed pinned band when pinned clips are
// hidden, then each clip's band (if any) followed by its row.
std::vector<ClipboardItemsListEntry> entries(const ClipboardItemsListSplit& split, int count,
                                             std::int64_t collapsedPinnedCount);

} // namespace ClipboardItemsListSections

} // namespace velmora
