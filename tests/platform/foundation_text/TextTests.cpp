#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

TEST(TextCharacters, CountsAndSplitsGraphemeClusters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},                                  // CR LF is one character
        {"\n\r", 2},                                    // LF CR is two
        {"e\xCC\x81", 1},                               // e + combining acute
        {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 1},         // flag: two regional indicators
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1}, // woman + ZWJ + laptop
        {"\xED\x95\x9C\xEA\xB8\x80", 2},                 // two Hangul syllables
        {"a\xFF" "b", 3},                               // an ill-formed byte counts as one character
        {"ab\xCC\x81", 2},                              // a mark after ASCII joins the letter before it
        {"a\r\xCC\x81", 3},                             // but not a CR
        {"\r\n\xCC\x81", 2},                             // nor a CR LF
        {"x\r", 2},                                     // a CR that ends the text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::characterCount(c.text), c.count) << c.text;
        const auto pieces = Text::characters(c.text);
        ASSERT_EQ(pieces.size(), c.count) << c.text;
        std::string joined;
        for (const auto piece : pieces) joined += piece;
        EXPECT_EQ(joined, c.text) << "the pieces must cover the text byte for byte";
    }
    EXPECT_EQ(Text::characters("a\r\nb")[1], "\r\n");
}

// The character boundaries of `text` as the break iterator alone finds them.
std::vector<std::size_t> referenceBoundaries(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    it->setText(utext, status);
    std::vector<std::size_t> boundaries;
    it->first();
    for (std::int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        boundaries.push_back(static_cast<std::size_t>(b));
    }
    utext_close(utext);
    return boundaries;
}

TEST(TextCharacters, ASCIIRunsSplitAsTheBreakIteratorSplitsThem) {
    // Pieces that meet at the seams between ASCII and the rest in every order.
    const char* const pieces[] = {"a",   "Z",  " ",  "\r", "\n", "\r\n", "\xCC\x81", "\xC3\xA9", "\xE2\x80\x8D",
                                  "\xF0\x9F\x87\xA9", "\xF0\x9F\x91\xA9", "\xFF", "\t", "#", "\xEF\xB8\x8F"};
    std::mt19937 random(20261228);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
        const std::vector<std::size_t> expected = referenceBoundaries(text);
        ASSERT_EQ(Text::characterCount(text), expected.size()) << text;
        std::size_t start = 0;
        const auto split = Text::characters(text);
        ASSERT_EQ(split.size(), expected.size()) << text;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(split[k].size(), expected[k] - start) << text;
            start = expected[k];
            EXPECT_EQ(Text::prefix(text, k + 1).size(), expected[k]) << text;
        }
    }
}

