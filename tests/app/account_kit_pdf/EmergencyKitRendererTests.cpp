/*
 * Renders Emergency Kit pages as PDF and checks them at three depths: the small formatting
 * functions, the bytes of the file, and the words a reader sees. A spec goes through kitText to a
 * byte string, contentOf cuts the page's drawing commands out of it, and linesOf splits these so
 * that hasLine can look for exact commands. expectConsistentStructure checks the cross-reference
 * table separately, and pageText turns drawn text back into UTF-8 to compare it with the
 * plain-text kit. Expected shapes are built with the renderer's own roundedRect and number
 * formatters, so the tests that pin literal output for those shapes carry the later ones. The last
 * test covers the QR modules and the image made from them.
 */
#include "KitPDFSupport.hpp"

#include "app/account/EmergencyKitRenderer.hpp"
#include "app/account/RecoveryKitQRCode.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"
#include "core/account/keys/EmergencyKitWording.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace velmora {
namespace kit_renderer_tests {

using R = EmergencyKitRenderer;
using testing::asText;

const std::string recoveryHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Secret keys in these tests are made from an address, and a kit is refused when its key belongs
// to another one. A test that changes the address must therefore change the key with it.
const std::string email = "dana@example.com";
// 2026-03-05T12:00:00Z
const Date generatedAt = Date::fromTimeIntervalSince1970(1772712000);

// Wraps SetupCodeLink::make in the callable that pdfData expects, address first and key second. An
// empty callable is also accepted, and the page then has no setup block.
R::SetupLinkMaker linkMaker() {
    return [](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); };
}

// A refused kit comes back as an empty string, so callers that expect a page should assert that it
// is not empty before they parse it.
std::string kitText(const EmergencyKitSpec& spec) {
    const std::optional<Bytes> data = R::pdfData(spec, linkMaker(), "help@velmora.test");
    return data ? asText(*data) : std::string();
}

// The content stream of a written file, found through its /Length.
std::string contentOf(const std::string& file) {
    // Object 4 holds the page's content. The search text includes the writer's exact spacing, so a
    // change of layout there makes this return an empty string.
    const std::size_t at = file.find("4 0 obj\n<< /Length ");
    if (at == std::string::npos) return {};
    const std::size_t digits = at + std::string_view("4 0 obj\n<< /Length ").size();
    // stoul stops at the first character that is no digit, so the rest of the file after the
    // number does no harm: "5 >>" gives 5.
    const std::size_t length = std::stoul(file.substr(digits));
    const std::size_t start = file.find(" >>\nstream\n", digits) + std::string_view(" >>\nstream\n").size();
    // The cut relies on the declared length and not on a search for "endstream", so a wrong
    // /Length shows up as wrong content.
    return file.substr(start, length);
}

