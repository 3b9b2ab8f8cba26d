/*
 * Pins down how Regex searches, matches whole texts and replaces, and how it fails. A Regex is
 * built from a pattern and options and then queried, often as a const object and in one test by
 * several threads at once. Matches carry positions in both UTF-8 bytes and UTF-16 units. Bad
 * patterns, bad templates and an exhausted stack raise RegexError, and an exceeded time limit
 * raises RegexTimeout, so neither can pass for "no match".
 */
#include "platform/foundation/Regex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora {
namespace {

TextRange range(std::size_t u8, std::size_t u8len, std::size_t u16, std::size_t u16len) {
    return TextRange{u8, u8len, u16, u16len};
}

TEST(Regex, RangesInBytesAndUtf16UnitsWithGroups) {
    // "😀 " is 5 bytes and 3 UTF-16 units; "é" is 2 bytes and 1 unit.
    const std::string text = "\xF0\x9F\x98\x80 id=caf\xC3\xA9 id=x";
    const Regex regex("id=(\\w+)(-(\\d))?");
    const auto matches = regex.allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    // "id=café" starts after the 5 bytes and 3 units of "😀 " and is 8 bytes but 7 units long.
    // Group 1 starts 3 further on in both counts, at 8 and 6, with 5 bytes and 4 units.
    EXPECT_EQ(matches[0].range(), range(5, 8, 3, 7));
    EXPECT_EQ(*matches[0].ranges[1], range(8, 5, 6, 4));
    EXPECT_FALSE(matches[0].ranges[2].has_value()) << "an optional group that did not take part";
    EXPECT_EQ(text.substr(matches[1].range().utf8Offset, matches[1].range().utf8Length), "id=x");
    // Groups are counted by the pattern, nested ones included, whether or not they took part; the
    // whole match at index 0 is not counted.
    EXPECT_EQ(regex.captureGroupCount(), 3u);
    EXPECT_EQ(regex.firstMatch(text)->range(), matches[0].range());
    EXPECT_FALSE(regex.firstMatch("nothing").has_value());
}

TEST(Regex, Options) {
    struct Case {
        const char* pattern;
        Regex::Options options;
        const char* text;
        std::size_t matchCount;
    };
    Regex::Options caseless;
    caseless.caseInsensitive = true;
    Regex::Options lines;
    lines.anchorsMatchLines = true;
    Regex::Options dotAll;
    dotAll.dotMatchesLineSeparators = true;
    Regex::Options comments;
    comments.allowCommentsAndWhitespace = true;
    // With comments allowed, "a b # letters" shrinks to "ab", which occurs once in "ab a b". The
    // empty pattern matches at positions 0 to 3 of "abc", the end included.
    const Case cases[] = {
        {"select", {}, "SELECT Select select", 1},
        {"select", caseless, "SELECT Select select", 3},
        {"^\\w+$", {}, "one\ntwo", 0},
        {"^\\w+$", lines, "one\ntwo", 2},
        {"a.b", {}, "a\nb", 0},
        {"a.b", dotAll, "a\nb", 1},
        {"a b # letters", comments, "ab a b", 1},
        {"", {}, "abc", 4}, // an empty pattern matches between every character
    };
    for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern, c.options).allMatches(c.text).size(), c.matchCount) << c.pattern;
}

