/*
 * Checks four functions of TextTransformConverters: guessing whether a text is HTML, decoding HTML
 * bytes, the quick filter that runs ahead of extraction, and extraction itself. Most checks are
 * tables: a struct describes a row, a parameterised test compares one call with the row's expected
 * value, and the instantiation lists the rows. Separate tests hold the inputs that are built in a
 * loop or have no exact expected text. No value and an empty string are different answers
 * throughout.
 */
#include "app/intelligence/transforms/TextTransformConverters.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

using Kind = TextTransformConverters::ExtractionKind;

struct HTMLLookCase {
    const char* name;
    std::string text;
    bool looksLikeHTML;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. It makes a failure show the row's name instead of raw bytes.
void PrintTo(const HTMLLookCase& c, std::ostream* os) { *os << c.name; }

class LooksLikeHTMLTable : public ::testing::TestWithParam<HTMLLookCase> {};

TEST_P(LooksLikeHTMLTable, FirstReadableTagDecides) {
    EXPECT_EQ(TextTransformConverters::looksLikeHTML(GetParam().text), GetParam().looksLikeHTML);
}

// The first "<" that can be read as a tag settles the answer, whatever follows. "<order>" is read
// and unknown, so the "<p>" after it no longer counts. In "1 <= 2 and <b>" the first "<" is not
// readable and "<b>" decides, but in "1 <2 and <b>" the 2 is taken as a name and gives false.
// Names are read up to 16 letters; the one with 17 is passed over, so "<b>" decides there too.
INSTANTIATE_TEST_SUITE_P(
    Cases, LooksLikeHTMLTable,
    ::testing::Values(HTMLLookCase{"element", "<div>hi</div>", true}, HTMLLookCase{"endTagAlone", "</div>", true},
                      HTMLLookCase{"leadingWhiteSpace", " \n\t<p>x", true}, HTMLLookCase{"empty", "", false},
                      HTMLLookCase{"blank", " \n ", false}, HTMLLookCase{"comparison", "a < b > c", false},
                      HTMLLookCase{"noClosingBracket", "<div", false},
                      HTMLLookCase{"unknownFirstTag", "<order><p>x</p></order>", false},
                      HTMLLookCase{"anchorWithoutHref", "<a>x</a>", false},
                      HTMLLookCase{"anchorWithHref", "<a href=x>y</a>", true},
                      HTMLLookCase{"htmlDoctype", "<!DOCTYPE html><title>t</title>", true},
                      HTMLLookCase{"otherDoctype", "<!doctype svg>", false},
                      HTMLLookCase{"commentThenTag", "<!-- note --><p>x</p>", true},
                      HTMLLookCase{"unclosedComment", "<!-- note", false},
                      HTMLLookCase{"xmlDeclaration", "<?xml version=\"1.0\"?><html><p>x</p></html>", false},
                      HTMLLookCase{"xmlDeclarationAnyCase", "  <?XML version=\"1.0\"?><p>x</p>", false},
                      HTMLLookCase{"seventeenLetterNamePassedOver", "<abcdefghijklmnopq> <b>x</b>", true},
                      HTMLLookCase{"sixteenLetterNameRead", "<abcdefghijklmnop> <b>x</b>", false},
                      HTMLLookCase{"quotedGreaterThan", "<p title=\"a>b\">x", true},
                      HTMLLookCase{"upperCaseName", "<TABLE><tr>", true},
                      HTMLLookCase{"unreadableThenTag", "1 <= 2 and <b>x</b>", true},
                      HTMLLookCase{"numberNameIsReadAndDecides", "1 <2 and <b>x</b>", false}));

TEST(LooksLikeHTML, ReadsOnlyTheFirstCharacters) {
    // The first tag begins beyond the first 16,384 characters (each "é" is one).
    std::string late;
    // Each letter takes two bytes in UTF-8, so a limit counted in bytes would be reached halfway
    // through this text.
    for (int i = 0; i < 16'384; ++i) late += "\u00E9";
    EXPECT_FALSE(TextTransformConverters::looksLikeHTML(late + "<p>x</p>"));
    // Dropping six bytes removes three letters and leaves 16,381. "<p>" then fills places 16,382
    // to 16,384, just inside the limit.
    EXPECT_TRUE(TextTransformConverters::looksLikeHTML(late.substr(6) + "<p>x</p>"));
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    // No value means that the bytes gave no text at all, as with empty input.
    std::optional<std::string> text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeHTMLTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHTMLTable, Decodes) {
    // Copying from begin to end keeps the zero bytes that the UTF-16 rows contain.
    const Bytes data(GetParam().bytes.begin(), GetParam().bytes.end());
    EXPECT_EQ(TextTransformConverters::decodeHTML(data), GetParam().text);
}

// The UTF-16 rows pass a length because a plain literal would end at its first zero byte. A
// byte-order mark chooses the encoding and is not part of the text. In the little-endian row the
// last two units, 0xD83D and 0xDE00, form one character. The Latin-1 literal is split before "e
// aussi" because "e" is a hex digit and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeHTMLTable,
    ::testing::Values(
        DecodeCase{"empty", "", std::nullopt}, DecodeCase{"utf8", "<p>caf\u00E9</p>", "<p>caf\u00E9</p>"},
        DecodeCase{"utf8WithMark", "\xEF\xBB\xBF<p>x</p>", "<p>x</p>"},
        DecodeCase{"utf16BigEndian", std::string("\xFE\xFF\x00<\x00p\x00>\x00\xE9", 10), "<p>\u00E9"},
        DecodeCase{"utf16LittleEndian", std::string("\xFF\xFE<\x00p\x00>\x00=\xD8\x00\xDE", 12), "<p>\U0001F600"},
        // Bytes valid in no Unicode form go to charset detection.
        DecodeCase{"latin1",
                   "<p>Le caf\xE9 de la gare est tr\xE8s bon, et la cr\xE8me br\xFBl\xE9"
                   "e aussi. "
                   "Nous avons d\xE9j\xE0 mang\xE9 l\xE0-bas avec des amis, et nous y retournerons "
                   "l'\xE9t\xE9 prochain pour le d\xEEner.</p>",
                   "<p>Le caf\u00E9 de la gare est tr\u00E8s bon, et la cr\u00E8me br\u00FBl\u00E9"
                   "e aussi. "
                   "Nous avons d\u00E9j\u00E0 mang\u00E9 l\u00E0-bas avec des amis, et nous y retournerons "
                   "l'\u00E9t\u00E9 prochain pour le d\u00EEner.</p>"}));

TEST(DecodeHTML, BytesValidInNoUnicodeFormStillGiveText) {
    // A byte-order mark for UTF-16 whose units hold an unpaired surrogate.
    const Bytes data = {0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00, 0xFF};
    // After the mark come the units 0xD800 and 0x0041, then a single byte that completes no unit.
    // The exact text is left open; it only has to exist and hold something.
    const auto text = TextTransformConverters::decodeHTML(data);
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->empty());
}

