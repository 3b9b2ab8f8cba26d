// How the display list splits into the pinned band and day bands, and the
// lines the list draws from that.

#include "app/popup/list/ClipboardItemsListSections.hpp"
#include "app/popup/list/ListCalendar.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Header = ClipboardItemsListSectionHeader;
using Entry = ClipboardItemsListEntry;

// Noon on a fixed day, so that whole days back stay on their own calendar days.
constexpr double sectionsNow = 800'020'800.0;
// The test calendar is UTC, which has no daylight shift, so one such step always lands on the
// previous calendar day. The fixed time is 9,259 of these days plus 43,200 seconds, half a day.
constexpr double sectionsDay = 86'400.0;

// The user's calendar, fixed for the tests.
const ListCalendar& sectionsCalendar() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid for every test.
    static const ListCalendar calendar("UTC", "en_US");
    return calendar;
}

// The extra 60 seconds put the copy just before the fixed time: days 0 means 11:59 today, and days
// 1 means 11:59 yesterday. The clip is never in the future and stays on its intended day.
VelmoraItem sectionsDaysAgo(const std::string& id, int days, bool pinned = false) {
    VelmoraItem item = clip(id, sectionsNow - days * sectionsDay - 60);
    item.isPinned = pinned;
    return item;
}

// "P" for the pinned band, "D<n>" for a day band of the clip n days back.
std::map<int, std::string> sectionsDescribe(const ClipboardItemsListSplit& split, const std::vector<VelmoraItem>& items) {
    // Turns the headers into a map that compares in one step. A day band becomes a plain "D" only
    // after its group was checked against the clip at its index, so a band with the wrong day
    // still fails.
    std::map<int, std::string> out;
    for (const auto& [index, header] : split.headers) {
        if (header.kind == Header::Kind::pinned) {
            out[index] = "P";
            continue;
        }
        // Uses the header's index as a position in items, so the split and the items passed in
        // must belong together.
        const auto expected = ClipboardListDateGroup::group(items[static_cast<std::size_t>(index)].timestamp,
                                                            Date(sectionsNow), sectionsCalendar());
        EXPECT_TRUE(header.group == expected) << "the band carries its clip's day";
        out[index] = "D";
    }
    return out;
}

