/*
 * Checks both halves of a faceted search line: parsing it into kinds, sizes, sources, dates and
 * leftover free text, and matching a clip against the result. The parsing tests compare each field
 * with a query built by hand. The matching tests share a fixture with a fixed current time and a
 * Berlin calendar, so the date rows don't depend on the machine's clock or zone. Both halves rely
 * on one rule: a facet that can't be read is kept as free text.
 */
#include "SearchTestSupport.hpp"

#include "app/search/FacetedQuery.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Kind = FacetedQuery::Kind;
using Op = FacetedQuery::FacetOp;
using SizeFilter = FacetedQuery::SizeFilter;
using DateFilter = FacetedQuery::DateFilter;

// Kinds form a set, so their order and repeats in the line don't matter. The other facets are
// vectors and must come out in the order they were typed.
FacetedQuery query(std::set<Kind> kinds, std::vector<SizeFilter> sizes, std::vector<std::string> from,
                   std::vector<DateFilter> dates, std::string freeText) {
    FacetedQuery q;
    q.kinds = std::move(kinds);
    q.sizeFilters = std::move(sizes);
    q.fromSubstrings = std::move(from);
    q.dateFilters = std::move(dates);
    q.freeText = std::move(freeText);
    return q;
}

struct ParseCase {
    // Quotes group words and are dropped, even in mid-word: ab"c d"e is the single token abc de.
    // An unclosed quote runs to the end of the line, which is why don't stop becomes dont stop.
    // Inside single quotes a double quote is an ordinary character. A space outside quotes ends
    // the token, so in from: "Script Editor" the facet has no value and both pieces land in free
    // text.
    std::string line;
    // Whatever isn't a valid facet ends up in freeText, with its prefix intact, joined by single
    // spaces and trimmed at both ends.
    FacetedQuery expected;
};

