/*
 * Pins down how a pinboard's contents are chosen and ordered: filteredItems keeps the clips whose
 * ids belong to the board, narrows them by search text and filter, then sorts them. Most tests are
 * tables of cases run through that one call, comparing ids so that a failure shows both the wrong
 * members and the wrong order. The activity feed, the active members and the picker labels are
 * checked on their own. Time is always passed in as now, so no result depends on the clock.
 */
#include "app/collaboration/PinboardContentOrdering.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace content_ordering_tests {

using namespace PinboardContentOrdering;
using Type = ClipboardContentType;

const Date now(800'000'000);

// The age is subtracted from now, so a larger age means an older clip; the default of 60 gives a
// timestamp of 799,999,940. Equal default ages and sizes let a test vary one property while the
// rest tie.
VelmoraItem clip(std::string id, std::string content, ClipboardContentTypeSet types = {Type::text},
                 double ageSeconds = 60, std::int64_t size = 100, bool pinned = false) {
    VelmoraItem item;
    item.id = std::move(id);
    item.content = std::move(content);
    item.contentTypes = types;
    item.timestamp = now.addingTimeInterval(-ageSeconds);
    item.size = size;
    item.isPinned = pinned;
    return item;
}

std::vector<std::string> ids(const std::vector<VelmoraItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

// Lets every clip through the membership step. A set forgets the history's order, so the order of
// a result can come only from the history and the sort.
std::set<std::string> allIds(const std::deque<VelmoraItem>& history) {
    std::set<std::string> out;
    for (const auto& item : history) out.insert(item.id);
    return out;
}

TEST(PinboardContentOrdering, MembershipKeepsTheHistorysOrderAndIgnoresIdsNotLoaded) {
    // The ages are 10, 5 and 1 seconds, so the date sort gives c, b, a, the reverse of their
    // places in the deque.
    const std::deque<VelmoraItem> history{clip("a", "one", {Type::text}, 10), clip("b", "two", {Type::text}, 5),
                                          clip("c", "three", {Type::text}, 1)};
    struct Case {
        const char* name;
        std::set<std::string> itemIds;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"no ids", {}, {}},
        {"ids of clips not loaded", {"gone", "later"}, {}},
        {"some ids loaded", {"c", "gone", "a"}, {"c", "a"}},
        {"every clip", {"a", "b", "c"}, {"c", "b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(filteredItems(history, c.itemIds, Query{"", ContentFilter::all, ContentSortOption::date, now})),
                  c.expected);
    }
    // The same ids list the clip once the history holds it again.
    std::deque<VelmoraItem> reloaded = history;
    // At 20 seconds old this clip is older than a, so it is expected last.
    reloaded.push_back(clip("gone", "back", {Type::text}, 20));
    EXPECT_EQ(ids(filteredItems(reloaded, {"c", "gone", "a"}, Query{"", ContentFilter::all, ContentSortOption::date, now})),
              (std::vector<std::string>{"c", "a", "gone"}));
}

TEST(PinboardContentOrdering, SearchLooksOnlyAtTheContentIgnoringCase) {
    // Has "red" in its title and note but not in its content, so the "RED" case fails if either of
    // those fields is searched.
    VelmoraItem titled = clip("titled", "nothing here");
    titled.title = "Hello red world";
    titled.note = "red";
    const std::deque<VelmoraItem> history{clip("hello", "Hello red world"), clip("space", "two words"),
                                          clip("nospace", "oneword"), titled,
                                          clip("composed", "caf\u00e9 au lait"), clip("decomposed", "cafe\u0301 noir"),
                                          clip("plain", "cafe creme")};
    struct Case {
        const char* search;
        std::vector<std::string> expected;
    };
    // Composed and decomposed accents match each other, but an accented letter does not match a
    // plain one: "cafe " finds only "cafe creme", since in the decomposed clip a combining mark
    // follows the e. The search text is not trimmed, so a single space finds the clips whose
    // content has one.
    const std::vector<Case> cases{
        {"", {"hello", "space", "nospace", "titled", "composed", "decomposed", "plain"}},
        {"RED", {"hello"}},
        {" ", {"hello", "space", "titled", "composed", "decomposed", "plain"}},
        {"word", {"space", "nospace"}},
        {"CAF\u00c9", {"composed", "decomposed"}},
        {"cafe\u0301", {"composed", "decomposed"}},
        {"cafe ", {"plain"}},
        {"missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        // Every clip has the same size, so the order is the history's.
        EXPECT_EQ(ids(filteredItems(history, allIds(history), Query{c.search, ContentFilter::all, ContentSortOption::size, now})),
                  c.expected);
    }
}

TEST(PinboardContentOrdering, EachFilterKeepsOnlyTheClipsOfItsOwnKind) {
    // The two html clips sit on either side of the recent limit: 86,340 seconds counts as recent
    // and exactly 86,400 does not. The two pinned clips differ in type and age, so the pinned
    // filter can rest only on the flag.
    const std::deque<VelmoraItem> history{
        clip("text", "t", {Type::text}),
        clip("textAndImage", "ti", {Type::text, Type::image}),
        clip("richOnly", "r", {Type::richText}),
        clip("codeAndUrl", "c", {Type::code, Type::url}),
        clip("image", "i", {Type::image}),
        clip("file", "f", {Type::file}, 60, 100, true),
        clip("almostADay", "old", {Type::html}, 86'400 - 60),
        clip("exactlyADay", "older", {Type::html}, 86'400),
        clip("twoDays", "oldest", {Type::text}, 2 * 86'400, 100, true),
        clip("noTypes", "n", {}),
    };
    struct Case {
        ContentFilter filter;
        std::vector<std::string> expected;
    };
    // A clip with several types passes if one of them fits, so textAndImage is listed under both
    // text and images. Rich text, code and URLs do not count as text, and the clip without types
    // passes only all and recent.
    const std::vector<Case> cases{
        {ContentFilter::all,
         {"text", "textAndImage", "richOnly", "codeAndUrl", "image", "file", "almostADay", "exactlyADay", "twoDays",
          "noTypes"}},
        {ContentFilter::text, {"text", "textAndImage", "twoDays"}},
        {ContentFilter::images, {"textAndImage", "image"}},
        {ContentFilter::files, {"file"}},
        {ContentFilter::recent, {"text", "textAndImage", "richOnly", "codeAndUrl", "image", "file", "almostADay", "noTypes"}},
        {ContentFilter::pinned, {"file", "twoDays"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(label(c.filter)));
        EXPECT_EQ(ids(filteredItems(history, allIds(history), Query{"", c.filter, ContentSortOption::size, now})),
                  c.expected);
    }
}

TEST(PinboardContentOrdering, EachOrderIsStableAndPutsTheRightClipFirst) {
    // The values tie on purpose: apple and item10 are both 10 seconds old, banana and appleAgain
    // both 30, and three clips have size 10. Tied clips must keep their order in this deque. The
    // size of -1 has to sort below 7.
    const std::deque<VelmoraItem> history{
        clip("banana", "Banana", {Type::text}, 30, 10),
        clip("apple", "apple", {Type::url}, 10, 2048),
        clip("appleAgain", "apple", {Type::webLink}, 30, 10),
        clip("cherry", "cherry", {Type::code}, 5, 2048),
        clip("item10", "item10", {Type::file}, 10, 7),
        clip("item9", "item9", {Type::image}, 40, -1),
        clip("untyped", "zzz", {}, 50, 10),
    };
    struct Case {
        ContentSortOption sort;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {ContentSortOption::date, {"cherry", "apple", "item10", "banana", "appleAgain", "item9", "untyped"}},
        // Collation, not code points ("Banana" after "apple"); digits compare as characters.
        {ContentSortOption::name, {"apple", "appleAgain", "banana", "cherry", "item10", "item9", "untyped"}},
        {ContentSortOption::size, {"apple", "cherry", "banana", "appleAgain", "untyped", "item10", "item9"}},
        // Code points: the empty text, "code", "file", "image", "text", "url", "webLink".
        {ContentSortOption::type, {"untyped", "cherry", "item10", "item9", "banana", "apple", "appleAgain"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(label(c.sort)));
        // The locale is given by name because the name order is a collation, and its result
        // depends on the locale used.
        EXPECT_EQ(ids(filteredItems(history, allIds(history), Query{"", ContentFilter::all, c.sort, now, "en_US"})),
                  c.expected);
    }
}

TEST(PinboardContentOrdering, TheTypeTextIsTheRawValueOfTheFirstMemberInDeclarationOrder) {
    struct Case {
        ClipboardContentTypeSet types;
        std::string_view expected;
    };
    // The order in which types are written in the set makes no difference: image then text still
    // gives "text". An empty set gives empty text, which is why the untyped clip leads the type
    // order above.
    const std::vector<Case> cases{
        {{}, ""},
        {{Type::text}, "text"},
        {{Type::image, Type::text}, "text"},
        {{Type::webLink, Type::file}, "file"},
        {{Type::unknown}, "unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(typeSortText(clip("x", "x", c.types)), c.expected);
}

TEST(PinboardContentOrdering, TheActivityFeedComesNewestFirstWithEveryEntryKept) {
    const auto entry = [](double seconds, ActivityAction action) {
        CollaborationActivity activity;
        activity.id = Uuid::random();
        activity.action = action;
        activity.timestamp = Date(seconds);
        return activity;
    };
    // The times are 10, 12, 11 and 11 hours in seconds. The two entries at 39,600 must keep the
    // order they were passed in.
    const auto ten = entry(36'000, ActivityAction::created);
    const auto twelve = entry(43'200, ActivityAction::updated);
    const auto eleven = entry(39'600, ActivityAction::shared);
    const auto elevenToo = entry(39'600, ActivityAction::itemAdded);
    const auto ordered = newestFirst({ten, twelve, eleven, elevenToo});
    EXPECT_EQ(ordered, (std::vector<CollaborationActivity>{twelve, eleven, elevenToo, ten}));

    // Built oldest first, so the result must be fully reversed; getting all 60 back shows that the
    // feed is not cut to a shorter length.
    std::vector<CollaborationActivity> sixty;
    for (int i = 0; i < 60; ++i) sixty.push_back(entry(i, ActivityAction::updated));
    const auto all = newestFirst(sixty);
    ASSERT_EQ(all.size(), 60u);
    EXPECT_EQ(all.front(), sixty.back());
    EXPECT_EQ(all.back(), sixty.front());
}

TEST(PinboardContentOrdering, AMemberIsActiveOnlyWhenMarkedSoAndSeenLessThanFiveMinutesAgo) {
    struct Case {
        const char* name;
        bool isActive;
        std::optional<double> secondsAgo;
        bool expected;
    };
    // The limit is strict: 299 seconds ago is active, 300 is not. A recent time does not help a
    // member who is not marked active.
    const std::vector<Case> cases{
        {"299 seconds", true, 299, true},
        {"just now", true, 0, true},
        {"300 seconds", true, 300, false},
        {"an hour", true, 3600, false},
        {"never seen", true, std::nullopt, false},
        {"inactive and recent", false, 1, false},
    };
    std::vector<PinboardMember> members;
    std::vector<PinboardMember> expected;
    for (const auto& c : cases) {
        PinboardMember member;
        member.id = Uuid::random();
        member.userId = Uuid::random();
        member.isActive = c.isActive;
        // Without a time lastActivity stays unset, which must count as inactive and not as just
        // seen.
        if (c.secondsAgo) member.lastActivity = now.addingTimeInterval(-*c.secondsAgo);
        members.push_back(member);
        if (c.expected) expected.push_back(member);
        // Each member is tried alone first so that a failure names its case; the check after the
        // loop then covers the whole list and its order.
        EXPECT_EQ(activeMembers({member}, now).size(), c.expected ? 1u : 0u) << c.name;
    }
    EXPECT_EQ(activeMembers(members, now), expected);
}

TEST(PinboardContentOrdering, PickerLabelsFollowTheDeclaredOrder) {
    std::vector<std::string> filters;
    // Walking the declared array checks the texts and their order together, so adding, moving or
    // renaming an option shows up here.
    for (ContentFilter filter : allContentFilters) filters.emplace_back(label(filter));
    EXPECT_EQ(filters, (std::vector<std::string>{"All", "Text", "Images", "Files", "Recent", "Pinned"}));
    std::vector<std::string> sorts;
    for (ContentSortOption sort : allContentSortOptions) sorts.emplace_back(label(sort));
    EXPECT_EQ(sorts, (std::vector<std::string>{"Date", "Name", "Size", "Type"}));
}

} // namespace content_ordering_tests
} // namespace velmora
