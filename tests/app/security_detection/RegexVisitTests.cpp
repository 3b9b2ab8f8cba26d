// The two ways the scanner walks matches: all matches with what was found before
// a time-out kept, and matches tried only at given starts.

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

} // namespace
} // namespace velmora
