// The clip card's text handling: bounded excerpts, the single-line cleaner,
// the statistics footer and the JSON detection that picks the JSON card.

#include "app/popup/detail/DetailMetadata.hpp"
#include "app/popup/hover/ClipHoverCardModel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// Checks the text functions behind the clip card by calling them directly with built strings.
// boundedExcerpt cuts a text by lines and characters, cleanSingleLine squeezes a string into one
// line or nothing, textStatsFooter counts lines and words, and resolveJSONDisplaySource decides
// whether a text is JSON and what to show for it. Most cases sit just on either side of a limit,
// so the repeat counts must move together with the limits in the model. The small helpers here
// build those strings.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Both ends are included, so a to l gives twelve lines and a to m thirteen. The separator goes
// between letters only; a trailing one would add a line break and change what the cases test.
std::string lettersOnLines(char from, char to, const std::string& separator) {
    std::string text;
    for (char c = from; c <= to; ++c) {
        if (!text.empty()) text += separator;
        text.push_back(c);
    }
    return text;
}

struct ExcerptCase {
    const char* name;
    std::string text;
    std::string excerpt;
    // True when the excerpt has lost text that matters; dropping blanks alone leaves it false.
    bool isTruncated;
};

TEST(ClipCardExcerpt, CutsAtTwelveLinesOrTwelveHundredCharactersAndFlagsOnlyMeaningfulLoss) {
    // After a cut, the rest is searched for something other than blanks, but not without end: 100
    // spaces after the cut are seen as no loss, 200 are reported as truncation. 1190 letters and
    // 20 spaces are cut at 1200, and the 10 spaces left at the end are trimmed, while a cut at the
    // line limit keeps the spaces of the twelfth line. Some literals are split because a hex
    // escape takes in every hex digit after it, so a following c or d would become part of the
    // escape.
    const std::vector<ExcerptCase> cases = {
        {"empty", "", "", false},
        {"blanks only", "   \n\t ", "", false},
        {"thirteen lines", lettersOnLines('a', 'm', "\n"), lettersOnLines('a', 'l', "\n"), true},
        {"twelve lines", lettersOnLines('a', 'l', "\n"), lettersOnLines('a', 'l', "\n"), false},
        {"twelve lines then blanks", lettersOnLines('a', 'l', "\n") + "\n    ", lettersOnLines('a', 'l', "\n"), false},
        {"twelfth line keeps its trailing spaces", lettersOnLines('a', 'l', "\n") + "  \nm",
         lettersOnLines('a', 'l', "\n") + "  ", true},
        {"long line", repeated("x", 1500), repeated("x", 1200), true},
        {"long line then 100 spaces", repeated("x", 1200) + repeated(" ", 100), repeated("x", 1200), false},
        {"long line then 200 spaces: the search gives up", repeated("x", 1200) + repeated(" ", 200),
         repeated("x", 1200), true},
        {"cut in trailing spaces is trimmed", repeated("x", 1190) + repeated(" ", 20) + "y", repeated("x", 1190), true},
        {"leading blanks skipped", "\n\n  \thello", "hello", false},
        {"CR LF and lone CR become line feeds", "a\r\nb\rc", "a\nb\nc", false},
        {"direction marks and zero-width space removed",
         "ab\xE2\x80\xAE"
         "c\xE2\x80\x8B"
         "d",
         "abcd", false},
        {"joined emoji keeps its joiner", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", false},
        {"CR LF counts once towards the line limit", lettersOnLines('a', 'm', "\r\n"), lettersOnLines('a', 'l', "\n"),
         true},
    };
    for (const auto& c : cases) {
        const auto result = ClipHoverCardModel::boundedExcerpt(c.text);
        EXPECT_EQ(result.excerpt, c.excerpt) << c.name;
        EXPECT_EQ(result.isTruncated, c.isTruncated) << c.name;
    }
}

TEST(ClipCardExcerpt, AHugeTextCostsOnlyItsHead) {
    // 50 MB: the excerpt stops at its limits however long the rest is.
    const std::string text = repeated("word ", 10'000'000);
    // 1200 characters are 240 copies of the five-character piece, so the cut falls right after a
    // space.
    const auto result = ClipHoverCardModel::boundedExcerpt(text);
    EXPECT_EQ(result.excerpt.size(), 1199u) << "1200 characters with the trailing space trimmed";
    EXPECT_TRUE(result.isTruncated);
}

TEST(ClipCardExcerpt, SingleLineCleaning) {
    struct Case {
        const char* name;
        std::optional<std::string> input;
        std::optional<std::string> expected;
    };
    // White space, including the no-break space and the line separator, collapses to one space
    // between words and vanishes at the ends. Invisible marks and control characters are removed
    // without leaving a space, so they do not split a word. If nothing remains, the result is no
    // value rather than an empty string.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, std::nullopt},
        {"runs of white space", std::string("  two \n\t words  "), std::string("two words")},
        {"only invisible marks and a space", std::string("\xE2\x80\xAE\xE2\x80\x8B "), std::nullopt},
        {"no-break space and line separator split words",
         std::string("a\xC2\xA0"
                     "b\xE2\x80\xA8"
                     "c"),
         std::string("a b c")},
        {"cut at 160 characters", repeated("y", 300), repeated("y", 160)},
        {"controls dropped", std::string("na\x01me\x7F"), std::string("name")},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipHoverCardModel::cleanSingleLine(c.input), c.expected) << c.name;
}