struct PrefilterCase {
    const char* name;
    Kind kind;
    std::string text;
    bool passes;
};

void PrintTo(const PrefilterCase& c, std::ostream* os) { *os << c.name; }

class PrefilterTable : public ::testing::TestWithParam<PrefilterCase> {};

TEST_P(PrefilterTable, Filters) {
    // Passing means only that a finding is possible: "a.b" passes for links without being checked
    // further.
    EXPECT_EQ(TextTransformConverters::passesFastPrefilter(GetParam().kind, GetParam().text), GetParam().passes);
}

// Phone numbers need four ASCII digits anywhere in the text: "1a2b3c4" has them, "call 123" has
// three, and Arabic-Indic digits do not count. Dates need any text at all. Addresses need a real
// space, so a tab is not enough.
INSTANTIATE_TEST_SUITE_P(Kinds, PrefilterTable,
                         ::testing::Values(PrefilterCase{"linkDot", Kind::links, "a.b", true},
                                           PrefilterCase{"linkColon", Kind::links, "a:b", true},
                                           PrefilterCase{"linkNeither", Kind::links, "ab", false},
                                           PrefilterCase{"emailAt", Kind::emailAddresses, "a@b", true},
                                           PrefilterCase{"emailNoAt", Kind::emailAddresses, "a.b", false},
                                           PrefilterCase{"phoneThreeDigits", Kind::phoneNumbers, "call 123", false},
                                           PrefilterCase{"phoneFourDigitsApart", Kind::phoneNumbers, "1a2b3c4", true},
                                           PrefilterCase{"phoneOtherScriptDigits", Kind::phoneNumbers,
                                                         "\u0661\u0662\u0663\u0664", false},
                                           PrefilterCase{"dateAnyText", Kind::dates, "x", true},
                                           PrefilterCase{"dateEmpty", Kind::dates, "", false},
                                           PrefilterCase{"addressSpace", Kind::postalAddresses, "a b", true},
                                           PrefilterCase{"addressTabOnly", Kind::postalAddresses, "a\tb", false}));

