/*
 * Checks how facet titles are shortened to a given width, at the end or in the middle, with fake
 * fonts of fixed character width so that the results can be counted by hand. A list of titles is
 * first shortened at the end; titles that would then read the same get the middle form instead.
 * The width cap comes from a set of reference titles, none of which may be shortened at that cap.
 */
#include "app/popup/PopupFacetTitle.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// A font where every character (grapheme cluster) is `advance` points wide.
PopupFacetTitle::Measure fixedAdvance(double advance) {
    // The advance is captured by value because the returned function outlives this call.
    return [advance](std::string_view text) { return advance * static_cast<double>(Text::characterCount(text)); };
}

struct ShorteningCase {
    const char* why;
    std::string title;
    double maxWidth;
    std::string expected;
};

TEST(FacetTitleTests, EndShorteningKeepsTheLongestBeginningThatFits) {
    const std::vector<ShorteningCase> cases = {
        {"fits as it is", "Code", 100, "Code"},
        {"fits exactly", "0123456789", 100, "0123456789"},
        {"cut at the end", "Quarterly planning notes", 100, "Quarterly\u2026"},
        {"a space before the cut is dropped", "Hello world again", 70, "Hello\u2026"},
        {"one character that does not fit", "W", 5, "\u2026"},
        {"nothing fits, not even the ellipsis", "Receipts", 4, "\u2026"},
        {"empty title", "", 0, ""},
        {"clusters stay whole", "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD", 30,
         "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\u2026"},
        {"combining marks stay on their letter", "cafe\u0301 au lait", 50, "cafe\u0301\u2026"},
        {"a line break counts as white space", "Line\r\nbreak and more", 60, "Line\u2026"},
    };
    // At 10 points per character, a width of 100 holds ten characters, the ellipsis included.
    // "Quarterly planning notes" therefore keeps nine characters. At 70, "Hello world again" keeps
    // six, "Hello " with its space, and the space is dropped. A CR LF pair counts as one
    // character, so "Line" plus the break fills the five places at width 60.
    const auto measure = fixedAdvance(10);
    for (const auto& c : cases) {
        EXPECT_EQ(PopupFacetTitle::display(c.title, c.maxWidth, measure), c.expected) << c.why;
    }
}

TEST(FacetTitleTests, MiddleShorteningKeepsBothEnds) {
    const auto measure = fixedAdvance(10);
    // Nine characters and the ellipsis: five from the front, four from the end.
    EXPECT_EQ(PopupFacetTitle::displayMiddle("Project Alpha Launch Plan", 100, measure), "Proje\u2026Plan");
    // White space next to the ellipsis goes on both sides.
    EXPECT_EQ(PopupFacetTitle::displayMiddle("Ab  cdefghij  kl", 60, measure), "Ab\u2026kl");
    EXPECT_EQ(PopupFacetTitle::displayMiddle("Short", 100, measure), "Short");
    // The ellipsis is returned even though its own 10 points exceed the width of 5, so a title
    // that is not empty never turns into an empty text.
    EXPECT_EQ(PopupFacetTitle::displayMiddle("Q", 5, measure), "\u2026");
}

TEST(FacetTitleTests, WidthsAreRoundedUpToAWholePoint) {
    const auto measure = fixedAdvance(9.2);
    // "abc" measures 27.6 and counts as 28.
    EXPECT_EQ(PopupFacetTitle::display("abc", 28, measure), "abc");
    // The raw 27.6 would fit into 27.9; the title is shortened because the rounded 28 is what gets
    // compared.
    EXPECT_NE(PopupFacetTitle::display("abc", 27.9, measure), "abc");
    // The widest reference title, "Emails & Messages", is 17 characters: 156.4 rounds up to 157.
    EXPECT_EQ(PopupFacetTitle::maxWidth(measure), 157);
}

TEST(FacetTitleTests, NoReferenceTitleIsEverShortenedAtTheCap) {
    const auto measure = fixedAdvance(7.3);
    // With 7.3 points per character the widest title measures 124.1, which gives a cap of 125.
    // Eighteen characters measure 131.4 and exceed it.
    const double cap = PopupFacetTitle::maxWidth(measure);
    ASSERT_EQ(PopupFacetTitle::referenceTitles().size(), 7u);
    for (const std::string& title : PopupFacetTitle::referenceTitles()) {
        EXPECT_EQ(PopupFacetTitle::display(title, cap, measure), title);
    }
    const auto shown = PopupFacetTitle::displayTitles(PopupFacetTitle::referenceTitles(), cap, measure);
    for (const std::string& title : PopupFacetTitle::referenceTitles()) EXPECT_EQ(shown.at(title), title);
    // One more character than the widest no longer fits.
    EXPECT_NE(PopupFacetTitle::display("Emails & Messages!", cap, measure), "Emails & Messages!");
}

TEST(FacetTitleTests, TitlesThatWouldLookAlikeAreShortenedInTheMiddle) {
    const auto measure = fixedAdvance(10);
    const std::vector<std::string> titles = {"Project Alpha Launch Plan", "Project Alpha Launch Notes", "Groceries",
                                             "Receipts from the hardware store", "Groceries"};
    // Both project titles end-shorten to "Project A…", so both switch to five leading and four
    // trailing characters. The receipts title has no double and keeps its end-shortened form. The
    // repeated "Groceries" gives one map entry and does not count as a collision with itself.
    const auto shown = PopupFacetTitle::displayTitles(titles, 100, measure);
    const std::map<std::string, std::string> expected = {
        {"Project Alpha Launch Plan", "Proje\u2026Plan"},
        {"Project Alpha Launch Notes", "Proje\u2026otes"},
        {"Groceries", "Groceries"},
        {"Receipts from the hardware store", "Receipts\u2026"},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(PopupFacetTitle::displayTitles({}, 100, measure).empty());
    // A title without an entry comes back unchanged.
    EXPECT_EQ(PopupFacetTitle::lookup(shown, "Not listed"), "Not listed");
}

TEST(FacetTitleTests, AWholeTitleKeepsItsValueWhenAnotherShortensToIt) {
    const auto measure = fixedAdvance(10);
    // The first title is shown whole and reads like the second one's end-shortened form.
    const auto shown = PopupFacetTitle::displayTitles({"Project A\u2026", "Project Alpha Launch Plan"}, 100, measure);
    // This title has exactly ten characters and fits, so only its longer rival moves to the middle
    // form.
    EXPECT_EQ(shown.at("Project A\u2026"), "Project A\u2026");
    EXPECT_EQ(shown.at("Project Alpha Launch Plan"), "Proje\u2026Plan");
}

TEST(FacetTitleTests, MiddleFormsThatStillCollideAreLeftAsTheyAre) {
    const auto measure = fixedAdvance(10);
    // Same beginning and same ending: no second pass separates them.
    const auto shown = PopupFacetTitle::displayTitles({"Alpha one two Plan", "Alpha six ten Plan"}, 60, measure);
    // Width 60 leaves five characters besides the ellipsis: three from the front and two from the
    // end, which are equal in both titles.
    EXPECT_EQ(shown.at("Alpha one two Plan"), "Alp\u2026an");
    EXPECT_EQ(shown.at("Alpha six ten Plan"), "Alp\u2026an");
}

} // namespace
} // namespace velmora::testing
