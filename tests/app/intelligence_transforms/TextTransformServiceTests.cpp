/*
 * Exercises TextTransformService at three levels: whether a single transform is offered for a
 * text, what applying it yields, and which transforms a whole clip is offered, in menu order.
 * Catalogue rows run the first two on the same text, so an offer and its result are checked side
 * by side. Clip tests build a VelmoraItem through one helper and add the effect of its content
 * types. Clips longer than the probe length are tested apart, because the costlier offers are then
 * judged on the start of the text while applying reads all of it.
 */
#include "app/intelligence/transforms/TextTransformService.hpp"

#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace velmora {
namespace {

using TextTransform = TextTransformService::TextTransform;
using Type = ClipboardContentType;

// One row of the catalogue: whether the transform is offered for the text and
// what applying it gives (nothing when it fails or changes nothing).
struct CatalogueCase {
    const char* name;
    TextTransform transform;
    std::string text;
    // Independent of the result: minifyTrailingSpaceWithMark is offered, yet applying it yields
    // nothing. An offer is therefore no promise of a change.
    bool offered;
    std::optional<std::string> result;
};

void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.name; }

class CatalogueTable : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(CatalogueTable, OffersAndApplies) {
    const auto& c = GetParam();
    EXPECT_EQ(TextTransformService::wouldApply(c.transform, c.text), c.offered);
    EXPECT_EQ(TextTransformService::apply(c.transform, c.text), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Case, CatalogueTable,
    ::testing::Values(
        CatalogueCase{"upperOfUpper", TextTransform::uppercase, "ABC", false, std::nullopt},
        CatalogueCase{"upperOfLower", TextTransform::uppercase, "abc", true, "ABC"},
        CatalogueCase{"upperFullMapping", TextTransform::uppercase, "stra\u00DFe", true, "STRASSE"},
        CatalogueCase{"upperNotTurkish", TextTransform::uppercase, "i", true, "I"},
        CatalogueCase{"upperCombiningMark", TextTransform::uppercase, "e\u0301", true, "E\u0301"},
        CatalogueCase{"lowerOfLower", TextTransform::lowercase, "abc", false, std::nullopt},
        CatalogueCase{"lowerOfMixed", TextTransform::lowercase, "\u00C9t\u00E9 X", true, "\u00E9t\u00E9 x"},
        CatalogueCase{"lowerUncased", TextTransform::lowercase, "123 \u4E2D", false, std::nullopt},
        CatalogueCase{"capitalizeWords", TextTransform::capitalize, "hello wORLD\tagain\nnow", true,
                      "Hello World\tAgain\nNow"},
        CatalogueCase{"capitalizeAlreadyCapital", TextTransform::capitalize, "Hello World", false, std::nullopt},
        CatalogueCase{"capitalizeKeepsPunctuationInWord", TextTransform::capitalize, "don't x-ray", true,
                      "Don't X-ray"},
        CatalogueCase{"capitalizeUnicode", TextTransform::capitalize, "\u00E9COLE \u03A3\u039F\u03A6\u039F\u03A3", true,
                      "\u00C9cole \u03A3\u03BF\u03C6\u03BF\u03C2"},
        // A mark after a space belongs to the space; the word begins after it.
        CatalogueCase{"capitalizeMarkAfterSpace", TextTransform::capitalize, "a \u0301bc", true, "A \u0301Bc"},
        CatalogueCase{"capitalizeCapitalizedUnicode", TextTransform::capitalize, "\u00C9cole \u00C9t\u00E9", false,
                      std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Layout, CatalogueTable,
    ::testing::Values(CatalogueCase{"removeSpaces", TextTransform::removeWhitespace, "a\tb c", true, "a\tbc"},
                      CatalogueCase{"removeSpacesNone", TextTransform::removeWhitespace, "a\tb", false, std::nullopt},
                      CatalogueCase{"minifyFourSpaces", TextTransform::minify, "a    b", true, "a  b"},
                      CatalogueCase{"minifyThreeSpaces", TextTransform::minify, "a   b", true, "a  b"},
                      CatalogueCase{"minifyEdges", TextTransform::minify, " a\nb ", true, "a b"},
                      CatalogueCase{"minifyTrailingLineBreak", TextTransform::minify, "a\n", true, "a"},
                      CatalogueCase{"minifyLeadingTab", TextTransform::minify, "\ta", true, "a"},
                      CatalogueCase{"minifyTrailingSpaceWithMark", TextTransform::minify, "a \u0301", true,
                                    std::nullopt},
                      CatalogueCase{"minifyNothingToDo", TextTransform::minify, "a b", false, std::nullopt},
                      CatalogueCase{"reverse", TextTransform::reverse, "abc", true, "cba"},
                      CatalogueCase{"reverseKeepsCharacters", TextTransform::reverse, "ae\u0301\U0001F1EB\U0001F1F7",
                                    true, "\U0001F1EB\U0001F1F7e\u0301a"},
                      CatalogueCase{"reverseKeepsCRLF", TextTransform::reverse, "a\r\nb", true, "b\r\na"},
                      CatalogueCase{"palindrome", TextTransform::reverse, "level", false, std::nullopt},
                      CatalogueCase{"palindromeCanonical", TextTransform::reverse,
                                    "\u00E9x"
                                    "e\u0301",
                                    false, std::nullopt},
                      CatalogueCase{"singleCharacter", TextTransform::reverse, "e\u0301", false, std::nullopt}));

INSTANTIATE_TEST_SUITE_P(
    Encoding, CatalogueTable,
    ::testing::Values(
        CatalogueCase{"base64Encode", TextTransform::base64Encode, "h\u00E9", true, "aMOp"},
        CatalogueCase{"base64Decode", TextTransform::base64Decode, "aMOp", true, "h\u00E9"},
        CatalogueCase{"base64DecodeBadLength", TextTransform::base64Decode, "abc", false, std::nullopt},
        CatalogueCase{"base64DecodeNotUTF8", TextTransform::base64Decode, "/w==", false, std::nullopt},
        CatalogueCase{"base64DecodeWhiteSpace", TextTransform::base64Decode, "aG k=", false, std::nullopt},
        CatalogueCase{"base64DecodeMisplacedPadding", TextTransform::base64Decode, "a=bc", false, std::nullopt},
        CatalogueCase{"urlEncode", TextTransform::urlEncode, "a b/\u00E9?x=1%", true, "a%20b/%C3%A9?x=1%25"},
        CatalogueCase{"urlEncodeNothing", TextTransform::urlEncode, "what?", false, std::nullopt},
        CatalogueCase{"componentSameAsQuery", TextTransform::urlEncodeComponent, "a b", false, std::nullopt},
        CatalogueCase{"component", TextTransform::urlEncodeComponent, "what?", true, "what%3F"},
        CatalogueCase{"componentAll", TextTransform::urlEncodeComponent, "a&b=c d", true, "a%26b%3Dc%20d"},
        CatalogueCase{"urlDecode", TextTransform::urlDecode, "a%20b", true, "a b"},
        CatalogueCase{"urlDecodeUTF8", TextTransform::urlDecode, "%C3%a9", true, "\u00E9"},
        CatalogueCase{"urlDecodeTrailingPercent", TextTransform::urlDecode, "100%", false, std::nullopt},
        CatalogueCase{"urlDecodeOneDigit", TextTransform::urlDecode, "%2", false, std::nullopt},
        CatalogueCase{"urlDecodeNotUTF8", TextTransform::urlDecode, "%FF", false, std::nullopt},
        CatalogueCase{"urlDecodeNoPercent", TextTransform::urlDecode, "a+b", false, std::nullopt}));

// jsonFormat escapes slashes as \/ and refuses a bare number, as well as text that is already in
// its own layout. Markdown is offered for <p>x</p> although just the tags disappear. The
// extraction rows here all expect nothing; those that must find a link or a mail address stand in
// the tests at the end.
INSTANTIATE_TEST_SUITE_P(
    Conversions, CatalogueTable,
    ::testing::Values(
        CatalogueCase{"formatJSON", TextTransform::jsonFormat, " {\"a\":[1,\"x/y\"]}", true,
                      "{\n  \"a\" : [\n    1,\n    \"x\\/y\"\n  ]\n}"},
        CatalogueCase{"formatJSONUnterminated", TextTransform::jsonFormat, "[1,2", false, std::nullopt},
        CatalogueCase{"formatJSONBareNumber", TextTransform::jsonFormat, " 42", false, std::nullopt},
        CatalogueCase{"formatJSONAlreadyPretty", TextTransform::jsonFormat, "[\n  1\n]", false, std::nullopt},
        CatalogueCase{"markdown", TextTransform::convertToMarkdown, "<p>Hello <b>x</b></p>", true, "Hello **x**"},
        CatalogueCase{"markdownNotHTML", TextTransform::convertToMarkdown, "a < b", false, std::nullopt},
        CatalogueCase{"markdownSameText", TextTransform::convertToMarkdown, "<p>x</p>", true, "x"},
        CatalogueCase{"convertToJSON", TextTransform::convertToJSON, "a\tb\n1\t2", true,
                      "[\n  {\n    \"a\" : \"1\",\n    \"b\" : \"2\"\n  }\n]"},
        CatalogueCase{"convertToJSONOfJSON", TextTransform::convertToJSON, "[1]", false, std::nullopt},
        CatalogueCase{"extractLinksWithoutDotOrColon", TextTransform::extractLinks, "plain words", false, std::nullopt},
        CatalogueCase{"extractPhonesFewDigits", TextTransform::extractPhoneNumbers, "call 123", false, std::nullopt},
        CatalogueCase{"extractAddressesNeverFound", TextTransform::extractPostalAddresses,
                      "1 Infinite Loop, Cupertino, CA 95014", false, std::nullopt}));

TEST(TextTransformService, EmptyTextIsNeverOfferedNorChanged) {
    for (const auto transform : allTextTransforms) {
        // The number in the message tells which pass of the loop failed.
        EXPECT_FALSE(TextTransformService::wouldApply(transform, "")) << static_cast<int>(transform);
        EXPECT_EQ(TextTransformService::apply(transform, ""), std::nullopt) << static_cast<int>(transform);
    }
}

TEST(TextTransformService, CaseIsFoundAnywhereInALongText) {
    std::string upper;
    for (int i = 0; i < 10'000; ++i) upper += "\u00C9\u0301 \n";
    EXPECT_FALSE(TextTransformService::wouldApply(TextTransform::uppercase, upper));
    EXPECT_TRUE(TextTransformService::wouldApply(TextTransform::uppercase, upper + "\u00E9"));
    EXPECT_TRUE(TextTransformService::wouldApply(TextTransform::lowercase, upper));
    EXPECT_FALSE(TextTransformService::wouldApply(TextTransform::capitalize, upper));
    // The text so far ends in a line break, so these two capitals form a new word. Its second
    // letter would be lowered, which makes capitalize worth offering.
    EXPECT_TRUE(TextTransformService::wouldApply(TextTransform::capitalize, upper + "\u00C9\u00C9"));
}

TEST(TextTransformService, DeepJSONIsNotFormatted) {
    // Far deeper than any JSON writer writes: refused, not a crash.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_FALSE(TextTransformService::wouldApply(TextTransform::jsonFormat, deep));
    EXPECT_EQ(TextTransformService::apply(TextTransform::jsonFormat, deep), std::nullopt);
    // Valid brackets at a modest depth must be offered, since the pretty form differs from this
    // single line. Together with the case above it places the depth limit at 100 or more and below
    // 100,000.
    const std::string nested = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(TextTransformService::wouldApply(TextTransform::jsonFormat, nested));
}

TEST(TextTransformService, MenuGroupsHoldEveryTransformOnce) {
    std::vector<TextTransform> flat;
    for (const auto& group : TextTransformService::menuGroups()) flat.insert(flat.end(), group.begin(), group.end());
    // Equal sizes plus a count of one for each listed transform rule out missing, doubled and
    // unlisted entries alike.
    ASSERT_EQ(flat.size(), allTextTransforms.size());
    for (const auto transform : allTextTransforms) {
        EXPECT_EQ(std::count(flat.begin(), flat.end(), transform), 1) << static_cast<int>(transform);
    }
    // Comparing vectors also fixes the order inside the second group, which the counts above
    // ignore.
    EXPECT_EQ(TextTransformService::menuGroups()[1],
              (std::vector{TextTransform::removeWhitespace, TextTransform::minify, TextTransform::reverse}));
}

TEST(TextTransformService, SmartConversionAnswersOnlyForItsSeven) {
    // The catalogue row upperOfLower shows that wouldApply says yes to this same pair. The false
    // here comes from the kind of transform, not from the text.
    EXPECT_FALSE(TextTransformService::wouldApplySmartConversion(TextTransform::uppercase, "abc"));
    EXPECT_TRUE(TextTransformService::wouldApplySmartConversion(TextTransform::convertToJSON, "a,b\n1,2"));
}

// Fills in what these tests vary, the content and its types, and leaves the other members at their
// defaults. Plain text is the default type because a clip with no suitable type is offered
// nothing.
VelmoraItem clip(std::string content, ClipboardContentTypeSet types = {Type::text}) {
    VelmoraItem item;
    item.id = "clip";
    item.content = std::move(content);
    item.contentTypes = types;
    return item;
}

struct ApplicableCase {
    const char* name;
    std::string content;
    ClipboardContentTypeSet types;
    std::vector<TextTransform> offered;
};

void PrintTo(const ApplicableCase& c, std::ostream* os) { *os << c.name; }

class ApplicableTable : public ::testing::TestWithParam<ApplicableCase> {};

// The vectors are compared element by element, so a transform in the wrong position fails just
// like a missing one.
TEST_P(ApplicableTable, OffersInMenuOrder) {
    EXPECT_EQ(TextTransformService::applicableTransforms(clip(GetParam().content, GetParam().types)),
              GetParam().offered);
}

// An image or file type empties the list even beside text or code, and rtf alone is not enough to
// offer anything. The remaining rows show how transforms drop out one by one: "A B" is already
// capitalized, its single inner space leaves minify nothing to do, and its component encoding
// equals the URL encoding. The html type adds Markdown to a clip whose content has no tags.
INSTANTIATE_TEST_SUITE_P(
    Clips, ApplicableTable,
    ::testing::Values(ApplicableCase{"empty", "", {Type::text}, {}},
                      ApplicableCase{"textAndImage", "abc", {Type::text, Type::image}, {}},
                      ApplicableCase{"codeAndFile", "abc", {Type::code, Type::file}, {}},
                      ApplicableCase{"rtfOnly", "abc", {Type::rtf}, {}},
                      ApplicableCase{"plain",
                                     "abc",
                                     {Type::text},
                                     {TextTransform::uppercase, TextTransform::capitalize, TextTransform::reverse,
                                      TextTransform::base64Encode}},
                      ApplicableCase{"spacedUpper",
                                     "A B",
                                     {Type::url},
                                     {TextTransform::lowercase, TextTransform::removeWhitespace, TextTransform::reverse,
                                      TextTransform::base64Encode, TextTransform::urlEncode}},
                      ApplicableCase{"table",
                                     "a,b\n1,2",
                                     {Type::text},
                                     {TextTransform::uppercase, TextTransform::capitalize, TextTransform::minify,
                                      TextTransform::reverse, TextTransform::base64Encode, TextTransform::urlEncode,
                                      TextTransform::urlEncodeComponent, TextTransform::convertToJSON}},
                      // An HTML clip is offered Markdown without its text being looked at.
                      ApplicableCase{"htmlTypeOffersMarkdown",
                                     "ABC",
                                     {Type::html},
                                     {TextTransform::lowercase, TextTransform::capitalize, TextTransform::reverse,
                                      TextTransform::base64Encode, TextTransform::convertToMarkdown}},
                      ApplicableCase{"htmlText",
                                     "<P>X</P>",
                                     {Type::text},
                                     {TextTransform::lowercase, TextTransform::capitalize, TextTransform::reverse,
                                      TextTransform::base64Encode, TextTransform::urlEncode,
                                      TextTransform::urlEncodeComponent, TextTransform::convertToMarkdown}}));

// A large clip: its expensive tests see the first 16,384 characters only, its
// cheap tests the whole text.
class ProbeWindow : public ::testing::Test {
protected:
    // A table of at most `bytes` bytes. With the default rows, a header of 4
    // characters and rows of 11, the window ends one character into a row:
    // that cut row must be left out.
    static std::string tableOfBytes(std::size_t bytes, std::string_view row = "1234567,89\n") {
        // Whole rows are added while they fit, so the text ends in a line break. With the default
        // row, 4 + 1,489 * 11 = 16,383 characters lie before the cut, and one character of the
        // next row falls inside the window of 16,384.
        std::string text = "a,b\n";
        while (text.size() + row.size() <= bytes) text += row;
        return text;
    }
};

TEST_F(ProbeWindow, TableJudgedOnWholeLinesOfTheWindow) {
    std::string content = tableOfBytes(20'000);
    // The generated table ends at 19,991 bytes, so this unclosed quote lies beyond the window and
    // cannot affect the offer.
    content += "broken,\"never closed";
    ASSERT_GE(content.size(), 20'000u);
    const auto offered = TextTransformService::applicableTransforms(clip(content));
    EXPECT_NE(std::find(offered.begin(), offered.end(), TextTransform::convertToJSON), offered.end());
    // The whole text is no table, and applying says so.
    EXPECT_EQ(TextTransformService::apply(TextTransform::convertToJSON, content), std::nullopt);
}

TEST_F(ProbeWindow, TableBrokenInsideTheWindowIsNotOffered) {
    // The ragged third field stands on the second line, well inside the window. substr(4) drops
    // the generated header, since the prefix brings its own, and the 19,997 characters left still
    // make a large clip.
    std::string content = "a,b\n1,2,3\n" + tableOfBytes(20'000).substr(4);
    const auto offered = TextTransformService::applicableTransforms(clip(content));
    EXPECT_EQ(std::find(offered.begin(), offered.end(), TextTransform::convertToJSON), offered.end());
}

TEST_F(ProbeWindow, CharactersNotBytesMakeAClipLarge) {
    // Fewer than 16,385 characters in about 25,000 bytes: not large, so the
    // whole text is converted, and its broken end keeps Convert to JSON away.
    std::string content = tableOfBytes(25'000, "\u00E9\u00E9\u00E9,\u00E9\u00E9\n");
    content += "broken,\"never closed";
    // These two checks guard the premise. Each row has 7 characters in 12 bytes, so 2,083 rows
    // with header and broken end come to 14,605 characters in 25,020 bytes: under the limit by
    // characters, over it by bytes.
    ASSERT_LE(Text::characterCount(content), TextTransformService::probeLength);
    ASSERT_GT(content.size(), TextTransformService::probeLength);
    const auto offered = TextTransformService::applicableTransforms(clip(content));
    EXPECT_EQ(std::find(offered.begin(), offered.end(), TextTransform::convertToJSON), offered.end());
}

TEST_F(ProbeWindow, CheapTestsSeeTheWholeText) {
    std::string content(20'000, 'a');
    // The one capital stands after 20,000 other characters, outside the window, and lowercase must
    // still be offered.
    content += 'B';
    const auto offered = TextTransformService::applicableTransforms(clip(content));
    EXPECT_NE(std::find(offered.begin(), offered.end(), TextTransform::lowercase), offered.end());
}

TEST_F(ProbeWindow, MarkdownJudgedOnTheWindow) {
    const std::string words(20'000, 'w');
    const auto early = TextTransformService::applicableTransforms(clip("<p>x</p>" + words));
    EXPECT_NE(std::find(early.begin(), early.end(), TextTransform::convertToMarkdown), early.end());
    // The same tags now begin at character 20,000, past the window, so the offer has to disappear.
    const auto late = TextTransformService::applicableTransforms(clip(words + "<p>x</p>"));
    EXPECT_EQ(std::find(late.begin(), late.end(), TextTransform::convertToMarkdown), late.end());
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// These need the real data detector; their suite name carries "RequiresDataDetector".
bool offers(const std::vector<TextTransform>& offered, TextTransform transform) {
    // Tests membership alone; the order of the offers is not judged here.
    return std::find(offered.begin(), offered.end(), transform) != offered.end();
}

TEST(ExtractionOffersRequiresDataDetector, LinksAndAddressesOfferedAndApplied) {
    const std::string text = "Mail ann@example.com or see https://a.example/x";
    const auto offered = TextTransformService::applicableTransforms(clip(text));
    EXPECT_TRUE(offers(offered, TextTransform::extractLinks));
    EXPECT_TRUE(offers(offered, TextTransform::extractEmailAddresses));
    // The text holds a mail address and a web link, and each transform must return its own kind
    // without the other.
    EXPECT_EQ(TextTransformService::apply(TextTransform::extractLinks, text), "https://a.example/x");
    EXPECT_EQ(TextTransformService::apply(TextTransform::extractEmailAddresses, text), "ann@example.com");
    // A text that is nothing but its one link is not changed by extracting it.
    EXPECT_FALSE(TextTransformService::wouldApply(TextTransform::extractLinks, "https://a.example/x"));
}

TEST(ExtractionOffersRequiresDataDetector, LargeClipsAreProbedInTheirWindow) {
    const std::string filler(20'000, 'w');
    const auto early = TextTransformService::applicableTransforms(clip("see https://a.example/x " + filler + "."));
    EXPECT_TRUE(offers(early, TextTransform::extractLinks));
    // The link starts after the filler, outside the window, so it is not offered. A missing offer
    // on a large clip therefore does not mean that applying the transform would find nothing.
    const auto late = TextTransformService::applicableTransforms(clip(filler + " see https://a.example/x"));
    EXPECT_FALSE(offers(late, TextTransform::extractLinks));
    // Applying reads the whole text.
    EXPECT_EQ(TextTransformService::apply(TextTransform::extractLinks, filler + " see https://a.example/x"),
              "https://a.example/x");
}

} // namespace
} // namespace velmora
