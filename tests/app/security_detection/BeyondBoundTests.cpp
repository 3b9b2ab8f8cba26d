/*
 * Checks the search for secrets in the part of a text that lies past the ordinary scan's bound.
 * That part is covered by overlapping windows, each noting whether its start or end cuts through a
 * token. A finding that touches a cut edge is dropped, since it may be a fragment, and the overlap
 * lets a neighbouring window see it whole. Offsets are UTF-16 units, while the input strings are
 * UTF-8.
 */
#include "SecretFixtures.hpp"

#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::synthetic;
using Window = SecretScanner::Window;

// Takes the bound from what the ordinary scan would keep of this text, so the windows start from
// the real limit. Returning true asks for the next window.
std::vector<Window> windowsOf(const std::string& text) {
    const std::u16string units = Text::toUtf16(text);
    const auto bound = static_cast<std::int64_t>(Text::utf16Length(SecretScanner::boundedInput(text)));
    std::vector<Window> windows;
    SecretScanner::forEachWindowBeyondBound(units, bound, [&](const Window& w) {
        windows.push_back(w);
        return true;
    });
    return windows;
}

// Uses three consecutive seeds, so callers keep theirs at least three apart to get distinct
// segments. With the default segment length the token has 278 characters: 93, 94 and 91 for the
// parts with their dots.
std::string jwt(std::uint32_t seed, std::size_t segment = 90) {
    return "eyJ" + synthetic(segment, seed) + ".eyJ" + synthetic(segment, seed + 1) + "." +
           synthetic(segment, seed + 2);
}

// Words separated by spaces: a separator every five units.
std::string prose(std::size_t length) {
    std::string out;
    while (out.size() < length) out += "word ";
    // Cuts to the exact length. A multiple of five, such as 99,900, therefore ends in a space, and
    // what is appended starts a new word.
    out.resize(length);
    return out;
}