TEST(FacetedQueryTest, ParsesTheLineIntoFacetsAndFreeText) {
    // Units are powers of 1024, so 1.5MB is 1.5 * 1048576 = 1572864. Fractions of a byte are not
    // cut off: 0.0005k is 0.512 and gives 1. Negative, non-finite or too large sizes stay text. A
    // missing operator means equal, the same as a written "=". Relative days run from 0d to
    // 36525d, and 36526d is refused. Calendar dates need two-digit months and a day that exists,
    // so 2024-02-29 parses while 2023-02-29 does not.
    const std::vector<ParseCase> cases = {
        {"", query({}, {}, {}, {}, "")},
        {" \t\n ", query({}, {}, {}, {}, "")},
        {"IS:Image size:>=1k", query({Kind::image}, {{Op::greaterOrEqual, 1024}}, {}, {}, "")},
        {"is:urls is:photos", query({Kind::link, Kind::image}, {}, {}, {}, "")},
        {"is:files is:CODE is:rtf is:html is:text", query({Kind::file, Kind::code, Kind::rtf, Kind::html, Kind::text}, {}, {}, {}, "")},
        {"is:gif", query({}, {}, {}, {}, "is:gif")},
        {"size:>1.5MB", query({}, {{Op::greater, 1572864}}, {}, {}, "")},
        {"size:<=10k", query({}, {{Op::lessOrEqual, 10240}}, {}, {}, "")},
        {"size:100", query({}, {{Op::equal, 100}}, {}, {}, "")},
        {"size:1.5k", query({}, {{Op::equal, 1536}}, {}, {}, "")},
        {"size:0.0005k", query({}, {{Op::equal, 1}}, {}, {}, "")},
        {"size:>1e3", query({}, {{Op::greater, 1000}}, {}, {}, "")},
        {"size:=2gb", query({}, {{Op::equal, 2147483648}}, {}, {}, "")},
        {"size:\"2 KB\"", query({}, {{Op::equal, 2048}}, {}, {}, "")},
        {"size:5b", query({}, {{Op::equal, 5}}, {}, {}, "")},
        {"size:-1", query({}, {}, {}, {}, "size:-1")},
        {"size:abc", query({}, {}, {}, {}, "size:abc")},
        {"size:nan", query({}, {}, {}, {}, "size:nan")},
        {"size:inf", query({}, {}, {}, {}, "size:inf")},
        {"size:9e18g", query({}, {}, {}, {}, "size:9e18g")},
        {"size:", query({}, {}, {}, {}, "size:")},
        {"size:kb", query({}, {}, {}, {}, "size:kb")},
        {"size:>1k size:<1m", query({}, {{Op::greater, 1024}, {Op::less, 1048576}}, {}, {}, "")},
        {"date:today", query({}, {}, {}, {{Op::equal, FacetedQuery::Today{}}}, "")},
        {"date:=yesterday", query({}, {}, {}, {{Op::equal, FacetedQuery::Yesterday{}}}, "")},
        {"date:>=7d", query({}, {}, {}, {{Op::greaterOrEqual, FacetedQuery::DaysAgo{7}}}, "")},
        {"date:0d", query({}, {}, {}, {{Op::equal, FacetedQuery::DaysAgo{0}}}, "")},
        {"date:36525d", query({}, {}, {}, {{Op::equal, FacetedQuery::DaysAgo{36525}}}, "")},
        {"date:36526d", query({}, {}, {}, {}, "date:36526d")},
        {"date:-1d", query({}, {}, {}, {}, "date:-1d")},
        {"date:d", query({}, {}, {}, {}, "date:d")},
        {"date:<2024-01-15", query({}, {}, {}, {{Op::less, FacetedQuery::Day{2024, 1, 15}}}, "")},
        {"date:2024-02-29", query({}, {}, {}, {{Op::equal, FacetedQuery::Day{2024, 2, 29}}}, "")},
        {"date:2023-02-29", query({}, {}, {}, {}, "date:2023-02-29")},
        {"date:2024-02-30", query({}, {}, {}, {}, "date:2024-02-30")},
        {"date:2024-1-05", query({}, {}, {}, {}, "date:2024-1-05")},
        {"date:2024-13-01", query({}, {}, {}, {}, "date:2024-13-01")},
        {"date:>", query({}, {}, {}, {}, "date:>")},
        {"from:\"Script Editor\"", query({}, {}, {"Script Editor"}, {}, "")},
        {"from: \"Script Editor\"", query({}, {}, {}, {}, "from: Script Editor")},
        {"from:", query({}, {}, {}, {}, "from:")},
        {"FROM:Safari from:web", query({}, {}, {"Safari", "web"}, {}, "")},
        {"say \"hello world", query({}, {}, {}, {}, "say hello world")},
        {"ab\"c d\"e", query({}, {}, {}, {}, "abc de")},
        {"don't stop", query({}, {}, {}, {}, "dont stop")},
        {"'a \"b' c", query({}, {}, {}, {}, "a \"b c")},
        {"  foo   bar  ", query({}, {}, {}, {}, "foo bar")},
        {"\"  spaced  \"", query({}, {}, {}, {}, "spaced")},
        {":colon key:value http://x.y", query({}, {}, {}, {}, ":colon key:value http://x.y")},
        {"invoice is:image from:Mail", query({Kind::image}, {}, {"Mail"}, {}, "invoice")},
    };
    // Fields are compared one at a time, and EXPECT carries on after a failure, so one run reports
    // each wrong field along with the line that caused it.
    for (const auto& c : cases) {
        const FacetedQuery parsed = FacetedQuery::parse(c.line);
        EXPECT_EQ(parsed.kinds, c.expected.kinds) << c.line;
        EXPECT_EQ(parsed.sizeFilters, c.expected.sizeFilters) << c.line;
        EXPECT_EQ(parsed.fromSubstrings, c.expected.fromSubstrings) << c.line;
        EXPECT_EQ(parsed.dateFilters, c.expected.dateFilters) << c.line;
        EXPECT_EQ(parsed.freeText, c.expected.freeText) << c.line;
    }
    EXPECT_TRUE(FacetedQuery::parse("  ").isEmpty());
    // A kind alone makes the query non-empty, although its free text is empty.
    EXPECT_FALSE(FacetedQuery::parse("is:image").isEmpty());
}

TEST(FacetedQueryTest, KindWordsAndRawValues) {
    EXPECT_EQ(FacetedQuery::parseKind("URLS"), Kind::link);
    EXPECT_EQ(FacetedQuery::parseKind("Photo"), Kind::image);
    EXPECT_EQ(FacetedQuery::parseKind("gif"), std::nullopt);
    // Unlike parseKind, the raw value lookup takes neither aliases nor other letter case: "link"
    // is found, "url" and "Link" are not.
    EXPECT_EQ(fromRawValue<Kind>("link"), Kind::link);
    EXPECT_EQ(fromRawValue<Kind>("url"), std::nullopt);
    EXPECT_EQ(fromRawValue<Kind>("Link"), std::nullopt);
    EXPECT_EQ(FacetedQuery::allKinds.front(), Kind::text);
    EXPECT_EQ(FacetedQuery::allKinds.back(), Kind::html);
}