// Refusals that come before any detector runs.
TEST(Extract, TextsThatCannotHoldAFindingGiveNothing) {
    EXPECT_EQ(TextTransformConverters::extract(Kind::links, ""), std::nullopt);
    EXPECT_EQ(TextTransformConverters::extract(Kind::links, "no dots or colons"), std::nullopt);
    // A dot would do for a link, but an e-mail address needs an "@".
    EXPECT_EQ(TextTransformConverters::extract(Kind::emailAddresses, "ann at example.com"), std::nullopt);
    EXPECT_EQ(TextTransformConverters::extract(Kind::phoneNumbers, "call 123"), std::nullopt);
    // Only tabs separate the words, so the filter refuses this text. The address in the next check
    // has spaces, gets past the filter and still yields nothing.
    EXPECT_EQ(TextTransformConverters::extract(Kind::postalAddresses, "1\tMain\tStreet"), std::nullopt);
    // No address parser exists: addresses are never found.
    EXPECT_EQ(TextTransformConverters::extract(Kind::postalAddresses, "1 Infinite Loop, Cupertino, CA 95014"),
              std::nullopt);
}

// These need the real data detector (links and e-mail addresses from
// LinkFinder, telephone numbers from libphonenumber, dates from the date
// matcher); each suite name carries "RequiresDataDetector".
struct ExtractCase {
    const char* name;
    Kind kind;
    std::string text;
    // Findings are joined by line feeds in the order of the text; with none there is no value, not
    // an empty string.
    std::optional<std::string> found;
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

class ExtractRequiresDataDetector : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractRequiresDataDetector, Extracts) {
    EXPECT_EQ(TextTransformConverters::extract(GetParam().kind, GetParam().text), GetParam().found);
}

// Repeated findings are dropped by exact comparison: the same link twice gives one line, while
// "/x" and "/X" both stay. Dates are returned as written, so "2026-12-17" and "Dec 17, 2026" are
// two findings although they name the same day. Links and e-mail addresses are kept apart, and an
// address loses its "mailto:" prefix. Since a line feed separates findings, a finding that
// contained one could not be told from two.
INSTANTIATE_TEST_SUITE_P(
    Findings, ExtractRequiresDataDetector,
    ::testing::Values(
        ExtractCase{"linkOnceEach", Kind::links, "see https://a.example/x and again https://a.example/x",
                    "https://a.example/x"},
        ExtractCase{"linksDifferingInCaseBothKept", Kind::links, "https://a.example/x then https://a.example/X",
                    "https://a.example/x\nhttps://a.example/X"},
        ExtractCase{"emailIsNotALink", Kind::links, "mail ann@example.com or https://a.example/x",
                    "https://a.example/x"},
        ExtractCase{"linkIsNotAnEmail", Kind::emailAddresses, "mail ann@example.com or https://a.example/x",
                    "ann@example.com"},
        ExtractCase{"mailtoDropped", Kind::emailAddresses, "write to mailto:bob@example.com today", "bob@example.com"},
        ExtractCase{"phone", Kind::phoneNumbers, "call 555-123-4567 now", "555-123-4567"},
        ExtractCase{"phoneInternational", Kind::phoneNumbers, "or +1 415 555 0100", "+1 415 555 0100"},
        ExtractCase{"datesInOrder", Kind::dates, "from 2026-12-17 to Dec 17, 2026", "2026-12-17\nDec 17, 2026"},
        ExtractCase{"noDate", Kind::dates, "nothing here", std::nullopt},
        // Found by fuzzing: one finding is one line, never a day and a month lines apart.
        ExtractCase{"dateNeverSpansLines", Kind::dates, "2\n\n\nMay", std::nullopt},
        ExtractCase{"datesOnTheirOwnLines", Kind::dates, "2 May\n\n\n3 June", "2 May\n3 June"},
        ExtractCase{"phoneNeverSpansLines", Kind::phoneNumbers, "555\n123\n4567", std::nullopt}));

} // namespace
} // namespace velmora