TEST(TextCharacters, PrefixAndSubstringNeverSplitACharacter) {
    const std::string text = "a\r\ne\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAAz"; // a, CRLF, é, flag, z
    EXPECT_EQ(Text::prefix(text, 0), "");
    EXPECT_EQ(Text::prefix(text, 2), "a\r\n");
    EXPECT_EQ(Text::prefix(text, 3), "a\r\ne\xCC\x81");
    EXPECT_EQ(Text::prefix(text, 99), text);
    EXPECT_EQ(Text::substring(text, 2, 2), "e\xCC\x81\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(Text::substring(text, 4, 10), "z");
    EXPECT_EQ(Text::substring(text, 5, 1), "");
    EXPECT_EQ(Text::substring(text, 50, 1), "");
}

TEST(TextWhitespace, TheTwoClassesAndTheWhiteSpaceProperty) {
    struct Case {
        char32_t c;
        bool space;
        bool spaceOrNewline;
        bool whiteSpace;
    };
    const Case cases[] = {
        {U' ', true, true, true},          {U'\t', true, true, true},      {0x00A0, true, true, true},
        {0x3000, true, true, true},        {0x2009, true, true, true},     {U'\n', false, true, true},
        {U'\r', false, true, true},        {0x0B, false, true, true},      {0x0C, false, true, true},
        {0x85, false, true, true},         {0x2028, false, true, true},    {0x2029, false, true, true},
        {0x200B, false, false, false},     {0xFEFF, false, false, false},  {0x1C, false, false, false},
        {U'a', false, false, false},       {0x180E, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::isSpace(c.c), c.space) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(Text::isSpaceOrNewline(c.c), c.spaceOrNewline) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(Text::isWhiteSpaceProperty(c.c), c.whiteSpace) << std::hex << static_cast<unsigned>(c.c);
    }
}

TEST(TextWhitespace, Trimming) {
    struct Case {
        std::string text;
        std::string spaces;
        std::string spacesAndNewlines;
    };
    const Case cases[] = {
        {"", "", ""},
        {" \t ", "", ""},
        {"\n a b \n", "\n a b \n", "a b"},
        {" \xC2\xA0x\xE3\x80\x80", "x", "x"},           // no-break space, ideographic space
        {"\r\nline\xE2\x80\xA8", "\r\nline\xE2\x80\xA8", "line"}, // CRLF, line separator
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"}, // zero-width space stays
        {" \xFF ", "\xFF", "\xFF"},                      // ill-formed bytes are kept, never cut
        // The tail is read in stretches that start at ASCII bytes: non-ASCII spaces and
        // ill-formed bytes beside them must still be judged as the whole text would be.
        {"x\xE3\x80\x80\xC2\xA0 \xE3\x80\x80", "x", "x"},
        {"x\xE2\x80 \xE3\x80\x80", "x\xE2\x80", "x\xE2\x80"}, // a cut-off sequence before the spaces
        {"\xE3\x80\x80\xE2\x80\xA8", "\xE2\x80\xA8", ""},     // nothing but non-ASCII blanks
        {"a\xF0\x9F\x98\x80\xE2\x80\xA9\n", "a\xF0\x9F\x98\x80\xE2\x80\xA9\n", "a\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::trimmingSpaces(c.text), c.spaces) << c.text;
        EXPECT_EQ(Text::trimmingSpacesAndNewlines(c.text), c.spacesAndNewlines) << c.text;
    }
    EXPECT_TRUE(Text::containsCodePoint("a\xC2\x85" "b", Text::isSpaceOrNewline));
    EXPECT_FALSE(Text::containsCodePoint("a\xC2\x85" "b", Text::isSpace));
}

TEST(TextProperties, LettersNumbersAndUpperCase) {
    EXPECT_TRUE(Text::isAlphabetic(U'\u00E9'));
    EXPECT_TRUE(Text::isAlphabetic(U'\u65E5'));
    EXPECT_FALSE(Text::isAlphabetic(U'_'));
    EXPECT_TRUE(Text::hasNumericType(U'7'));
    EXPECT_TRUE(Text::hasNumericType(U'\u00BD')); // one half
    EXPECT_TRUE(Text::hasNumericType(U'\u2167')); // Roman numeral eight
    EXPECT_FALSE(Text::hasNumericType(U'x'));
    EXPECT_TRUE(Text::isUppercase(U'\u00C9'));
    EXPECT_FALSE(Text::isUppercase(U'\u00E9'));
}

TEST(TextCodePoints, DecodesAndReplacesIllFormedBytes) {
    EXPECT_EQ(Text::codePoints("a\xC3\xA9\xF0\x9F\x98\x80"), (std::vector<char32_t>{U'a', 0xE9, 0x1F600}));
    // Truncated sequence, stray continuation byte, surrogate encoded in UTF-8, overlong form.
    EXPECT_EQ(Text::codePoints("\xE2\x82" "a\x80\xED\xA0\x80\xC0\xAF"),
              (std::vector<char32_t>{0xFFFD, U'a', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
    EXPECT_FALSE(Text::firstCodePoint("").has_value());
    EXPECT_EQ(Text::firstCodePoint("\xE2\x82\xAC!"), 0x20ACu);
    EXPECT_TRUE(Text::isValidUtf8("gr\xC3\xBC\xC3\x9F"));
    EXPECT_FALSE(Text::isValidUtf8("\xC3"));
    // Repairing keeps valid text as it is and gives each ill-formed subsequence one U+FFFD.
    EXPECT_EQ(Text::repairedUtf8("gr\xC3\xBC\xC3\x9F"), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(Text::repairedUtf8("caf\xE9 \xE2\x82" "a\xED\xA0\x80"),
              "caf\uFFFD \uFFFD" "a\uFFFD\uFFFD\uFFFD");
    EXPECT_TRUE(Text::isValidUtf8(Text::repairedUtf8(std::string("\0\xFF\xC0\xAF", 4))));

    std::string out;
    for (const char32_t c : {char32_t{U'x'}, char32_t{0xE9}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}})
        Text::appendCodePoint(out, c);
    EXPECT_EQ(out, "x\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextCase, RootAndLocaleMappings) {
    struct Case {
        std::string text;
        std::string locale; // empty: the root mapping
        std::string upper;
        std::string lower;
    };
    const Case cases[] = {
        {"Stra\xC3\x9F" "e", "", "STRASSE", "stra\xC3\x9F" "e"},
        {"istanbul I", "", "ISTANBUL I", "istanbul i"},
        {"istanbul I", "tr", "\xC4\xB0STANBUL I", "istanbul \xC4\xB1"}, // dotted capital I, dotless small i
        {"\xCE\x9F\xCE\xA3", "", "\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},  // final sigma
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        if (c.locale.empty()) {
            EXPECT_EQ(Text::uppercased(c.text), c.upper) << c.text;
            EXPECT_EQ(Text::lowercased(c.text), c.lower) << c.text;
        } else {
            EXPECT_EQ(Text::uppercased(c.text, c.locale), c.upper) << c.text;
            EXPECT_EQ(Text::lowercased(c.text, c.locale), c.lower) << c.text;
        }
    }
}

TEST(TextNormalization, FormsAndCanonicalEquivalence) {
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81";
    EXPECT_EQ(Text::normalizedNFC(decomposed), composed);
    EXPECT_EQ(Text::normalizedNFD(composed), decomposed);
    EXPECT_TRUE(Text::canonicallyEquivalent(composed, decomposed));
    // Compatibility forms are not canonical: the "fi" ligature is not "fi".
    EXPECT_FALSE(Text::canonicallyEquivalent("\xEF\xAC\x81", "fi"));
    // Combining marks in a different order are equivalent when their classes differ.
    EXPECT_TRUE(Text::canonicallyEquivalent("a\xCC\x81\xCC\xA3", "a\xCC\xA3\xCC\x81"));
    EXPECT_FALSE(Text::canonicallyEquivalent("cafe", composed));
}

TEST(TextCompare, StandardCompareOrdersNamesLikeAFileManager) {
    // Each row: a sorts before b.
    const std::pair<std::string, std::string> before[] = {
        {"file2", "file10"}, {"File 9.txt", "file 10.txt"}, {"apple", "Banana"}, {"a", "\xC3\xA4"}, {"x1", "x01a"},
    };
    for (const auto& [a, b] : before) {
        EXPECT_EQ(Text::localizedStandardCompare(a, b, "en_US"), std::weak_ordering::less) << a << " < " << b;
        EXPECT_EQ(Text::localizedStandardCompare(b, a, "en_US"), std::weak_ordering::greater) << b << " > " << a;
    }
    EXPECT_EQ(Text::localizedStandardCompare("Report", "report", "en_US"), std::weak_ordering::equivalent);
    // Plain collation keeps case as a tie-breaker and compares digits one by one.
    EXPECT_NE(Text::localizedCompare("Report", "report", "en_US"), std::weak_ordering::equivalent);
    EXPECT_EQ(Text::localizedCompare("file10", "file2", "en_US"), std::weak_ordering::less);
    // Swedish sorts "ö" after "z"; German next to "o".
    EXPECT_EQ(Text::localizedCompare("\xC3\xB6", "z", "sv"), std::weak_ordering::greater);
    EXPECT_EQ(Text::localizedCompare("\xC3\xB6", "z", "de"), std::weak_ordering::less);
}

TEST(TextCompare, CaseInsensitiveCompareFoldsFullCase) {
    EXPECT_EQ(Text::caseInsensitiveCompare("HELLO", "hello"), std::weak_ordering::equivalent);
    EXPECT_EQ(Text::caseInsensitiveCompare("Stra\xC3\x9F" "e", "STRASSE"), std::weak_ordering::equivalent);
    EXPECT_EQ(Text::caseInsensitiveCompare("abc", "ABD"), std::weak_ordering::less);
    EXPECT_EQ(Text::caseInsensitiveCompare("b", "A"), std::weak_ordering::greater);
}

TEST(TextUtf16, LengthsAndOffsetConversions) {
    // a (1 byte, 1 unit), é (2, 1), € (3, 1), 😀 (4, 2), ill-formed byte (1, 1)
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    EXPECT_EQ(Text::utf16Length(text), 6u);
    EXPECT_EQ(Text::utf16Length(""), 0u);
    const std::pair<std::size_t, std::size_t> boundaries[] = {{0, 0}, {1, 1}, {3, 2}, {6, 3}, {10, 5}, {11, 6}};
    for (const auto& [utf8, utf16] : boundaries) {
        EXPECT_EQ(Text::utf16Offset(text, utf8), utf16) << utf8;
        EXPECT_EQ(Text::utf8Offset(text, utf16), utf8) << utf16;
    }
    EXPECT_EQ(Text::utf16Offset(text, 8), 3u) << "inside the emoji: its start";
    EXPECT_EQ(Text::utf8Offset(text, 4), 6u) << "between the surrogates: the start of the pair";
    EXPECT_THROW(Text::utf16Offset(text, 12), std::out_of_range);
    EXPECT_THROW(Text::utf8Offset(text, 7), std::out_of_range);

    EXPECT_EQ(Text::toUtf16(text), (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0xFFFD}));
    EXPECT_EQ(Text::fromUtf16(u"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Text::fromUtf16(std::u16string{u'x', 0xD800}), "x\xEF\xBF\xBD");
}

} // namespace
} // namespace velmora