class FacetedMatchTest : public ::testing::Test {
protected:
    // 2024-03-15T12:00:00Z, a Friday, in a zone with daylight saving.
    const Date now = Date::fromTimeIntervalSince1970(1710504000);
    std::shared_ptr<const Calendar> berlin = std::make_shared<Calendar>("Europe/Berlin");
    // Built from the two members above, so it has to be declared after them.
    FacetedQuery::MatchContext context{now, berlin};

    // Passes the item's whole content as the text to scan; matches takes it as a separate
    // argument, so a caller can hand over less.
    bool matches(const std::string& line, const VelmoraItem& item) const {
        return FacetedQuery::parse(line).matches(item, item.content, context);
    }
    VelmoraItem clipAt(double unixSeconds) const {
        VelmoraItem item = makeClip("c", "note");
        item.timestamp = Date::fromTimeIntervalSince1970(unixSeconds);
        return item;
    }
};

TEST_F(FacetedMatchTest, EmptyQueryMatchesEverything) {
    EXPECT_TRUE(matches("", makeClip("a", "")));
    EXPECT_TRUE(matches("   ", makeClip("b", "x", "", {ClipboardContentType::image})));
}

TEST_F(FacetedMatchTest, KindsBySetAndByContent) {
    struct Case {
        std::string line;
        VelmoraItem item;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"is:image", makeClip("1", "p", "", {ClipboardContentType::image}), true},
        {"is:urls is:photos", makeClip("2", "p", "", {ClipboardContentType::webLink}), true},
        {"is:urls is:photos", makeClip("3", "p", "", {ClipboardContentType::file}), false},
        {"is:link", makeClip("4", "p", "  https://example.com", {ClipboardContentType::text}), true},
        {"is:link", makeClip("5", "p", "\n\thttp://example.com", {ClipboardContentType::text}), true},
        {"is:link", makeClip("6", "p", "  HTTPS://example.com", {ClipboardContentType::text}), false},
        {"is:link", makeClip("7", "p", "ftp://example.com", {ClipboardContentType::text}), false},
        {"is:code", makeClip("8", "p", "import os\nfrom sys import argv\nprint(argv)\n", {ClipboardContentType::text}), true},
        {"is:code", makeClip("9", "p", "Dear John, see you tomorrow.", {ClipboardContentType::text}), false},
        {"is:code", makeClip("10", "p", std::string(5000, 'x') + "\nimport os\nint main() { return 0; }\n", {ClipboardContentType::text}), false},
        {"is:text", makeClip("11", "p", "", {ClipboardContentType::richText, ClipboardContentType::mixed}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(matches(c.line, c.item), c.expected) << c.line << " / " << c.item.id;
}

TEST_F(FacetedMatchTest, SizesAccumulate) {
    VelmoraItem item = makeClip("s", "p");
    // Size filters must all hold. 2048 lies between 1024 and 1048576, but size:<2k fails because
    // 2k is exactly 2048 and the comparison is strict.
    item.size = 2048;
    EXPECT_TRUE(matches("size:>1k size:<1m", item));
    EXPECT_FALSE(matches("size:>1k size:<2k", item));
    EXPECT_TRUE(matches("size:<=2k size:>=2k size:2kb", item));
}

TEST_F(FacetedMatchTest, SourcesNeedEveryFragmentCaseInsensitively) {
    VelmoraItem item = makeClip("s", "p");
    EXPECT_FALSE(matches("from:x", item)); // no metadata
    // An empty source name behaves like no source at all: a from: facet can't match it.
    setSource(item, "");
    EXPECT_FALSE(matches("from:x", item));
    setSource(item, "Script Editor");
    EXPECT_TRUE(matches("from:\"script ed\"", item));
    EXPECT_TRUE(matches("from:SCRIPT from:editor", item));
    // One fragment found isn't enough: script occurs in the name, safari doesn't. Kinds work the
    // other way, where one fitting kind will do.
    EXPECT_FALSE(matches("from:script from:safari", item));
}

TEST_F(FacetedMatchTest, DatesUseTheCallersCalendarDays) {
    // Start of 2024-03-15 in Berlin is 2024-03-14T23:00:00Z (1710457200).
    const double todayStart = 1710457200;
    struct Case {
        std::string line;
        double at;
        bool expected;
    };
    // A date names a whole local day, from its start up to but excluding the next day's start. So
    // date:>today rejects the current moment and first accepts todayStart + 86400, while
    // date:<=today still accepts the second before that. 7d is the single day seven days back, 8
    // March, and date:>=7d begins at its midnight. On 31 March the end must come from the
    // calendar: adding a fixed 86400 seconds would take in the first hour of 1 April.
    const std::vector<Case> cases = {
        {"date:today", todayStart, true},
        {"date:today", todayStart - 1, false},
        {"date:0d", todayStart + 3600, true},
        {"date:yesterday", todayStart - 1, true},
        {"date:yesterday", todayStart - 86400, true},
        {"date:yesterday", todayStart - 86401, false},
        {"date:>today", now.timeIntervalSince1970(), false},
        {"date:>today", todayStart + 86400, true},
        {"date:<=today", todayStart + 86399, true},
        {"date:<today", todayStart - 1, true},
        {"date:>=7d", todayStart - 7 * 86400, true},
        {"date:>=7d", todayStart - 7 * 86400 - 1, false},
        {"date:7d", todayStart - 7 * 86400 + 10, true},
        {"date:7d", todayStart - 6 * 86400 + 10, false},
        {"date:2024-03-15", todayStart + 10, true},
        {"date:<2024-03-15", todayStart - 10, true},
        // The night the clocks went forward (2024-03-31 in Berlin) the day is 23 hours long.
        {"date:2024-03-31", 1711839600 + 23 * 3600 - 1, true},
        {"date:2024-03-31", 1711839600 + 23 * 3600, false},
    };
    for (const auto& c : cases) EXPECT_EQ(matches(c.line, clipAt(c.at)), c.expected) << c.line << " at " << c.at;
}

TEST_F(FacetedMatchTest, FreeTextIsOneStringInOneField) {
    VelmoraItem item = makeClip("f", "preview bar", "the content");
    item.title = "Foo title";
    // The "note" row expects no match, so this field stays outside the free text search, unlike
    // title, preview, content, labels and source.
    item.note = "secret note";
    item.imageLabels = {"cat", "dog"};
    setSource(item, "Mail");
    struct Case {
        std::string line;
        bool expected;
    };
    // Free text is looked up as one phrase, ignoring case, within a single field. "foo bar" fails
    // because Foo is in the title and bar in the preview, whereas "view bar" lies entirely inside
    // the preview.
    const std::vector<Case> cases = {
        {"foo", true},       {"FOO TITLE", true}, {"foo bar", false}, {"dog", true},   {"mail", true},
        {"view bar", true},  {"THE content", true}, {"note", false},  {"absent", false},
        {"is:gif", false}, // an unread facet must occur as text
    };
    for (const auto& c : cases) EXPECT_EQ(matches(c.line, item), c.expected) << c.line;
}

TEST_F(FacetedMatchTest, FreeTextOnlyScansTheContentPassedIn) {
    VelmoraItem item = makeClip("f", "preview", "head " + std::string(10, 'x') + " tail");
    const FacetedQuery q = FacetedQuery::parse("tail");
    EXPECT_TRUE(q.matches(item, item.content, context));
    // The first 8 characters are "head xxx", without the word. A match here would mean that
    // item.content was read instead of the text passed in.
    EXPECT_FALSE(q.matches(item, std::string_view(item.content).substr(0, 8), context));
}

TEST(FacetedDateAnchorTest, DayAnchorsThatTheCalendarCannotMakeHaveNoStart) {
    const Calendar utc("UTC");
    // Built directly because parse refuses this date. 2023 has no 29 February, so the filter has
    // no start to compare with and returns nullopt instead of sliding to 1 March.
    const DateFilter filter{Op::equal, FacetedQuery::Day{2023, 2, 29}};
    EXPECT_EQ(filter.startOfAnchorDay(Date(), utc), std::nullopt);
    const DateFilter real{Op::equal, FacetedQuery::Day{2024, 2, 29}};
    EXPECT_EQ(real.startOfAnchorDay(Date(), utc), Date::fromTimeIntervalSince1970(1709164800));
    // The end is the first instant of the next day, here 1709164800 + 86400, and isn't part of the
    // anchor day.
    EXPECT_EQ(real.endOfAnchorDay(Date(), utc), Date::fromTimeIntervalSince1970(1709251200));
}

} // namespace
} // namespace velmora::testing