// Day bands need a date order, while the pinned band appears under any order. In the usual order
// the clips p1, p2, t1, t2, y1 and old give bands at 0, 2, 4 and 5, because p2 shares the pinned
// band and t2 shares its day with t1.
TEST(ListSectionsTest, BandsStandAtThePinnedClipsAndWhereTheDayChangesUnderDateOrdersOnly) {
    struct Case {
        const char* name;
        std::vector<VelmoraItem> items;
        PopupSortOrder order;
        std::map<int, std::string> bands;
        int pinned;
    };
    // In the mixed case a, p, b, q, the clip b gets no band because the pinned p does not break
    // today's run. The clip q adds no second pinned band but still raises the pinned count to 2.
    const std::vector<Case> cases = {
        {"usual order", {sectionsDaysAgo("p1", 9, true), sectionsDaysAgo("p2", 3, true), sectionsDaysAgo("t1", 0), sectionsDaysAgo("t2", 0),
                         sectionsDaysAgo("y1", 1), sectionsDaysAgo("old", 20)},
         PopupSortOrder::dateDescending, {{0, "P"}, {2, "D"}, {4, "D"}, {5, "D"}}, 2},
        {"all from one day", {sectionsDaysAgo("a", 1), sectionsDaysAgo("b", 1), sectionsDaysAgo("c", 1)}, PopupSortOrder::dateAscending,
         {{0, "D"}}, 0},
        {"every clip pinned", {sectionsDaysAgo("a", 0, true), sectionsDaysAgo("b", 5, true)}, PopupSortOrder::dateDescending,
         {{0, "P"}}, 2},
        {"by size: no day bands, the pinned band stays",
         {sectionsDaysAgo("p", 0, true), sectionsDaysAgo("a", 0), sectionsDaysAgo("b", 4)}, PopupSortOrder::sizeDescending, {{0, "P"}}, 1},
        {"by use", {sectionsDaysAgo("a", 0), sectionsDaysAgo("b", 4)}, PopupSortOrder::useDescending, {}, 0},
        {"by size ascending", {sectionsDaysAgo("a", 0), sectionsDaysAgo("b", 4)}, PopupSortOrder::sizeAscending, {}, 0},
        {"a day in two runs gets a band at each",
         {sectionsDaysAgo("a", 0), sectionsDaysAgo("b", 2), sectionsDaysAgo("c", 0)}, PopupSortOrder::dateDescending,
         {{0, "D"}, {1, "D"}, {2, "D"}}, 0},
        {"a pinned clip neither gets nor ends a day run",
         {sectionsDaysAgo("a", 0), sectionsDaysAgo("p", 6, true), sectionsDaysAgo("b", 0), sectionsDaysAgo("q", 6, true)},
         PopupSortOrder::dateDescending, {{0, "D"}, {1, "P"}}, 2},
        {"empty", {}, PopupSortOrder::dateDescending, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 41 is an arbitrary number that must come back unchanged in the identity beside the
        // item count, so six clips give {6, 41}. The last argument turns on promotion of pasted
        // clips.
        const auto split =
            ClipboardItemsListSections::splitItems(c.items, c.order, 41, Date(sectionsNow), sectionsCalendar(), true);
        EXPECT_EQ(sectionsDescribe(split, c.items), c.bands);
        EXPECT_EQ(split.pinnedCount, c.pinned);
        EXPECT_EQ(split.identity, (ClipboardItemsList::ListIdentity{static_cast<int>(c.items.size()), 41}));
    }
}

// A clip copied yesterday and pasted a minute ago: while pasted clips are promoted the history
// lists it first, and it belongs under Today with the clips copied today, never in a Yesterday
// band above Today's. Without promotion it keeps its place and its day by the time of the copy.
TEST(ListSectionsTest, AClipPastedTodayIsListedUnderTheDayOfItsPasteWhereThePasteMovedIt) {
    // Copied at 11:59 yesterday and last accessed at 11:59 today, so the two times fall on
    // different days and the band reveals which one was used.
    VelmoraItem pasted = sectionsDaysAgo("pasted", 1);
    pasted.lastAccessed = Date(sectionsNow - 60);
    const VelmoraItem today = sectionsDaysAgo("today", 0);
    const VelmoraItem yesterday = sectionsDaysAgo("yesterday", 1);
    struct Case {
        const char* name;
        std::vector<VelmoraItem> items;
        PopupSortOrder order;
        bool promote;
        // The day each band stands for, in list order, as days back.
        std::map<int, int> bandDaysBack;
    };
    // Each map pairs a band's index with its days back. Promoted, the pasted clip shares today's
    // band at 0 and yesterday begins at 2; not promoted, yesterday begins at 1. Oldest first goes
    // by the copy even though promotion is on.
    const std::vector<Case> cases = {
        {"promoted by its paste", {pasted, today, yesterday}, PopupSortOrder::dateDescending, true, {{0, 0}, {2, 1}}},
        {"not promoted: it stays with yesterday's",
         {today, pasted, yesterday},
         PopupSortOrder::dateDescending,
         false,
         {{0, 0}, {1, 1}}},
        {"oldest first orders by the copy",
         {pasted, yesterday, today},
         PopupSortOrder::dateAscending,
         true,
         {{0, 1}, {2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto split = ClipboardItemsListSections::splitItems(c.items, c.order, 1, Date(sectionsNow),
                                                                  sectionsCalendar(), c.promote);
        std::map<int, int> bands;
        for (const auto& [index, header] : split.headers) {
            // Stops before the group is dereferenced below if a band of another kind turns up.
            ASSERT_EQ(header.kind, Header::Kind::date);
            const Date dayStart = header.group->dayStart;
            // Turns the band's day back into a number by comparing it with today and the two days
            // before. A band from any other day gets no entry, and the comparison after the loop
            // then fails.
            for (int back = 0; back < 3; ++back) {
                const auto day = ClipboardListDateGroup::group(Date(sectionsNow - back * sectionsDay),
                                                               Date(sectionsNow), sectionsCalendar());
                if (day.dayStart == dayStart) bands[index] = back;
            }
        }
        EXPECT_EQ(bands, c.bandDaysBack);
    }
}

// A band's line carries the index of the clip it stands before. A collapsed pinned band has no
// such clip, so it is built from the count of hidden pins and not from the split.
TEST(ListSectionsTest, TheDrawnLinesPutEachBandBeforeItsClipAndTheCollapsedBandFirst) {
    const std::vector<VelmoraItem> items = {sectionsDaysAgo("p", 2, true), sectionsDaysAgo("a", 0), sectionsDaysAgo("b", 0), sectionsDaysAgo("c", 1)};
    const auto split = ClipboardItemsListSections::splitItems(items, PopupSortOrder::dateDescending, 1,
                                                              Date(sectionsNow), sectionsCalendar(), true);
    // The arguments after the split are the number of rows, here 4, and the number of pins hidden
    // by collapsing, here none.
    const auto lines = ClipboardItemsListSections::entries(split, 4, 0);
    std::vector<std::string> kinds;
    for (const auto& line : lines) {
        const char* kind = line.kind == Entry::Kind::row ? "row" : line.kind == Entry::Kind::pinnedBand ? "pinned" : "day";
        kinds.push_back(std::string(kind) + " " + std::to_string(line.index));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"pinned 0", "row 0", "day 1", "row 1", "row 2", "day 3", "row 3"}));
    EXPECT_EQ(lines[0].pinnedCount, 1);

    // Collapsed pins: only their band, standing for the hidden clips, then the rest.
    const std::vector<VelmoraItem> rest = {sectionsDaysAgo("a", 0)};
    // The split sees one unpinned clip and so finds no pins. The 3 passed as hidden is what puts a
    // pinned band in front.
    const auto collapsed = ClipboardItemsListSections::entries(
        ClipboardItemsListSections::splitItems(rest, PopupSortOrder::dateDescending, 1, Date(sectionsNow),
                                               sectionsCalendar(), true),
        1, 3);
    ASSERT_EQ(collapsed.size(), 3u);
    // Index -1 marks a band with no row behind it. It has no day group, and its count is the 3
    // hidden clips.
    EXPECT_EQ(collapsed[0], (Entry{Entry::Kind::pinnedBand, -1, std::nullopt, 3}));
    EXPECT_EQ(collapsed[1].kind, Entry::Kind::dateBand);
    EXPECT_EQ(collapsed[2].kind, Entry::Kind::row);
}

// The identifier is built from the day key and the spoken label from the title, with the detail
// added after a comma if there is one.
TEST(ListSectionsTest, ADayBandIsNamedByItsDayKeyAndSpeaksTitleAndDetail) {
    const auto today =
        ClipboardListDateGroup::group(Date(sectionsNow - 60), Date(sectionsNow), sectionsCalendar());
    const auto band = ClipboardItemsListSections::dateBand(today);
    EXPECT_EQ(band.identifier, "items-list.date-header." + today.dayKey);
    EXPECT_EQ(band.title, ClipboardListDateGroupLabel::title(today));
    // Thirty days back gives a day well away from today. The expected label allows for a detail or
    // none, so the check does not depend on how such a day is worded.
    const auto older =
        ClipboardListDateGroup::group(Date(sectionsNow - 30 * sectionsDay), Date(sectionsNow), sectionsCalendar());
    const auto olderBand = ClipboardItemsListSections::dateBand(older);
    const auto detail = ClipboardListDateGroupLabel::detail(older);
    EXPECT_EQ(olderBand.accessibilityLabel, detail ? olderBand.title + ", " + *detail : olderBand.title);
    EXPECT_EQ(band.accessibilityLabel,
              band.detail ? band.title + ", " + *band.detail : band.title);
}

} // namespace
} // namespace velmora::testing
