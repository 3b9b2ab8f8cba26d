// The ways the scanner walks matches: all matches with what was found before a
// time-out kept, matches tried only at given starts, and matches searched only
// inside given regions, over a text prepared once.

#include "platform/foundation/Regex.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(RegexVisitTest, MatchesBeforeATimeOutStand) {
    const Regex regex("x|(a|aa)+$");
    std::vector<std::size_t> seen;
    EXPECT_THROW(regex.visitMatches("x" + std::string(60, 'a') + "b",
                                    [&](const Regex::Match& m) {
                                        seen.push_back(m.range().utf16Location);
                                        return true;
                                    }),
                 RegexTimeout);
    EXPECT_THAT(seen, ::testing::ElementsAre(0U));

    seen.clear();
    regex.visitMatches("x x x", [&](const Regex::Match& m) {
        seen.push_back(m.range().utf16Location);
        return seen.size() < 2;
    });
    EXPECT_THAT(seen, ::testing::ElementsAre(0U, 2U));
}

TEST(RegexVisitTest, MatchesAtStartsSeeTheWholeText) {
    std::vector<std::size_t> seen;
    const auto collect = [&](const Regex::Match& m) {
        seen.push_back(m.range().utf16Location);
        return true;
    };
    // Look-behind sees before the start; "^" is the text's start, "$" its end.
    Regex("(?<=a)b").visitMatchesAt("ab ab", {1, 4}, collect);
    EXPECT_THAT(seen, ::testing::ElementsAre(1U, 4U));
    seen.clear();
    Regex("^b").visitMatchesAt("ab", {1}, collect);
    EXPECT_THAT(seen, ::testing::IsEmpty());
    Regex("b$").visitMatchesAt("abb", {1, 2}, collect);
    EXPECT_THAT(seen, ::testing::ElementsAre(2U));
    seen.clear();
    // Only at the start itself, and not inside the previous match.
    Regex("b+").visitMatchesAt("abbbcb", {0, 1, 2, 5}, collect);
    EXPECT_THAT(seen, ::testing::ElementsAre(1U, 5U));
}

TEST(RegexVisitTest, MatchesInRegionsSeeTheWholeText) {
    struct Seen {
        std::size_t start;
        std::size_t length;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    const auto collect = [&](const Regex::Match& m) {
        seen.push_back({m.range().utf16Location, m.range().utf16Length});
        return true;
    };
    // Word boundaries and look-around see past the region; "^", "$", \A and \z only
    // at the text's own ends; a match never runs past the region's end.
    Regex::Subject text("x12 34 56y 78");
    Regex(R"(\b\d+\b)").visitMatchesIn(text, {{1, 3}, {4, 6}, {7, 9}}, collect);
    EXPECT_THAT(seen, ::testing::ElementsAre(Seen{4, 2}));
    seen.clear();
    Regex(R"((?<=x)\d+|\d+(?=y))").visitMatchesIn(text, {{1, 3}, {7, 9}}, collect);
    EXPECT_THAT(seen, ::testing::ElementsAre(Seen{1, 2}, Seen{7, 2}));
    seen.clear();
    Regex(R"(^\d+|\A\d|\d+$|\d\z)").visitMatchesIn(text, {{1, 3}, {11, 13}}, collect);
    EXPECT_THAT(seen, ::testing::ElementsAre(Seen{11, 2}));
    seen.clear();
    Regex(R"(\d+)").visitMatchesIn(text, {{4, 5}}, collect);
    EXPECT_THAT(seen, ::testing::ElementsAre(Seen{4, 1}));
    seen.clear();
    // Every match in a region, in order, until visit() says stop; ranges are the whole text's.
    Regex::Subject wide("\U0001F600 1 2 3 \u00E94");
    Regex(R"(\d)").visitMatchesIn(wide, {{0, 8}, {8, 11}}, [&](const Regex::Match& m) {
        seen.push_back({m.range().utf16Location, m.range().utf8Offset});
        return seen.size() < 3;
    });
    EXPECT_THAT(seen, ::testing::ElementsAre(Seen{3, 5}, Seen{5, 7}, Seen{7, 9}));
}

} // namespace
} // namespace velmora