TEST(ClipCardExcerpt, StatisticsFooterCountsTheFirst5000BytesAndMarksTruncation) {
    // The last argument says whether the excerpt was cut; when true, the pointer to the full
    // preview is added at the end.
    EXPECT_EQ(ClipHoverCardModel::textStatsFooter("word", "4 bytes", false), "1 line \xC2\xB7 1 word \xC2\xB7 4 bytes");
    EXPECT_EQ(ClipHoverCardModel::textStatsFooter("a b\nc", "5 bytes", true),
              "2 lines \xC2\xB7 3 words \xC2\xB7 5 bytes \xC2\xB7 \xE2\x86\x92 Full preview");
    // The text is 9000 bytes long. The first 5000 hold 1666 whole lines of 3 bytes, 4998 in all,
    // plus the start of one more, which makes 1667 lines and as many words. The plus signs come
    // from this counting limit, not from the last argument, which is false here.
    const std::string footer = ClipHoverCardModel::textStatsFooter(repeated("ab\n", 3000), "9 KB", false);
    // Counted over 5000 bytes, in the user's number format (grouped or not).
    const std::string count = DetailMetadata::defaultInteger(1667);
    EXPECT_EQ(footer, count + "+ lines \xC2\xB7 " + count + "+ words \xC2\xB7 9 KB");
}

struct JSONCase {
    const char* name;
    std::string text;
    // No value means the text is not taken for JSON; otherwise this is the exact text to show.
    std::optional<std::string> expected;
};

// Makes a text long enough that it is judged by its beginning and its brackets rather than parsed
// and reformatted.
std::string largeTail() { return repeated(" ", 9000); }

TEST(ClipCardJSON, DetectionAndTheShownText) {
    const std::string bigObject = "{\"b\": 1, \"a\": [1, 2]," + repeated(" ", 9000) + "\"c\": true}";
    // Small texts must really parse, and only objects and arrays count, so a bare 42 is refused.
    // Large ones are returned unchanged when the first element looks right: a literal, a number or
    // a key. The literal has to end as a word, so trueish fails. The search for that first element
    // is limited, so 300 blanks after the opening bracket give no result, though blanks after a
    // closed empty object do no harm.
    const std::vector<JSONCase> cases = {
        {"small object pretty-printed with sorted keys", "  {\"b\":1,\"a\":2}\n",
         std::string("{\n  \"a\" : 2,\n  \"b\" : 1\n}")},
        {"large object kept as it is", bigObject, bigObject},
        {"mismatched brackets", "{\"a\":1]", std::nullopt},
        {"opening bracket alone", "[   \n", std::nullopt},
        {"starts with a letter", "a{\"a\":1}", std::nullopt},
        {"bare number", "42", std::nullopt},
        {"bare string", "\"x\"", std::nullopt},
        {"short text that fails to parse", "[abc]", std::nullopt},
        {"large array of literals", "[\ntrue," + largeTail() + "]", "[\ntrue," + largeTail() + "]"},
        {"large array of a longer word", "[trueish," + largeTail() + "]", std::nullopt},
        {"large array of negative numbers", "[-1," + largeTail() + "]", "[-1," + largeTail() + "]"},
        {"large array of numbers", "[7," + largeTail() + "]", "[7," + largeTail() + "]"},
        {"large array after 300 blanks", "[" + repeated(" ", 300) + "1," + largeTail() + "]", std::nullopt},
        {"large object after 300 blanks", "{" + repeated(" ", 300) + "\"a\":1" + largeTail() + "}", std::nullopt},
        {"large empty object", "{ }" + largeTail(), "{ }" + largeTail()},
        {"large object with 9000 blanks inside", "{" + largeTail() + "}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipHoverCardModel::resolveJSONDisplaySource(c.text), c.expected) << c.name;
}

TEST(ClipCardJSON, KeyLengthLimitsOfLargeObjects) {
    struct Case {
        const char* name;
        std::string key;
        std::string beforeColon;
        bool isJSON;
    };
    // The pairs 255 and 256, and 79 and 80, stand on either side of a limit: the first on the
    // key's length, the second on how far the colon may be behind a key of 200. The escaped case
    // puts a backslash and a quote into the key, and that quote must not end it. In the last case
    // a comma arrives before the colon.
    const std::vector<Case> cases = {
        {"255-character key", repeated("k", 255), "", true},
        {"256-character key", repeated("k", 256), "", false},
        {"200-character key and 80 spaces", repeated("k", 200), repeated(" ", 80), false},
        {"200-character key and 79 spaces", repeated("k", 200), repeated(" ", 79), true},
        {"escaped quote inside the key", "a\\\"b", " ", true},
        {"no colon after the key", "a", " ,", false},
    };
    for (const auto& c : cases) {
        // The comma before the closing brace would fail a strict parse, so a positive result shows
        // that a large text is accepted on its first key.
        const std::string text = "{\"" + c.key + "\"" + c.beforeColon + ":1," + largeTail() + "}";
        EXPECT_EQ(ClipHoverCardModel::resolveJSONDisplaySource(text).has_value(), c.isJSON) << c.name;
    }
}

} // namespace
} // namespace velmora::testing