// The piece after the last line feed is kept even when it is empty. Empty content thus gives one
// empty line, and front() is valid on the result of any input.
std::vector<std::string> linesOf(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= content.size()) {
        const std::size_t end = content.find('\n', start);
        lines.push_back(content.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Compares whole lines, so operators, colours, font size and coordinates must all match to the
// last printed decimal.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every cross-reference entry, checked against the bytes it points at.
void expectConsistentStructure(const std::string& file, std::size_t objects) {
    // The ASSERT checks below leave this helper and not the test that called it, so a caller goes
    // on after a broken structure is reported.
    SCOPED_TRACE(file.substr(0, 200));
    ASSERT_TRUE(file.starts_with("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
    const std::size_t startxrefAt = file.rfind("startxref\n");
    ASSERT_NE(startxrefAt, std::string::npos);
    // The number after "startxref\n", which is 10 characters long, is the byte offset of the
    // table. Starting from it tests that pointer as well as the table.
    const std::size_t xref = std::stoul(file.substr(startxrefAt + 10));
    ASSERT_EQ(file.substr(xref, 5), "xref\n");
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Seven objects give "0 8".
    const std::string count = "xref\n0 " + std::to_string(objects + 1) + "\n0000000000 65535 f \n";
    ASSERT_EQ(file.substr(xref, count.size()), count);
    for (std::size_t i = 0; i < objects; ++i) {
        // An entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space,
        // the letter, a space and a line feed. The fixed width is what allows entry i to be found
        // by multiplication.
        const std::string entry = file.substr(xref + count.size() + 20 * i, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n");
        const std::size_t offset = std::stoul(entry.substr(0, 10));
        // Entry i describes object i + 1, since the free entry is already part of count. The 7
        // added to the digits is the length of " 0 obj\n".
        EXPECT_EQ(file.substr(offset, std::to_string(i + 1).size() + 7), std::to_string(i + 1) + " 0 obj\n");
    }
    // Comparing the very end of the file also rules out stray bytes after the end marker.
    EXPECT_TRUE(file.ends_with("trailer\n<< /Size " + std::to_string(objects + 1) + " /Root 1 0 R >>\nstartxref\n" +
                               std::to_string(xref) + "\n%%EOF\n"));
    // The first three objects never change, nor do their offsets.
    EXPECT_EQ(file.substr(xref + count.size(), 60), "0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n");
    // /Length counts the content alone, between the line feeds around it.
    const std::string content = contentOf(file);
    // The 11 is the length of " >>\nstream\n", which leaves contentAt on the first content byte.
    const std::size_t contentAt = file.find(" >>\nstream\n", file.find("4 0 obj\n")) + 11;
    EXPECT_EQ(file.substr(contentAt, content.size()), content);
    // This is what catches a /Length that is off by one: the 11 bytes after the content would then
    // no longer line up with the line feed and "endstream".
    EXPECT_EQ(file.substr(contentAt + content.size(), 11), "\nendstream\n");
}

// Characters in the table become octal escapes of their WinAnsi byte: U+00E9 is byte 233, written
// \351. What cannot be shown becomes one "?" per character, so a letter with a combining accent
// gives a single mark, while three control characters give three. Parentheses and backslashes are
// escaped because they would otherwise end or alter the literal.
TEST(EmergencyKitTextTest, StringLiteralsAreWinAnsiInAscii) {
    const struct {
        std::string text;
        std::string literal;
    } cases[] = {
        {"a(b)c\\d", "(a\\(b\\)c\\\\d)"},
        {"\u00E9", "(\\351)"},
        {"e\u0301", "(?)"}, // two scalars in one character
        {"\u2014", "(\\227)"},
        {"\u2026\u2018\u201D", "(\\205\\221\\224)"},
        {"\u2013\u2019\u201C\u2022", "(\\226\\222\\223\\225)"},
        {"\t", "(?)"},
        {"\n", "(?)"},
        {"\u20AC", "(?)"}, // outside the table: shown as a visible "?"
        {"\u0080\u009F\u007F", "(?"
                               "?"
                               "?)"}, // control characters
        {"\u00A0\u00FF", "(\\240\\377)"},
        {"Ж@x.y", "(?@x.y)"},
        {std::string("\xFF", 1), "(?)"}, // not UTF-8
        {"", "()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(R::pdfStringLiteral(c.text), c.literal);
    }
}

TEST(EmergencyKitTextTest, MeasuresAndWrapsByHelveticaMetrics) {
    EXPECT_EQ(R::textWidth("", 10), 0);
    EXPECT_NEAR(R::textWidth("\u00E9", 10), 5.56, 1e-9);
    // Helvetica widths are given in thousandths of the font size, so at size 1000 the result is
    // the plain sum of the eight widths, 4640. Each term is one character, in order, from the
    // space to "~".
    EXPECT_NEAR(R::textWidth(" 0AWaim~", 1000), 278 + 556 + 667 + 944 + 556 + 222 + 833 + 584, 1e-6);

    // Text without a word gives no lines at all, not one empty line.
    EXPECT_TRUE(R::wrap("", 11, 100).empty());
    EXPECT_TRUE(R::wrap(" \t\n ", 11, 100).empty());
    // A word wider than the limit is not split. It stays whole on a line of its own, so callers
    // that need it to fit have to reduce the size.
    EXPECT_EQ(R::wrap("unbreakablewordthatislong", 11, 20), std::vector<std::string>{"unbreakablewordthatislong"});
    // Runs of white space shrink to one space when words are joined.
    EXPECT_EQ(R::wrap("a  b", 11, 100), std::vector<std::string>{"a b"});
    // "aa aa" is 6.116 + 3.058 + 6.116 = 15.29 points at size 11: exactly at the limit stays one line.
    const double both = R::textWidth("aa aa", 11);
    // The limit is taken from textWidth itself, because a typed 15.29 could fall on either side of
    // the computed sum. A thousandth of a point less already moves the second word down.
    EXPECT_EQ(R::wrap("aa aa", 11, both), std::vector<std::string>{"aa aa"});
    EXPECT_EQ(R::wrap("aa aa", 11, both - 0.001), (std::vector<std::string>{"aa", "aa"}));
    // The em space separates words too, and comes out as an ordinary space.
    EXPECT_EQ(R::wrap("one two\u2003three", 11, 1000), std::vector<std::string>{"one two three"});
}

TEST(EmergencyKitTextTest, ShapesColoursDatesAndFonts) {
    EXPECT_EQ(R::fill(R::brandGreen), "0.055 0.624 0.431 rg");
    EXPECT_EQ(R::stroke(R::boxOutline), "0.850 0.880 0.870 RG");
    // With radius 0 the four curves stay in the path, but their points all fall on the corner. The
    // path keeps the same sequence of operators for any radius tested here.
    EXPECT_EQ(R::roundedRect(1, 2, 3, 4, 0),
              "1.000 2.000 m 4.000 2.000 l 4.000 2.000 4.000 2.000 4.000 2.000 c 4.000 6.000 l "
              "4.000 6.000 4.000 6.000 4.000 6.000 c 1.000 6.000 l 1.000 6.000 1.000 6.000 1.000 6.000 c "
              "1.000 2.000 l 1.000 2.000 1.000 2.000 1.000 2.000 c h");
    // The path starts right of the lower left corner and runs counter-clockwise. The control
    // points lie 0.5523 of the radius beyond the straight edge, the usual Bézier fit for a quarter
    // circle: 16 + 4 × 0.5523 = 18.209, and 4 - 2.209 = 1.791.
    EXPECT_EQ(R::roundedRect(0, 0, 20, 10, 4),
              "4.000 0.000 m 16.000 0.000 l 18.209 0.000 20.000 1.791 20.000 4.000 c 20.000 6.000 l "
              "20.000 8.209 18.209 10.000 16.000 10.000 c 4.000 10.000 l 1.791 10.000 0.000 8.209 0.000 6.000 c "
              "0.000 4.000 l 0.000 1.791 1.791 0.000 4.000 0.000 c h");

    // Dates are written in UTC, so the machine's time zone cannot change the page. The second
    // value, 1767241800, is 16200 seconds after midnight UTC on 1 January 2026, which is 04:30.
    EXPECT_EQ(R::formattedDate(generatedAt), "March 5, 2026");
    // 23:30 on 31 December in New York is already the next year in UTC.
    EXPECT_EQ(R::formattedDate(Date::fromTimeIntervalSince1970(1767241800)), "January 1, 2026");

    // Each font name must lead back to its own font. The lookup is strict about case and gives
    // nullopt for a name that is not in the set.
    for (const auto font : {R::FontRef::regular, R::FontRef::bold, R::FontRef::mono}) {
        EXPECT_EQ(R::fontRef(R::rawValue(font)), font);
    }
    EXPECT_EQ(R::rawValue(R::FontRef::mono), "F3");
    EXPECT_EQ(R::fontRef("F4"), std::nullopt);
    EXPECT_EQ(R::fontRef("f1"), std::nullopt);
}

TEST(EmergencyKitFileTest, AssemblesTheObjectsByteForByte) {
    // Passing an annotation adds object 8 and the /Annots entry of the page.
    const std::string file = asText(R::assemblePDF("0 g f", std::string("<< /Type /Annot >>")));
    const std::string expected =
        "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R /F2 6 0 R "
        "/F3 7 0 R >> >> /Contents 4 0 R /Annots [8 0 R] >>\nendobj\n"
        "4 0 obj\n<< /Length 5 >>\nstream\n0 g f\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
        "6 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>\nendobj\n"
        "7 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>\nendobj\n"
        "8 0 obj\n<< /Type /Annot >>\nendobj\n"
        "xref\n0 9\n0000000000 65535 f \n0000000015 00000 n \n0000000064 00000 n \n0000000121 00000 n \n"
        "0000000283 00000 n \n0000000337 00000 n \n0000000434 00000 n \n0000000536 00000 n \n0000000631 00000 n \n"
        "trailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n665\n%%EOF\n";
    // The numbers can be checked by hand: the header is 15 bytes, so object 1 starts at 15. Object
    // 8 starts at 631 and takes 34 bytes, which puts the table at 665. Any change to an object's
    // text shifts the offsets after it.
    EXPECT_EQ(file, expected);

    // Empty content is still a valid stream: the length is 0, and the two line feeds around it
    // remain.
    const std::string plain = asText(R::assemblePDF("", std::nullopt));
    EXPECT_EQ(plain.find("/Annots"), std::string::npos);
    EXPECT_NE(plain.find("4 0 obj\n<< /Length 0 >>\nstream\n\nendstream\nendobj\n"), std::string::npos);
    expectConsistentStructure(plain, 7);
}

TEST(EmergencyKitFileTest, WorkedPageWithMasterPasswordAndSecretKey) {
    const std::string key = testing::fixedSecretKey(email);
    // The address is padded with white space on purpose of the checks below: the row and the link
    // must both hold it trimmed, and the key made for the bare address must still be accepted.
    const std::string file = kitText({recoveryHex, "  " + email + "\n", generatedAt, true, key});
    ASSERT_FALSE(file.empty());
    expectConsistentStructure(file, 8);
    const std::vector<std::string> lines = linesOf(contentOf(file));

    // Each drawn text is one line that sets its own colour, so the expected prefix starts with
    // "BT" and a fill colour.
    const std::string ink = "BT 0.055 0.086 0.075 rg ";
    const std::string muted = "BT 0.255 0.314 0.290 rg ";
    // The banner sets the margins: on a page 612 by 792, it runs from x 54 to 558 and its top is
    // at 738, so 54 points stay free at the left, right and top.
    EXPECT_EQ(lines.front(), "0.055 0.624 0.431 rg " + R::roundedRect(54, 678, 504, 60, 8) + " f");
    EXPECT_TRUE(hasLine(lines, "BT 1.000 1.000 1.000 rg /F2 25.00 Tf 78.00 699.00 Td (Velmora Emergency Kit) Tj ET"));
    // Introduction on two lines, then the three steps, the third on two lines.
    EXPECT_TRUE(hasLine(lines, ink + "/F1 11.00 Tf 54.00 632.00 Td (If you set up a new computer or forget your "
                                     "master password, you\\222ll need these details \\227 including your) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F1 11.00 Tf 54.00 617.50 Td (Secret Key and Recovery Key, which Velmora never "
                                     "holds and cannot recover for you.) Tj ET"));
    // Wrapped lines stand 14.5 points apart, as 632 and 617.5 do, or 566 and 551.5. A new step
    // adds 2 more, giving 599, 582.5 and 566.
    EXPECT_TRUE(hasLine(lines, ink + "/F1 11.00 Tf 54.00 599.00 Td (1.) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F1 11.00 Tf 54.00 582.50 Td (2.) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F1 11.00 Tf 54.00 566.00 Td (3.) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F1 11.00 Tf 72.00 599.00 Td (Print a copy of this kit, or save the PDF in a "
                                     "password manager.) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F1 11.00 Tf 72.00 551.50 Td (birth certificate\\).) Tj ET"));
    // The card: five rows, 255 to 525.
    EXPECT_TRUE(hasLine(lines, "0.925 0.965 0.949 rg 0.055 0.624 0.431 RG 1 w " +
                                   R::roundedRect(54, 255, 504, 270, 10) + " B"));
    EXPECT_TRUE(
        hasLine(lines, "BT 0.055 0.624 0.431 rg /F2 13.50 Tf 228.41 501.00 Td (Velmora Account Details) Tj ET"));
    // Labels step down by 46 points a row, from 479 to 295, and a value stands 21.5 below its
    // label: 433 - 21.5 = 411.5 for the address.
    EXPECT_TRUE(hasLine(lines, muted + "/F1 8.00 Tf 72.00 479.00 Td (WHERE TO SIGN IN) Tj ET"));
    EXPECT_TRUE(hasLine(lines, muted + "/F1 8.00 Tf 72.00 433.00 Td (EMAIL ADDRESS) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F1 10.50 Tf 80.00 411.50 Td (" + email + ") Tj ET"));
    EXPECT_TRUE(hasLine(lines, muted + "/F1 8.00 Tf 72.00 387.00 Td (SECRET KEY) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F3 10.50 Tf 80.00 365.50 Td (" + key + ") Tj ET"));
    EXPECT_TRUE(
        hasLine(lines, muted + "/F1 8.00 Tf 72.00 341.00 Td (PASSWORD \\(write on a printed copy only\\)) Tj ET"));
    // The password blank: a green box and no value.
    EXPECT_TRUE(
        hasLine(lines, "1.000 1.000 1.000 rg 0.055 0.624 0.431 RG 1 w " + R::roundedRect(70, 311, 472, 24, 4) + " B"));
    // A password value would stand at x 80 and 341 - 21.5 = 319.5. Nothing may be drawn there,
    // since the spec says that a password exists but the page leaves it to be written by hand.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("80.00 319.50 Td") != std::string::npos; }),
              0);
    EXPECT_TRUE(hasLine(
        lines,
        muted + "/F1 8.00 Tf 72.00 295.00 Td (RECOVERY KEY \\(opens your vault if you forget your password\\)) Tj ET"));
    // Courier advances 0.6 of the font size per character. From x 80 to 532 there are 452 points,
    // which 79 characters (64 digits and 15 separators) fill at 452 / (79 × 0.6) = 9.54, so the
    // size is below the 10.50 of the other values.
    EXPECT_TRUE(
        hasLine(lines, ink + "/F3 9.54 Tf 80.00 273.50 Td (" + EmergencyKitDocument::grouped(recoveryHex) + ") Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F2 11.50 Tf 54.00 227.00 Td (Need help?) Tj ET"));
    EXPECT_TRUE(hasLine(lines, ink + "/F1 10.00 Tf 54.00 211.00 Td (Contact Velmora at:) Tj ET"));
    EXPECT_TRUE(hasLine(lines, "BT 0.055 0.624 0.431 rg /F1 10.00 Tf 54.00 197.00 Td (help@velmora.test) Tj ET"));
    // The QR code from (250, 127) to (362, 239), its backing and the link area.
    EXPECT_TRUE(hasLine(lines, "1.000 1.000 1.000 rg 246.000 123.000 120.000 120.000 re f"));
    EXPECT_TRUE(hasLine(lines, ink + "/F2 11.50 Tf 382.00 227.00 Td (Setup Code) Tj ET"));
    EXPECT_TRUE(hasLine(lines, muted + "/F1 9.80 Tf 382.00 211.00 Td (In Velmora on your computer, click Use) Tj ET"));
    EXPECT_TRUE(
        hasLine(lines, muted + "/F1 9.80 Tf 382.00 198.00 Td (Emergency Kit PDF\\205 \\(or click this code) Tj ET"));
    EXPECT_TRUE(hasLine(lines, muted + "/F1 9.80 Tf 382.00 172.00 Td (and Secret Key.) Tj ET"));
    // Built from the bare address, so a match also shows that the renderer trims before it calls
    // the link maker. The clickable area covers the code and the text beside it, up to the right
    // margin at 558.
    const std::string link = *SetupCodeLink::make(email, key);
    EXPECT_NE(
        file.find("8 0 obj\n<< /Type /Annot /Subtype /Link /Rect [250.000 127.000 558.000 239.000] /Border [0 0 0] "
                  "/A << /Type /Action /S /URI /URI " +
                  R::pdfStringLiteral(link) + " >> >>\nendobj\n"),
        std::string::npos);

    // Every dark module is a square inside the code's area.
    const auto modules = RecoveryKitQRCode::makeModules(link, "M");
    ASSERT_TRUE(modules);
    std::size_t dark = 0;
    for (const auto& row : *modules) dark += static_cast<std::size_t>(std::count(row.begin(), row.end(), true));
    const std::size_t squares =
        static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            // The white backing ends in the same operator and is left out by its colour. Other
            // filled "re" rectangles would be counted as modules and upset the comparison.
            return l.ends_with(" re f") && !l.starts_with("1.000 1.000 1.000 rg");
        }));
    EXPECT_EQ(squares, dark);
    // The 112 points of the code's side are shared by all modules of a row, with the quiet margin
    // included.
    const double m = 112.0 / static_cast<double>(modules->size());
    for (std::size_t c = 0; c < modules->size(); ++c) {
        if ((*modules)[0][c]) ADD_FAILURE() << "the quiet margin holds a dark module";
    }
    // The first dark module is the corner of a finder pattern, right after the margin. Rows count
    // from the top but PDF coordinates rise from the bottom, so the lower edge of row r is 239 -
    // (r + 1) × m, hence the added 1.
    const std::size_t firstDark = static_cast<std::size_t>(RecoveryKitQRCode::quietModules);
    EXPECT_TRUE(hasLine(lines, R::threeDecimals(250 + static_cast<double>(firstDark) * m) + " " +
                                   R::threeDecimals(239 - static_cast<double>(firstDark + 1) * m) + " " +
                                   R::threeDecimals(m) + " " + R::threeDecimals(m) + " re f"));
}

// The blank key pins a fine distinction: three spaces give neither a key row nor a setup block,
// yet the introduction is the one used when a key is given.
TEST(EmergencyKitFileTest, VariantsChooseRowsTextsAndTheSetupBlock) {
    const std::string key = testing::fixedSecretKey(email);
    const struct {
        const char* name;
        EmergencyKitSpec spec;
        bool secretKeyRow;
        bool setupBlock;
        std::string introStart;
    } cases[] = {
        {"password, no key",
         {recoveryHex, email, generatedAt, true, std::nullopt},
         false,
         false,
         "(If you forget your master password"},
        {"no password, no key",
         {recoveryHex, email, generatedAt, false, std::nullopt},
         false,
         false,
         "(Your Velmora account has no master password."},
        {"no password, key",
         {recoveryHex, email, generatedAt, false, key},
         true,
         true,
         "(Your Velmora account has no master password."},
        {"password, blank key",
         {recoveryHex, email, generatedAt, true, std::string("   ")},
         false,
         false,
         "(If you set up a new computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = kitText(c.spec);
        ASSERT_FALSE(file.empty());
        expectConsistentStructure(file, c.setupBlock ? 8 : 7);
        EXPECT_EQ(file.find("/Annots") != std::string::npos, c.setupBlock);
        const std::string content = contentOf(file);
        // The parentheses are part of the search, so a mention of the key inside a sentence does
        // not count as its label.
        EXPECT_EQ(content.find("(SECRET KEY)") != std::string::npos, c.secretKeyRow);
        EXPECT_EQ(content.find("(Setup Code)") != std::string::npos, c.setupBlock);
        EXPECT_EQ(content.find("(PASSWORD ") != std::string::npos, c.spec.hasMasterPassword);
        EXPECT_NE(content.find(" Td " + c.introStart), std::string::npos);
        // Three rows are on each kit, for the place to sign in, the address and the recovery key.
        // With a password and no key there are 4, so the card is 46 × 4 + 40 = 224 high.
        const std::size_t rows = 3 + (c.secretKeyRow ? 1 : 0) + (c.spec.hasMasterPassword ? 1 : 0);
        const double height = 46.0 * static_cast<double>(rows) + 40;
        // The card's height follows its rows, and its title stands 24 below its top.
        const std::vector<std::string> lines = linesOf(content);
        // The fill colour tells the card from the value boxes, which share its outline but are
        // white.
        const auto card = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("0.925 0.965 0.949 rg 0.055 0.624 0.431 RG 1 w ");
        });
        ASSERT_NE(card, lines.end());
        // The path starts at (64, bottom): the card's lower edge plus its radius on the left.
        const double bottom =
            std::stod(card->substr(std::string_view("0.925 0.965 0.949 rg 0.055 0.624 0.431 RG 1 w 64.000 ").size()));
        // The lower edge is read from the page because the text above moves the card. Rebuilding
        // the whole path from it tests the height without fixing the position.
        EXPECT_EQ(*card, "0.925 0.965 0.949 rg 0.055 0.624 0.431 RG 1 w " +
                             R::roundedRect(54, bottom, 504, height, 10) + " B");
        const std::string topLine = "BT 0.055 0.624 0.431 rg /F2 13.50 Tf 228.41 " +
                                    R::twoDecimals(bottom + height - 24) + " Td (Velmora Account Details) Tj ET";
        EXPECT_TRUE(hasLine(lines, topLine)) << *card;
    }
}

TEST(EmergencyKitFileTest, BlankAddressAndRefusals) {
    const std::string key = testing::fixedSecretKey(email);
    // Without an address: a placeholder, and no setup block since no link can be made.
    const std::string file = kitText({recoveryHex, " \n", generatedAt, true, key});
    expectConsistentStructure(file, 7);
    const std::string noAddress = contentOf(file);
    EXPECT_NE(noAddress.find("(Created for your Velmora account on March 5, 2026.)"), std::string::npos);
    EXPECT_NE(noAddress.find("(\\(unavailable\\))"), std::string::npos);
    // The key is still printed although there is no address to compare it with.
    EXPECT_NE(noAddress.find("(" + key + ")"), std::string::npos);
    EXPECT_EQ(noAddress.find("(Setup Code)"), std::string::npos);
    EXPECT_EQ(file.find("/Annots"), std::string::npos);

    // A recovery key of white space alone yields no file, since the kit would lack the value it
    // exists for.
    EXPECT_EQ(R::pdfData({" \n\t", email, generatedAt, true, key}, linkMaker(), "s@x.y"), std::nullopt);
    // Another account's key, or text that is no Secret Key, is never printed on this kit.
    EXPECT_EQ(R::pdfData({recoveryHex, email, generatedAt, true, testing::fixedSecretKey("erin@example.com")},
                         linkMaker(), "s@x.y"),
              std::nullopt);
    EXPECT_EQ(R::pdfData({recoveryHex, email, generatedAt, true, std::string("not a key")}, linkMaker(), "s@x.y"),
              std::nullopt);
    // The key as written by hand (lower case, no dashes) is still this account's key.
    std::string handWritten;
    for (const char ch : key) {
        if (ch != '-') handWritten += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    EXPECT_NE(R::pdfData({recoveryHex, email, generatedAt, true, handWritten}, linkMaker(), "s@x.y"), std::nullopt);
    // Without a link maker the page is written without its setup block.
    const std::optional<Bytes> unlinked = R::pdfData({recoveryHex, email, generatedAt, true, key}, {}, "s@x.y");
    ASSERT_TRUE(unlinked);
    EXPECT_EQ(asText(*unlinked).find("/Annots"), std::string::npos);
}

TEST(EmergencyKitFileTest, LongValuesStayInsideTheirBoxes) {
    // A "w" is 0.722 of the font size wide, so 120 of them take about 910 points at size 10.50,
    // twice the 452 that the box offers. The value fits only if its size is reduced.
    const std::string longEmail = std::string(120, 'w') + "@example.com";
    const std::string file = kitText({recoveryHex, longEmail, generatedAt, true, std::nullopt});
    const std::vector<std::string> lines = linesOf(contentOf(file));
    bool sawValue = false;
    bool sawSubtitle = false;
    for (const std::string& line : lines) {
        if (!line.starts_with("BT ")) continue;
        const std::size_t tf = line.find(" Tf ");
        // The size is the word just before " Tf ", and x is the one after it. In "/F1 10.50 Tf
        // 80.00 411.50 Td" this reads 10.5 and 80, as stod stops at the next space.
        const double size = std::stod(line.substr(line.rfind(' ', tf - 1) + 1));
        const double x = std::stod(line.substr(tf + 4));
        // Adding 4 lands on the opening parenthesis, so the literal keeps both of its parentheses
        // until they are cut off below.
        const std::size_t open = line.find(" Td (") + 4;
        const std::string literal = line.substr(open, line.size() - open - std::string_view(" Tj ET").size());
        if (literal.find(longEmail) == std::string::npos) continue;
        const std::string text = literal.substr(1, literal.size() - 2);
        const double right = x + R::textWidth(text, size);
        // Values in the card start at x 80. The other line that shows the address is the subtitle,
        // which has the page margins as its limits.
        if (x == 80) {
            sawValue = true;
            EXPECT_LE(right, 532.01) << line; // the box's inner right edge
        } else {
            sawSubtitle = true;
            EXPECT_GE(x, 54) << line;
            EXPECT_LE(right, 558.01) << line;
        }
    }
    // Without these flags the test would pass when no line held the address, for example after the
    // text had been cut or wrapped.
    EXPECT_TRUE(sawValue);
    EXPECT_TRUE(sawSubtitle);
}

// What the page says, one drawn line of text per line, its WinAnsi bytes read back into UTF-8.
std::string pageText(const std::string& file) {
    std::string page;
    for (const std::string& line : linesOf(contentOf(file))) {
        const std::size_t open = line.find(" Td (");
        // Shapes and other drawing commands are skipped, so the result holds text in the order in
        // which it was drawn.
        if (!line.starts_with("BT ") || open == std::string::npos || !line.ends_with(") Tj ET")) continue;
        const std::string literal = line.substr(open + 5, line.size() - open - 5 - std::string_view(") Tj ET").size());
        std::string text;
        for (std::size_t i = 0; i < literal.size(); ++i) {
            unsigned byte = static_cast<unsigned char>(literal[i]);
            // An escape with a digit is three octal digits: \222 is 2 × 64 + 2 × 8 + 2 = 146. The
            // index moves by 3 here, and the loop's own step takes it past the last digit.
            if (literal[i] == '\\' && i + 3 < literal.size() &&
                std::isdigit(static_cast<unsigned char>(literal[i + 1]))) {
                byte = static_cast<unsigned>(std::stoi(literal.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else if (literal[i] == '\\' && i + 1 < literal.size()) {
                byte = static_cast<unsigned char>(literal[++i]);
            }
            // Bytes 146, 151 and 133 are the right quote, the em dash and the ellipsis. Other
            // bytes keep their number as code point, which is right for ASCII and for 160 to 255.
            // Kit wording that brings in other punctuation from 128 to 159 needs a case here.
            const char32_t scalar = byte == 146 ? U'\u2019' : byte == 151 ? U'\u2014' : byte == 133 ? U'\u2026' : byte;
            Text::appendCodePoint(text, scalar);
        }
        page += (page.empty() ? "" : "\n") + text;
    }
    return page;
}

// A phrase may be broken over two lines in either kit. The space lost at the break is put back, so
// a search works wherever the wrap falls.
std::string inOneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// The PDF and the plain-text kit are two copies of one kit: they name the same account, Secret Key
// and Recovery Key, use the same words for where the account lives, and name nothing this desktop
// does not have.
TEST(EmergencyKitFileTest, ThePDFSaysWhatTheTextKitSays) {
    const std::string key = testing::fixedSecretKey(email);
    const std::string noKeyAnywhere(EmergencyKitWording::noComputerHasTheKey);
    const struct {
        const char* name;
        EmergencyKitSpec spec;
        std::vector<std::string> sharedWords;
    } cases[] = {
        {"master password and Secret Key", {recoveryHex, email, generatedAt, true, key}, {"new computer"}},
        {"master password, no Secret Key", {recoveryHex, email, generatedAt, true, std::nullopt}, {}},
        {"no master password", {recoveryHex, email, generatedAt, false, std::nullopt}, {noKeyAnywhere}},
        // A reset's kit says, on both copies, that the kit before it is void.
        {"after a password reset",
         {recoveryHex, email, generatedAt, true, key, true},
         {"new computer", "this kit replaces your earlier emergency kit.", "the earlier kit no longer works"}},
    };
    // The word boundaries keep a longer word such as "machine" from matching, and the search
    // respects case.
    const std::regex absent(R"(\b(Mac|Macs|iCloud|Keychain|Preview|Finder|Touch ID)\b)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = pageText(kitText(c.spec));
        ASSERT_FALSE(pdf.empty());
        const std::string text = EmergencyKitDocument::plainText(
            c.spec.recoveryKeyHex, c.spec.email, c.spec.generatedAt, c.spec.hasMasterPassword, c.spec.secretKey,
            c.spec.replacesEarlierKit);
        // Reading the page back with the parser for text kits tests that labels and values are
        // drawn in an order it understands. The checks after it compare with the spec, so two
        // equally empty results cannot pass.
        const auto fromPDF = EmergencyKitDocument::extractCredentials(pdf);
        EXPECT_EQ(fromPDF, EmergencyKitDocument::extractCredentials(text));
        EXPECT_EQ(fromPDF.email, email);
        EXPECT_EQ(fromPDF.secretKey, c.spec.secretKey);
        EXPECT_EQ(fromPDF.recoveryKeyHex, recoveryHex);
        EXPECT_FALSE(std::regex_search(pdf, absent)) << pdf;
        EXPECT_FALSE(std::regex_search(text, absent)) << text;
        // Both texts are lowered before the search but the phrases are not, so sharedWords must
        // hold lower-case text.
        for (const std::string& words : c.sharedWords) {
            EXPECT_NE(Text::lowercased(inOneLine(pdf)).find(words), std::string::npos) << words << "\n" << pdf;
            EXPECT_NE(Text::lowercased(inOneLine(text)).find(words), std::string::npos) << words << "\n" << text;
        }
        EXPECT_NE(inOneLine(pdf).find(std::string(EmergencyKitWording::appOnYourComputer) + " (" +
                                      std::string(R::downloadAddress) + ")"),
                  std::string::npos);
        // Comparing two truth values covers both directions: the sentence must be there with a key
        // and absent without one.
        EXPECT_EQ(inOneLine(pdf).find(EmergencyKitWording::setupCodeInstruction()) != std::string::npos,
                  c.spec.secretKey.has_value());
        EXPECT_EQ(inOneLine(pdf).find(EmergencyKitWording::replacesEarlierKit) != std::string::npos,
                  c.spec.replacesEarlierKit);
        EXPECT_EQ(inOneLine(text).find(EmergencyKitWording::replacesEarlierKit) != std::string::npos,
                  c.spec.replacesEarlierKit);
    }
}

TEST(RecoveryKitQRCodeTest, ModulesAndImage) {
    EXPECT_EQ(RecoveryKitQRCode::makeModules("", "M"), std::nullopt);
    EXPECT_EQ(RecoveryKitQRCode::makeImage("", 10), std::nullopt);
    EXPECT_EQ(RecoveryKitQRCode::makeModules("text", "X"), std::nullopt);
    EXPECT_EQ(RecoveryKitQRCode::makeImage("text", 0), std::nullopt);
    // More than the largest code holds at level H.
    EXPECT_EQ(RecoveryKitQRCode::makeModules(std::string(2000, 'x'), "H"), std::nullopt);
    // The largest QR code holds 1273 bytes at level H and 2953 at level L, so the same 2000
    // characters fail at one level and fit at the other.
    EXPECT_NE(RecoveryKitQRCode::makeModules(std::string(2000, 'x'), "L"), std::nullopt);

    const std::string text = "velmora://add-account?email=dana%40example.com&key=V1-AAAAAA";
    const auto modules = RecoveryKitQRCode::makeModules(text, "M");
    ASSERT_TRUE(modules);
    EXPECT_EQ(RecoveryKitQRCode::makeModules(text, "M"), modules);
    for (const auto& row : *modules) EXPECT_EQ(row.size(), modules->size());
    const auto high = RecoveryKitQRCode::makeModules(text, "H");
    ASSERT_TRUE(high);
    // A higher correction level spends more modules on the same text, so this text needs a larger
    // code at H than at M.
    EXPECT_GT(high->size(), modules->size());
    // The quiet margin is light; a finder pattern's dark corner follows it.
    const auto q = static_cast<std::size_t>(RecoveryKitQRCode::quietModules);
    // Row q - 1 is the last row of the margin, and the module at (q, q) is the first one of the
    // code itself.
    EXPECT_EQ(std::count((*modules)[q - 1].begin(), (*modules)[q - 1].end(), true), 0);
    EXPECT_TRUE((*modules)[q][q]);

    const auto image = RecoveryKitQRCode::makeImage(text, 10);
    ASSERT_TRUE(image);
    // makeImage takes no level. Comparing with the modules made at H, here and pixel by pixel
    // below, pins that it encodes at that level.
    EXPECT_EQ(image->width, static_cast<int>(high->size()) * 10);
    EXPECT_EQ(image->height, image->width);
    ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height));
    for (std::size_t r = 0; r < high->size(); ++r) {
        for (std::size_t c = 0; c < high->size(); ++c) {
            const std::uint8_t expected = (*high)[r][c] ? 0 : 255;
            // A module becomes a block of 10 by 10 pixels. Testing offsets 0 and 9 checks its four
            // corners, which catches a block shifted or sized wrongly by one pixel. For r = 1, c =
            // 2, dy = 9 and dx = 0, the index is 19 × width + 20.
            for (const std::size_t dy : {0UL, 9UL}) {
                for (const std::size_t dx : {0UL, 9UL}) {
                    ASSERT_EQ(image->pixels[(r * 10 + dy) * static_cast<std::size_t>(image->width) + c * 10 + dx],
                              expected);
                }
            }
        }
    }
}

} // namespace kit_renderer_tests
} // namespace velmora
