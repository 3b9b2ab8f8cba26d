/*
 * Checks how a clip's content types and raw text are turned into the shape of a popup row: its
 * kind, the text it shows, and a detail such as a file extension or a code language. Most checks
 * go through classifyContent; the trimming and cutting of the text and the reading of an extension
 * are also checked on their own. Inputs and expected results are literals held inside each test,
 * so the tests share no state and need no order.
 */
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/popup/RowShapeClassification.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

using Kind = PopupRowShape::Kind;
using CT = ClipboardContentType;

// The count is of pieces, not bytes: a two-byte letter repeated 6000 times gives 12,000 bytes,
// which is what lets the cut tests tell characters from bytes.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct RowShapeCase {
    const char* name;
    ClipboardContentTypeSet types;
    std::string content;
    Kind kind;
    std::string text;
    std::string detail;
};

// The rows with two possible answers fix the precedence: an image type wins over a link text, and
// a colour or JSON text wins over the file type. A path is a file row only when the clip carries
// the file type; the same path typed as text stays plain.
TEST(RowShapeClassificationTest, EachTestInItsOrder) {
    const std::string path = "/home/ann/Reports/Q3 summary.pdf";
    // A colour needs exactly three or six hex digits, so "123456" is a colour and "12345" is not.
    // The JSON test does not need valid JSON: "[draft].txt" passes it.
    const RowShapeCase cases[] = {
        {"hexWithHashTrimmed", {CT::text}, "  #1A2B3C \n", Kind::color, "#1A2B3C", ""},
        {"threeDigitsNoHash", {CT::text}, "fa0", Kind::color, "fa0", ""},
        {"allDigitsIsColour", {CT::text}, "123456", Kind::color, "123456", ""},
        {"colourBeatsFileType", {CT::file}, "abc", Kind::color, "abc", ""},
        {"fiveHexDigitsArePlain", {CT::text}, "12345", Kind::plain, "12345", ""},
        {"link", {CT::text}, "https://example.com/a?b=1", Kind::url, "https://example.com/a?b=1", ""},
        {"plainHttpLink", {CT::text}, " http://example.com\n", Kind::url, "http://example.com", ""},
        {"capitalSchemeIsNoLink", {CT::text}, "HTTPS://EXAMPLE.COM", Kind::plain, "HTTPS://EXAMPLE.COM", ""},
        {"imageWinsOverEverything", {CT::image, CT::file}, "https://example.com", Kind::image, "", ""},
        {"fileWithExtension", {CT::file}, path, Kind::file, path, "pdf"},
        {"fileWithoutExtension", {CT::file}, "/home/ann/Notes", Kind::file, "/home/ann/Notes", ""},
        {"pathWithoutFileTypeIsPlain", {CT::text}, path, Kind::plain, path, ""},
        {"objectIsJSON", {CT::text}, "{\"name\": \"Ann\", \"age\": 30}", Kind::json,
         "{\"name\": \"Ann\", \"age\": 30}", ""},
        {"arrayIsJSON", {CT::text}, "[1, 2, 3]", Kind::json, "[1, 2, 3]", ""},
        {"jsonBeatsFileType", {CT::file}, "[draft].txt", Kind::json, "[draft].txt", ""},
        {"emptyIsPlain", {CT::text}, " \n\t", Kind::plain, "", ""},
        {"proseIsPlain", {CT::text}, "Lunch at noon?", Kind::plain, "Lunch at noon?", ""},
    };
    for (const RowShapeCase& c : cases) {
        const PopupRowShape shape = RowShapeClassification::classifyContent(c.types, c.content);
        EXPECT_EQ(shape.kind, c.kind) << c.name;
        EXPECT_EQ(shape.text, c.text) << c.name;
        EXPECT_EQ(shape.detail, c.detail) << c.name;
        // Guards against a colour left on a row of another kind. Rows that are colours have their
        // value checked in the next test.
        if (c.kind != Kind::color) {
            EXPECT_FALSE(shape.color.has_value()) << c.name;
        }
    }
}

// The shown text keeps the form the user copied, while the colour is parsed from a form with "#"
// added where it was absent. So "0f0" is shown unchanged, yet its colour equals that of "#0f0",
// whose digits double to 00FF00.
TEST(RowShapeClassificationTest, ColourIsBuiltFromTheTextWithAHashInFront) {
    const PopupRowShape withHash = RowShapeClassification::classifyContent({CT::text}, " #FF8000\n");
    // ASSERT stops the test here if there is no colour, because the next line dereferences the
    // optional.
    ASSERT_TRUE(withHash.color.has_value());
    EXPECT_EQ(withHash.color->hexString(), "FF8000");

    const PopupRowShape noHash = RowShapeClassification::classifyContent({CT::text}, "0f0");
    EXPECT_EQ(noHash.text, "0f0");
    ASSERT_TRUE(noHash.color.has_value());
    EXPECT_EQ(noHash.color, RGBAColor::fromHex("#0f0"));
    EXPECT_EQ(noHash.color->hexString(), "00FF00");
}