TEST(BeyondBoundTest, TextWithinTheBoundIsNotWindowed) {
    bool observed = false;
    SecretScanner::ObserverScope scope([&](bool) { observed = true; }, true);
    // At 99,278 units the text stays below the bound of 100,000. Its token is left to the ordinary
    // scan, so the answer here is false although a secret is present.
    const std::string text = std::string(99'000, ' ') + jwt(1);
    EXPECT_FALSE(SecretScanner::containsSecretBeyondBound(text));
    EXPECT_FALSE(observed);
}

TEST(BeyondBoundTest, WindowsWithoutSeparatorsAdvanceByLengthLessOverlap) {
    const std::string text(300'000, 'a');
    // Each start lies 100,000 - 16,384 = 83,616 units after the previous one. The last window
    // stops at the end of the text, which is not a cut.
    EXPECT_THAT(windowsOf(text), ::testing::ElementsAre(Window{83'616, 183'616, true, true},
                                                        Window{167'232, 267'232, true, true},
                                                        Window{250'848, 300'000, true, false}));
}

TEST(BeyondBoundTest, WindowEdgesSnapToSeparators) {
    const std::string text = prose(250'000);
    const auto windows = windowsOf(text);
    ASSERT_EQ(windows.size(), 2U);
    // The first window starts just after the first space at or past 100,000 - 16,384.
    EXPECT_EQ(windows[0].start, 83'620);
    EXPECT_FALSE(windows[0].startCutsAToken);
    // It ends just after the last space before its tentative end.
    EXPECT_EQ(windows[0].end, 183'620);
    EXPECT_FALSE(windows[0].endCutsAToken);
    // Starts from 183,620 - 16,384 = 167,236. The next space is at 167,239, so the window begins
    // at 167,240, and it ends with the text.
    EXPECT_EQ(windows[1], (Window{167'240, 250'000, false, false}));
}

TEST(BeyondBoundTest, WindowEdgesNeverSplitASurrogatePair) {
    std::string text(100'000, 'a');
    text += "b"; // the pairs after this start at odd offsets
    // High surrogates now sit at odd offsets, so an even edge such as 183,616 would fall inside a
    // pair unless it is moved.
    for (int i = 0; i < 120'000; ++i) text += "😀";
    const std::u16string units = Text::toUtf16(text);
    const auto windows = windowsOf(text);
    ASSERT_GE(windows.size(), 2U);
    std::int64_t previousStart = -1;
    for (const Window& w : windows) {
        for (std::int64_t edge : {w.start, w.end}) {
            // An edge at the very end of the text has no unit to look at.
            if (edge < static_cast<std::int64_t>(units.size())) {
                const char16_t unit = units[static_cast<std::size_t>(edge)];
                EXPECT_FALSE(unit >= 0xDC00 && unit <= 0xDFFF) << edge;
            }
        }
        EXPECT_LT(w.start, w.end);
        EXPECT_LE(w.end - w.start, SecretScanner::windowLength);
        if (previousStart >= 0) {
            // Moving an edge off a surrogate pair may cost one unit, hence the allowance of 1.
            EXPECT_GE(w.start - previousStart, SecretScanner::minimumAdvance - 1);
        }
        previousStart = w.start;
    }
    EXPECT_EQ(windows.back().end, static_cast<std::int64_t>(units.size()));
    EXPECT_FALSE(windows.back().endCutsAToken);
}

// The text is one letter with 3,000 combining marks, a single cluster. The search backwards gives
// up after 1,024 units and returns the offset unchanged, which bounds its cost on such input.
TEST(BeyondBoundTest, CharacterBoundaryStopsAtPathologicalClusters) {
    std::string text = "a";
    for (int i = 0; i < 3000; ++i) text += "\u0301";
    const std::u16string units = Text::toUtf16(text);
    EXPECT_EQ(SecretScanner::characterBoundary(units, 500), 0);
    EXPECT_EQ(SecretScanner::characterBoundary(units, 1024), 0);
    EXPECT_EQ(SecretScanner::characterBoundary(units, 2000), 2000); // more than 1,024 back
    EXPECT_EQ(SecretScanner::characterBoundary(units, 0), 0);
    EXPECT_EQ(SecretScanner::characterBoundary(units, 3001), 3001);

    const std::u16string emoji = Text::toUtf16("x😀y");
    EXPECT_EQ(SecretScanner::characterBoundary(emoji, 2), 1); // between the surrogates
    EXPECT_EQ(SecretScanner::characterBoundary(emoji, 3), 3);
}

TEST(BeyondBoundTest, SecretAcrossTheBoundIsFoundByTheFirstWindow) {
    const std::string secret = jwt(10);
    // The token begins at 99,900 and crosses 100,000, so the ordinary scan sees just its
    // beginning. The first window starts more than 16,000 units earlier and holds all of it.
    const std::string text = prose(99'900) + secret + " " + prose(60'000);
    const auto windows = windowsOf(text);
    ASSERT_FALSE(windows.empty());
    EXPECT_GE(windows[0].start, 100'000 - 16'384);
    EXPECT_LE(windows[0].start, 100'000 - 15'360);
    EXPECT_TRUE(SecretScanner::containsSecretBeyondBound(text));
    EXPECT_FALSE(SecretScanner::containsSecretBeyondBound(prose(99'900) + prose(60'000)));
}

// The flags matter only for the side the secret touches: one at the end is dropped when the end is
// a cut, and still counts when the start is.
TEST(BeyondBoundTest, FindingsAtACutEdgeAreIgnored) {
    const std::string secret = jwt(20, 40);
    const std::string atEnd = "----" + secret;
    const std::string atStart = secret + "----";
    EXPECT_TRUE(SecretScanner::windowHoldsSecret(atEnd, false, false));
    EXPECT_FALSE(SecretScanner::windowHoldsSecret(atEnd, false, true));
    EXPECT_TRUE(SecretScanner::windowHoldsSecret(atEnd, true, false));
    EXPECT_FALSE(SecretScanner::windowHoldsSecret(atStart, true, false));
    EXPECT_TRUE(SecretScanner::windowHoldsSecret(atStart, false, true));
    EXPECT_FALSE(SecretScanner::windowHoldsSecret("------", false, false));
}

TEST(BeyondBoundTest, SecretCutByAWindowEndIsSeenWholeInTheNextWindow) {
    // No separators: every edge is a cut. The first window ends at 183,616; the
    // secret straddles that point and lies wholly inside the second window.
    std::string text(183'500, '-');
    text += jwt(30, 60);
    text += std::string(100'000, '-');
    const auto windows = windowsOf(text);
    ASSERT_GE(windows.size(), 2U);
    ASSERT_EQ(windows[0].end, 183'616);
    EXPECT_TRUE(SecretScanner::containsSecretBeyondBound(text));
}

TEST(BeyondBoundTest, SecretAtTheVeryEndIsReported) {
    // The secret touches the end of the last window, but that edge is the end of the text and not
    // a cut, so the finding counts.
    const std::string text = std::string(250'000, '-') + jwt(40);
    EXPECT_TRUE(SecretScanner::containsSecretBeyondBound(text));
    EXPECT_FALSE(SecretScanner::containsSecretBeyondBound(std::string(250'000, '-')));
}

// Registered texts are reported by the ordinary scan alone. Past the bound the rules decide by
// themselves, and plain words match none of them.
TEST(BeyondBoundTest, RegistryIsNotConsultedPastTheBound) {
    const std::string text = prose(150'000) + " registered";
    HeuristicSecretRegistry::shared().registerText(text);
    EXPECT_FALSE(SecretScanner::containsSecretBeyondBound(text));
    EXPECT_EQ(SecretScanner::scan(text).size(), 1U); // the ordinary scan reports the registry
}

} // namespace
} // namespace velmora
