/*
 * Compares SearchText with the general Text functions on random strings, and pins the matching
 * rules of its case-insensitive search with fixed examples.
 */
#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

#include <random>

namespace velmora::testing {
namespace {

// The ASCII fast paths must agree with the general Unicode path everywhere.
TEST(SearchTextTest, FastPathsAgreeWithTheUnicodePath) {
    // Chosen for what happens where pieces meet: "\r" followed by "\n" becomes one character, and
    // a lone U+0301 joins the letter before it. "İ" can change its byte length when lowercased.
    const std::vector<std::string> fragments = {"a", "B", " ", "\r", "\n", "\r\n", "e\u0301", "\u0301", "ß", "😀", "İ", "x"};
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        for (std::size_t i = length(random); i > 0; --i) text += fragments[pick(random)];
        EXPECT_EQ(SearchText::characterCount(text), Text::characterCount(text)) << text;
        EXPECT_EQ(SearchText::lowercased(text), Text::lowercased(text)) << text;
        const auto fast = SearchText::characters(text);
        const auto general = Text::characters(text);
        EXPECT_EQ(std::vector<std::string>(fast.begin(), fast.end()), std::vector<std::string>(general.begin(), general.end()));
        // A text has at most 12 characters, so 100 asks for more than there is and must return all
        // of it.
        for (std::size_t count : {0u, 1u, 3u, 7u, 100u}) {
            EXPECT_EQ(SearchText::prefix(text, count), Text::prefix(text, count)) << text << " / " << count;
        }
    }
}

TEST(SearchTextTest, LocalizedContainmentIgnoresCase) {
    EXPECT_TRUE(SearchText::localizedCaseInsensitiveContains("Hello World", "WORLD"));
    // ß folds to "ss", so a match cannot rely on both texts having the same length.
    EXPECT_TRUE(SearchText::localizedCaseInsensitiveContains("STRASSE", "straße"));
    EXPECT_TRUE(SearchText::localizedCaseInsensitiveContains("Ünïcode", "üNÏ"));
    // An empty needle is not contained, unlike with std::string::find, which would report position
    // 0.
    EXPECT_FALSE(SearchText::localizedCaseInsensitiveContains("Hello", ""));
    EXPECT_FALSE(SearchText::localizedCaseInsensitiveContains("Hello", "help"));
    EXPECT_TRUE(SearchText::localizedCaseInsensitiveContains("kilo", "\u212Ailo")); // Kelvin sign folds to k
    // Only case is ignored; accents still count.
    EXPECT_FALSE(SearchText::localizedCaseInsensitiveContains("cafe", "caf\u00E9"));
    EXPECT_TRUE(SearchText::localizedCaseInsensitiveContains("CAF\u00C9", "caf\u00E9"));
}

} // namespace
} // namespace velmora::testing