TEST(RowShapeClassificationTest, CodeCarriesItsLanguageAndIsTestedBeforeJSON) {
    const std::string python = "import os\n\ndef main():\n    return os.getcwd()\n";
    const PopupRowShape code = RowShapeClassification::classifyContent({CT::text}, python);
    EXPECT_EQ(code.kind, Kind::code);
    EXPECT_EQ(code.detail, "python");
    EXPECT_EQ(code.text, "import os\n\ndef main():\n    return os.getcwd()");

    // Starts with "[" but the code test accepts it first.
    const std::string script = "[1, 2, 3].forEach(function (n) {\n  console.log(n);\n});";
    // The opening bracket alone could make this a JSON row, as "[draft].txt" shows above, so this
    // fails if the two tests change places.
    EXPECT_EQ(RowShapeClassification::classifyContent({CT::text}, script).kind, Kind::code);
    // A link is never tested for code.
    EXPECT_EQ(RowShapeClassification::classifyContent({CT::code}, "https://example.com/x.js?a=1;b=2").kind,
              Kind::url);
}

struct ShownTextCase {
    const char* name;
    std::string content;
    std::string expected;
};

// A character here is what a reader sees as one: "e" plus a combining accent is three bytes and
// two code points but counts once, so its 5000 characters keep 15,000 bytes. White space is judged
// against the whole text, not the cut piece, which is why the same trailing space is kept in one
// case and dropped in another.
TEST(RowShapeClassificationTest, ShownTextIsTrimmedThenCutAtFiveThousandCharacters) {
    const ShownTextCase cases[] = {
        {"longClipCut", "  \n" + std::string(12'000, 'a'), std::string(5000, 'a')},
        {"cutCountsCharactersNotBytes", repeated("\xC3\xA9", 6000), repeated("\xC3\xA9", 5000)},
        {"combiningMarkStaysWithItsLetter", repeated("e\xCC\x81", 6000), repeated("e\xCC\x81", 5000)},
        // The cut falls on a space inside the text: the space stays, as text follows it.
        {"cutOnInnerSpaceKept", std::string(4999, 'x') + " " + std::string(10, 'y'), std::string(4999, 'x') + " "},
        // Only white space lies past the cut: the end is trimmed.
        {"trailingSpacePastCut", std::string(4990, 'x') + std::string(40, ' '), std::string(4990, 'x')},
        {"exactlyFiveThousandThenNewline", std::string(5000, 'x') + "\n\n", std::string(5000, 'x')},
        {"innerNewlinesKept", "\n a\n\nb \n", "a\n\nb"},
        {"noBreakSpaceTrimmed", "\xC2\xA0word\xE2\x80\xA8", "word"},
        {"empty", "", ""},
    };
    for (const ShownTextCase& c : cases) {
        EXPECT_EQ(RowShapeClassification::shownText(c.content), c.expected) << c.name;
    }
    // The same limit reaches the row through classifyContent. The letter "a" is also a hex digit,
    // so this shows that a long run of them is no colour.
    const PopupRowShape longShape = RowShapeClassification::classifyContent({CT::text}, std::string(12'000, 'a'));
    EXPECT_EQ(longShape.kind, Kind::plain);
    EXPECT_EQ(longShape.text, std::string(5000, 'a'));
}

// Just the last path component counts, so "/a.b/c" has no extension, and a trailing slash is
// ignored. A leading dot or a final dot gives none, letter case is kept, and of several paths on
// separate lines the last one decides.
TEST(RowShapeClassificationTest, PathExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/report.PDF", "PDF"}, {"/a/b/archive.tar.gz", "gz"}, {"/Applications/Editor.app/", "app"},
        {"/home/ann/.profile", ""}, {"/home/ann/notes.", ""},      {"/a.b/c", ""},
        {"file:///tmp/x.png", "png"}, {"/", ""},                   {"", ""},
        {"/a/one.txt\n/a/two.csv", "csv"},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(RowShapeClassification::pathExtension(path), extension) << path;
    }
}

} // namespace
} // namespace velmora