TEST(Regex, WholeMatchAndReplacement) {
    const Regex digits("\\d+");
    EXPECT_TRUE(digits.matches("12345"));
    EXPECT_FALSE(digits.matches("123a"));
    // In the template "\$" is a literal dollar and "$1" a group, so "me@host" becomes "host at
    // $me".
    EXPECT_EQ(Regex("(\\w+)@(\\w+)").replaceAll("me@host, you@there", "$2 at \\$$1"), "host at $me, there at $you");
    EXPECT_EQ(digits.replaceAll("caf\xC3\xA9 42", "#"), "caf\xC3\xA9 #");
    EXPECT_EQ(Regex("(?<user>\\w+)@").replaceAll("me@x", "${user} at "), "me at x");
    // "$10" with one group is group 1 followed by "0".
    EXPECT_EQ(Regex("(b)").replaceAll("abc", "$10"), "ab0c");
    // "x*" matches emptily before "a", before "b" and at the end. Each empty match inserts a
    // hyphen without swallowing or repeating a letter.
    EXPECT_EQ(Regex("x*").replaceAll("ab", "-"), "-a-b-");
    // The pattern has no groups, so even a well-formed reference such as "$9" names nothing and
    // must throw.
    for (const char* bad : {"$9", "$", "$x", "${nope}", "${user"}) EXPECT_THROW(digits.replaceAll("1", bad), RegexError) << bad;
    EXPECT_EQ(digits.replaceAll("no digits", "$9"), "no digits") << "the template is only read for a match";
}

TEST(Regex, InvalidPatternIsATypedError) {
    for (const char* pattern : {"(", "[a-", "*", "\\"}) EXPECT_THROW(Regex{pattern}, RegexError) << pattern;
}

TEST(Regex, CatastrophicBacktrackingTimesOutInsteadOfReportingNoMatch) {
    Regex::Options options;
    options.timeLimit = 5;
    // The nested repeats can divide 40 letters in 2^39 ways, and the final "!" makes every one
    // fail. Without the "!" the first try succeeds, so the same limit does no harm.
    const Regex regex("^(a+)+$", options);
    const std::string text = std::string(40, 'a') + "!";
    EXPECT_THROW(regex.firstMatch(text), RegexTimeout);
    EXPECT_THROW(regex.allMatches(text), RegexTimeout);
    EXPECT_THROW(regex.matches(text), RegexTimeout);
    EXPECT_THROW(regex.replaceAll(text, "x"), RegexTimeout);
    EXPECT_TRUE(regex.matches(std::string(40, 'a'))) << "a text that matches quickly is not affected";
}

TEST(Regex, TheLimitHoldsForEachMatchNotForTheWholeText) {
    // Each match is quick; together they take far more than one unit of work.
    Regex::Options options;
    options.timeLimit = 1;
    const Regex word("\\w+", options);
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "word ";
    EXPECT_EQ(word.allMatches(text).size(), 20000u);
    // Each "word " becomes "w ", two characters for each of the 20000 words.
    EXPECT_EQ(word.replaceAll(text, "w").size(), 40000u);
}

TEST(Regex, StackLimitIsATypedError) {
    Regex::Options options;
    options.stackLimit = 1024;
    // The repeated alternation keeps a way back for each letter, so 20000 letters without a "c"
    // outgrow the small stack.
    const Regex regex("(a|b)*c", options);
    EXPECT_THROW(regex.firstMatch(std::string(20000, 'a')), RegexError);
}

TEST(Regex, OnePatternServesSeveralThreads) {
    const Regex regex("(\\d+)-(\\d+)");
    // Atomic because all four threads may count a wrong result at the same time.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string text = std::to_string(t) + "-" + std::to_string(t * 7);
            for (int i = 0; i < 300; ++i) {
                const auto match = regex.firstMatch(text);
                if (!match || match->range().utf8Length != text.size()) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Regex, IllFormedInputIsMatchedAsReplacementCharacters) {
    // The bytes are a, FF, b, E2 82, c. The stray byte and the cut-off pair each read as one
    // U+FFFD, so "c" lies at byte 5 but unit 4. The literals are split so that a following letter
    // is not read as part of the hex escape.
    const std::string text = "a\xFF" "b\xE2\x82" "c";
    const auto matches = Regex("[a-c]").allMatches(text);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[1].range(), range(2, 1, 2, 1));
    EXPECT_EQ(matches[2].range(), range(5, 1, 4, 1));
    EXPECT_EQ(Regex("\\x{FFFD}").allMatches(text).size(), 2u);
}

} // namespace
} // namespace velmora
