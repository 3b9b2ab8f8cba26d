/*
 * Runs DataDetector over short texts and compares the matches found for each kind: links,
 * telephone numbers, dates and postal addresses. A match carries its range in UTF-8 bytes and in
 * UTF-16 units, and a link also carries its URL. Most tests are tables of a text and the exact
 * pieces expected from it, so a match that is too long fails just as a missing one does.
 */
#include "platform/foundation/DataDetector.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// Cuts each match out of the text by its byte range, in the order the detector returns them. The
// pieces are copied, so they do not depend on the text's lifetime.
std::vector<std::string> foundTexts(DataDetector::Kind kind, std::string_view text) {
    std::vector<std::string> texts;
    for (const DataDetector::Match& match : DataDetector::matches(kind, text)) {
        texts.emplace_back(text.substr(match.range.utf8Offset, match.range.utf8Length));
    }
    return texts;
}

TEST(DataDetectorTest, LinksCarryTheirURLAndEmailAddressesAreMailtoLinks) {
    const std::string text = "See https://example.com/a and write to ann@example.org.";
    const std::vector<DataDetector::Match> links = DataDetector::matches(DataDetector::Kind::link, text);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].url, "https://example.com/a");
    // The full stop that ends the sentence is not part of the address, and the scheme is added by
    // the detector.
    EXPECT_EQ(links[1].url, "mailto:ann@example.org");
    EXPECT_EQ(urlScheme(*links[1].url), "mailto");
    EXPECT_EQ(urlScheme("HTTPS://x"), "https");
    EXPECT_EQ(urlScheme("no scheme here"), "");
}

TEST(DataDetectorTest, TelephoneNumbersAreFoundWithTheirRange) {
    struct Case {
        std::string text;
        std::vector<std::string> numbers;
    };
    // A number may hold spaces, hyphens and a country prefix. Three digits are too few, and a date
    // written with hyphens must not pass as a number.
    const std::vector<Case> cases = {
        {"call 555-123-4567 today", {"555-123-4567"}},
        {"Office: +1 415 555 0100, mobile +44 20 7946 0958", {"+1 415 555 0100", "+44 20 7946 0958"}},
        {"call 123", {}},
        {"build 2026-12-17", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foundTexts(DataDetector::Kind::phoneNumber, c.text), c.numbers) << c.text;
    }
    // Ranges count UTF-16 units as well as bytes.
    const std::string text = "é 555-123-4567";
    const std::optional<DataDetector::Match> match = DataDetector::firstMatch(DataDetector::Kind::phoneNumber, text);
    ASSERT_TRUE(match.has_value());
    // "é" takes two bytes in UTF-8 but one unit in UTF-16. With the space after it, the number
    // starts at byte 3 and at unit 2.
    EXPECT_EQ(match->range.utf8Offset, 3u);
    EXPECT_EQ(match->range.utf16Location, 2u);
    EXPECT_EQ(match->range.utf16Length, 12u);
}

TEST(DataDetectorTest, DatesInTheirCommonWrittenForms) {
    struct Case {
        std::string text;
        std::vector<std::string> dates;
    };
    // Slashed dates are read with either the day or the month first, so 17/12/2026 and 12/17/2026
    // both match, while 13/13/2026 fits neither order. A weekday, an ordinal ending and a time
    // belong to the match. A month name inside a longer word, as in Mayday, does not count.
    const std::vector<Case> cases = {
        {"due 2026-12-17.", {"2026-12-17"}},
        {"Shipped Dec 17, 2026 and 17/12/2026", {"Dec 17, 2026", "17/12/2026"}},
        {"US style 12/17/2026", {"12/17/2026"}},
        {"Meet Thursday, December 17th 2026 at 4pm please", {"Thursday, December 17th 2026 at 4pm"}},
        {"on 3 March", {"3 March"}},
        {"stamp 2026-12-17T10:30:00", {"2026-12-17T10:30:00"}},
        {"13/13/2026 is no date, nor is 2026-13-40", {}},
        {"version 1.2.3 on 192.168.1.10", {}},
        {"Mayday", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foundTexts(DataDetector::Kind::date, c.text), c.dates) << c.text;
    }
}

// Found by fuzzing: a day at the end of one line and a month name lines later
// were read as one date, line breaks and all.
TEST(DataDetectorTest, NoMatchSpansALineBreak) {
    struct Case {
        DataDetector::Kind kind;
        std::string text;
        std::vector<std::string> found;
    };
    using K = DataDetector::Kind;
    // A line break cuts a date short instead of discarding it when the part on one line is a date
    // by itself: "Dec 17,\n2026" gives "Dec 17", without the comma. When neither part is enough,
    // as in "Dec\n17, 2026", nothing is found. A tab still counts as a space between the parts.
    const std::vector<Case> cases = {
        {K::date, "2\n\n\nMay", {}},
        {K::date, "2\nMay", {}},
        {K::date, "2\r\nMay", {}},
        {K::date, "on 2\tMay", {"2\tMay"}},
        {K::date, "Dec\n17, 2026", {}},
        {K::date, "Dec 17,\n2026", {"Dec 17"}},
        {K::date, "Thursday,\nDecember 17th", {"December 17th"}},
        {K::date, "17 of\nDecember", {}},
        {K::date, "2026-12-17\n10:30", {"2026-12-17"}},
        {K::date, "Dec 17\nat 4pm", {"Dec 17"}},
        {K::date, "2 May\n\n3 June", {"2 May", "3 June"}},
        {K::phoneNumber, "555\n123\n4567", {}},
        {K::phoneNumber, "555-123\n4567", {}},
        {K::phoneNumber, "call 555-123-4567\n\n\nor 555-765-4321", {"555-123-4567", "555-765-4321"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> found = foundTexts(c.kind, c.text);
        EXPECT_EQ(found, c.found) << c.text;
        // Checks the rule itself on every match, apart from the expected texts in the table.
        for (const std::string& text : found) EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << c.text;
    }
}

TEST(DataDetectorTest, PostalAddressesAreNotDetectedHere) {
    // The kind can be asked for, but even a complete address gives an empty result and no error.
    EXPECT_TRUE(DataDetector::matches(DataDetector::Kind::address, "1 Infinite Loop, Cupertino, CA 95014").empty());
}

} // namespace
} // namespace velmora::testing
