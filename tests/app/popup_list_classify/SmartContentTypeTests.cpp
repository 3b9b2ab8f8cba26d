/*
 * Checks how a text is sorted into one content type, such as code, JSON, CSV or a link, and which
 * name and symbol stand for that type. The same is done for file extensions, which lead straight
 * to a symbol name. The last test joins the two halves: it collects symbol names from both tables
 * and looks for an icon file for each in the source tree.
 */
#include "app/popup/FileTypeIcon.hpp"
#include "app/popup/SmartContentTypeDetector.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velmora {
namespace {

using ST = SmartContentType;

struct SmartTypeCase {
    const char* name;
    std::string text;
    ST expected;
};

TEST(SmartContentTypeDetectorTest, FirstTestThatHoldsDecides) {
    // CSV needs at least two lines, and the first three must have equal field counts of three or
    // more. "a,b,c", "d,e,f", "g,h" gives 3, 3, 2 and fails, while a short fourth line goes
    // unread. With CRLF, the two characters each end a line, so an empty line lies between the
    // rows and breaks the match.
    const SmartTypeCase cases[] = {
        {"code", "import os\n\ndef main():\n    return os.getcwd()\n", ST::code},
        {"emptyBraces", "{}", ST::json},
        {"emptyBrackets", " [ ]\n", ST::json},
        {"objectWithWhitespace", "\n{\"a\": 1}\n", ST::json},
        {"openOnlyIsNotJSON", "{\"a\": 1", ST::text},
        {"elementWithoutClosingTag", "<br>", ST::text},
        {"elementWithClosingTag", "<p>Hello</p>", ST::xml},
        {"underscoreIsMarkdown", "snake_case", ST::markdown},
        {"asteriskIsMarkdown", "very*important", ST::markdown},
        {"heading", "# Title", ST::markdown},
        {"bracketBeatsCSV", "a,b,[c]\nd,e,f", ST::markdown},
        {"twoLinesOfThree", "name,age,city\nAnn,30,Oslo", ST::csv},
        {"twoLinesOfTwo", "name,age\nAnn,30", ST::text},
        {"thirdLineShort", "a,b,c\nd,e,f\ng,h", ST::text},
        {"secondLineShort", "a,b,c\nd,e", ST::text},
        {"onlyFirstThreeLinesCompared", "a,b,c\nd,e,f\ng,h,i\nj", ST::csv},
        {"crlfMakesAnEmptyLine", "a,b,c\r\nd,e,f", ST::text},
        {"singleLineIsNotCSV", "a,b,c,d", ST::text},
        {"linkWithScheme", "https://example.com/path", ST::link},
        {"linkBeatsEmail", "mailto:ann@example.com", ST::link},
        {"emailAddress", "ann@example.com", ST::email},
        {"whitespaceIsNeverALink", "see https://example.com today", ST::text},
        {"whitespaceEmail", "write to ann@example.com", ST::email},
        {"hexColour", "#FFCC00", ST::color},
        {"shortHexColour", "fc0", ST::color},
        {"fourHexDigits", "#ffcc", ST::text},
        {"prose", "Lunch at noon", ST::text},
        {"empty", "", ST::text},
    };
    for (const SmartTypeCase& c : cases) {
        EXPECT_EQ(SmartContentTypeDetector::detectContentType(c.text), c.expected) << c.name;
    }
}

TEST(SmartContentTypeDetectorTest, HexColour) {
    // Outer white space is dropped and one "#" may lead; then exactly three or six ASCII hex
    // digits must remain. "#ab c" fails because inner space is not removed, and "##abc" because
    // one "#" is left over.
    const std::pair<const char*, bool> cases[] = {
        {"#abc", true},   {"ABCDEF", true},  {" #a1B2c3\n", true}, {"123", true},
        {"#abcd", false}, {"abcde", false},  {"#ggg", false},      {"##abc", false},
        {"#ab c", false}, {"", false},       {"#", false},         {"#abcdef0", false},
        {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", false}, // full-width digits are not hex digits
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(SmartContentTypeDetector::isHexColor(text), expected) << text;
    }
}

TEST(SmartContentTypeTest, NamesAndSymbols) {
    struct Row {
        ST type;
        const char* displayName;
        const char* icon;
    };
    // Written out by hand, not taken from the enum, so a new type goes unchecked until it gets a
    // row here and a place in the icon list of the last test. Code and XML share one symbol.
    const Row rows[] = {
        {ST::text, "Text", "doc.text"},
        {ST::code, "Code", "chevron.left.forwardslash.chevron.right"},
        {ST::image, "Image", "photo"},
        {ST::link, "Link", "link"},
        {ST::color, "Color", "paintpalette"},
        {ST::file, "File", "doc"},
        {ST::json, "JSON", "curlybraces"},
        {ST::markdown, "Markdown", "textformat"},
        {ST::csv, "CSV", "tablecells"},
        {ST::xml, "XML", "chevron.left.forwardslash.chevron.right"},
        {ST::email, "Email", "envelope"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SmartContentTypes::displayName(row.type), row.displayName);
        EXPECT_EQ(SmartContentTypes::icon(row.type), row.icon) << row.displayName;
    }
}

// Extensions are compared without regard to case and are given without their dot, so ".pdf" counts
// as unknown.
TEST(FileTypeIconTest, ExtensionTable) {
    struct Row {
        const char* extension;
        bool isDirectory;
        const char* symbol;
    };
    // An unknown extension on a plain file gives "doc.fill", the same symbol as "pdf", so the
    // "pdf" rows would still pass if that entry were lost.
    const Row rows[] = {
        {"pdf", false, "doc.fill"},      {"PDF", false, "doc.fill"},       {"docx", false, "doc.richtext"},
        {"rtf", false, "doc.richtext"},  {"XLSX", false, "tablecells"},    {"csv", false, "tablecells"},
        {"pptx", false, "play.rectangle"}, {"7z", false, "doc.zipper"},    {"gz", false, "doc.zipper"},
        {"JPG", false, "photo"},         {"heic", false, "photo"},         {"Mkv", false, "video"},
        {"flac", false, "music.note"},   {"txt", false, "doc.text"},       {"htm", false, "globe"},
        {"xml", false, "chevron.left.chevron.right"}, {"json", false, "curlybraces"},
        {"dmg", false, "externaldrive"}, {"pkg", false, "shippingbox"},
        // A directory with a known extension gets that extension's symbol.
        {"app", true, "app"},            {"zip", true, "doc.zipper"},
        // Only unknown extensions look at whether it is a directory.
        {"swift", true, "folder"},       {"swift", false, "doc.fill"},     {"", true, "folder"},
        {"", false, "doc.fill"},         {".pdf", false, "doc.fill"},      {"tif", false, "doc.fill"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FileTypeIcon::symbolName(row.extension, row.isDirectory), row.symbol)
            << row.extension << (row.isDirectory ? " (directory)" : "");
    }
}

// Every symbol these tables name is drawn from a shipped icon of its own, never the fallback.
TEST(FileTypeIconTest, EveryNamedSymbolShipsAnIcon) {
    std::vector<std::string> names;
    for (const char* extension : {"pdf", "doc", "xls", "ppt", "zip", "png", "mp4", "mp3", "txt", "rtf", "html",
                                  "xml", "json", "csv", "app", "dmg", "pkg", "unknown"}) {
        names.emplace_back(FileTypeIcon::symbolName(extension, false));
    }
    // The second fallback: an unknown extension on a directory leads to the folder symbol, which
    // the loop above cannot reach because it passes false.
    names.emplace_back(FileTypeIcon::symbolName("unknown", true));
    for (ST type : {ST::text, ST::code, ST::image, ST::link, ST::color, ST::file, ST::json, ST::markdown, ST::csv,
                    ST::xml, ST::email}) {
        names.emplace_back(SmartContentTypes::icon(type));
    }
    // VELMORA_SOURCE_DIR has to be set by the build as a string. The icons are read from the
    // source tree, so the tree must be present when the test runs.
    const std::filesystem::path icons = std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" / "icons";
    for (const std::string& name : names) {
        // The suffix is appended to the name and not set with replace_extension, since symbol
        // names contain dots: "doc.text" would turn into "doc.svg". A missing file gives false,
        // and the failure prints the symbol's name.
        EXPECT_TRUE(std::filesystem::is_regular_file(icons / (name + ".svg"))) << name;
    }
}

} // namespace
} // namespace velmora
