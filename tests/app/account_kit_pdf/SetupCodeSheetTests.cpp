/*
 * Checks the setup code sheet without outside tools, by searching the PDF's bytes for the exact
 * drawing operators and object entries it should contain. That works because the page content is
 * stored as plain text. The tests go from the input (which key and address make a sheet) through
 * the layout and the sheet without a QR code to the redacted description and the protected write
 * to disk. Layout numbers depend on each other from the top of the page down, so a change in one
 * height moves the expected lines below it.
 */
#include "KitPDFSupport.hpp"

#include "app/account/SetupCodeLink.hpp"
#include "app/account/SetupCodeSheetRenderer.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <system_error>

#include <sys/stat.h>

namespace velmora {
namespace setup_code_sheet_tests {

using R = EmergencyKitRenderer;
using testing::asText;

// The key and the address belong together: a key generated for this address is accepted with it,
// and one generated for another address is refused.
const std::string email = "erin@example.com";
// Noon UTC, which keeps the calendar day the same in most time zones.
const Date generatedAt = Date::fromTimeIntervalSince1970(1772712000); // March 5, 2026

R::SetupLinkMaker linkMaker() {
    return [](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); };
}

// Imitates a key copied by hand, without hyphens and in lower case: "V1-ABCDEF" becomes
// "v1abcdef".
std::string handWritten(const std::string& key) {
    std::string text;
    for (const char ch : key) {
        // std::tolower is undefined for negative values, which a plain char can hold, hence the
        // cast to unsigned char.
        if (ch != '-') text += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}

TEST(SetupCodeSheetTest, NormalisesTheKeyAndRefusesWhatIsNotThisAccounts) {
    const std::string key = testing::fixedSecretKey(email);
    // An empty `normalized` means that the key is refused, and then no PDF may be made either. The
    // first two cases must end in the same canonical key, although the second has a padded address
    // and a key without hyphens.
    const struct {
        const char* name;
        SetupCodeSheetSpec spec;
        std::optional<std::string> normalized;
    } cases[] = {
        {"canonical", {email, key, generatedAt}, key},
        {"hand-written", {" " + email + "\n", handWritten(key), generatedAt}, key},
        {"another account", {email, testing::fixedSecretKey("dana@example.com"), generatedAt}, std::nullopt},
        {"not a key", {email, "V1-NOPE", generatedAt}, std::nullopt},
        {"blank address", {"  \t", key, generatedAt}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.spec.normalizedSecretKey(), c.normalized);
        const std::optional<Bytes> data = SetupCodeSheetRenderer::pdfData(c.spec, linkMaker(), "help@velmora.test");
        // Both calls have to agree: a sheet exists exactly when the key could be normalised.
        EXPECT_EQ(data.has_value(), c.normalized.has_value());
        if (!data) continue;
        const std::string file = asText(*data);
        // The canonical form is what the card shows.
        EXPECT_NE(file.find("/F3 10.50 Tf 80.00 "), std::string::npos);
        EXPECT_NE(file.find("(" + key + ") Tj ET"), std::string::npos);
        // Object 8 is the link annotation. Together with the free entry 0 that gives nine entries,
        // hence the /Size 9 below.
        EXPECT_NE(file.find("/Annots [8 0 R]"), std::string::npos);
        // "startxref\n" is 10 characters long, so the substring is whatever follows the last one.
        // Adding it to the expected text pins the trailer at the very end of the file without
        // fixing the value of the offset.
        EXPECT_TRUE(
            file.ends_with("/Size 9 /Root 1 0 R >>\nstartxref\n" + file.substr(file.rfind("startxref\n") + 10)));
    }
    // No link, no sheet.
    EXPECT_EQ(SetupCodeSheetRenderer::pdfData({email, key, generatedAt}, {}, "s@x.y"), std::nullopt);
    // A maker that returns nothing counts the same as having no maker at all.
    EXPECT_EQ(SetupCodeSheetRenderer::pdfData(
                  {email, key, generatedAt},
                  [](std::string_view, std::string_view) { return std::optional<std::string>(); }, "s@x.y"),
              std::nullopt);
}

TEST(SetupCodeSheetTest, PageLayout) {
    const std::string key = testing::fixedSecretKey(email);
    const std::string file =
        asText(*SetupCodeSheetRenderer::pdfData({email, key, generatedAt}, linkMaker(), "help@velmora.test"));
    // Each text line sets its own colour right after BT, so these prefixes tie a line to the main
    // or the muted colour.
    const std::string ink = "BT 0.055 0.086 0.075 rg ";
    const std::string muted = "BT 0.255 0.314 0.290 rg ";
    // Wraps the introduction with the renderer's own function, at 11 points in the 504 points left
    // between margins of 54 on a page 612 wide.
    const std::size_t introLines =
        R::wrap("This sheet signs in to your Velmora Account only together with your master password. It carries "
                "neither your Recovery Key nor your master password, so you can keep a copy in a password manager or "
                "on your phone for the day your Emergency Kit is not at hand.",
                11, 504)
            .size();
    // The positions below hold for three lines only. A fourth would lower everything under the
    // introduction by 14.5 points, so the test stops here rather than report each line as missing.
    ASSERT_EQ(introLines, 3U);
    // Top 632 - 3 × 14.5 - 14 = 574.5; rows at 528.5, 482.5, 436.5; what follows at 368.5.
    for (const std::string& line : std::vector<std::string>{
             "BT 1.000 1.000 1.000 rg /F2 25.00 Tf 78.00 699.00 Td (Velmora Setup Code) Tj ET",
             ink + "/F1 11.00 Tf 54.00 603.00 Td ",
             "0.925 0.965 0.949 rg 0.055 0.624 0.431 RG 1 w " + R::roundedRect(54, 396.5, 504, 178, 10) + " B",
             "BT 0.055 0.624 0.431 rg /F2 13.50 Tf 228.41 550.50 Td (Velmora Account Details) Tj ET",
             muted + "/F1 8.00 Tf 72.00 528.50 Td (WHERE TO SIGN IN) Tj ET",
             ink + "/F1 10.50 Tf 80.00 507.00 Td (The Velmora app on your computer \\227 Settings, then Account & Sync "
                   "\\(velmora.app/download\\)) Tj ET",
             muted + "/F1 8.00 Tf 72.00 482.50 Td (EMAIL ADDRESS) Tj ET",
             ink + "/F1 10.50 Tf 80.00 461.00 Td (" + email + ") Tj ET",
             muted + "/F1 8.00 Tf 72.00 436.50 Td (SECRET KEY) Tj ET",
             ink + "/F3 10.50 Tf 80.00 415.00 Td (" + key + ") Tj ET",
             "1.000 1.000 1.000 rg 0.850 0.880 0.870 RG 1 w " + R::roundedRect(70, 406.5, 472, 24, 4) + " B",
             ink + "/F2 11.50 Tf 54.00 368.50 Td (Need help?) Tj ET",
             "BT 0.055 0.624 0.431 rg /F1 10.00 Tf 54.00 338.50 Td (help@velmora.test) Tj ET",
             "1.000 1.000 1.000 rg 246.000 264.500 120.000 120.000 re f",
             ink + "/F2 11.50 Tf 382.00 368.50 Td (Setup Code) Tj ET",
             "/Rect [250.000 268.500 558.000 380.500]",
         }) {
        // Each line is searched for on its own, so the order of drawing isn't checked. The numbers
        // fit together: a value sits 21.5 below its label (528.5 - 21.5 = 507), the rows are 46
        // apart, and the card's top is 396.5 + 178 = 574.5. The white square runs from 246 to 366,
        // centred on 306, half the page width. The link area starts 4 points inside it, at 250 and
        // 268.5, and reaches to the right margin at 558.
        EXPECT_NE(file.find(line), std::string::npos) << line;
    }
    // Both parentheses around the address are escaped inside the literal.
    EXPECT_EQ(file.find("Account & Sync (velmora"), std::string::npos);
}

TEST(SetupCodeSheetTest, WithoutAQRCodeTheSheetHasNoSetupBlock) {
    // Filled beforehand, so the last check can show that a failed call adds nothing and removes
    // nothing.
    std::vector<std::string> lines{"first"};
    // 4000 lower-case letters need byte mode, where the largest QR code holds 2953 bytes.
    EXPECT_EQ(R::drawSetupCodeBlock(lines, std::string(4000, 'x'), 300, 612, 504), std::nullopt);
    EXPECT_EQ(R::drawSetupCodeBlock(lines, "", 300, 612, 504), std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{"first"});

    // A link too long for any QR code: the sheet is still written, with seven objects.
    const std::string key = testing::fixedSecretKey(email);
    // The maker does return a link here, so the sheet isn't refused as it is without one. Just the
    // code and its annotation are dropped.
    const std::optional<Bytes> data = SetupCodeSheetRenderer::pdfData(
        {email, key, generatedAt},
        [](std::string_view, std::string_view) { return std::optional<std::string>(std::string(4000, 'x')); },
        "help@velmora.test");
    ASSERT_TRUE(data);
    const std::string file = asText(*data);
    EXPECT_EQ(file.find("/Annots"), std::string::npos);
    EXPECT_EQ(file.find("(Setup Code)"), std::string::npos);
    // The printed key stays, so the sheet can still be used by typing it in.
    EXPECT_NE(file.find("(" + key + ") Tj ET"), std::string::npos);
    // Eight entries are the free entry 0 and seven objects, one fewer than with the annotation.
    EXPECT_NE(file.find("xref\n0 8\n"), std::string::npos);
    EXPECT_NE(file.find("<< /Size 8 /Root 1 0 R >>"), std::string::npos);
}

TEST(SetupCodeSheetTest, DescriptionIsRedacted) {
    // An empty spec and a filled one must give the same text, so the description doesn't even tell
    // whether a key is set.
    for (const SetupCodeSheetSpec& spec :
         {SetupCodeSheetSpec{}, SetupCodeSheetSpec{email, testing::fixedSecretKey(email), generatedAt}}) {
        EXPECT_EQ(spec.description(), "SetupCodeSheetSpec(<redacted>)");
        std::ostringstream out;
        // Streaming is checked apart from description(), since a log or a test message may print
        // the spec this way.
        out << spec;
        EXPECT_EQ(out.str(), "SetupCodeSheetSpec(<redacted>)");
    }
}

TEST(SetupCodeSheetTest, WritesOwnerOnlyFilesAndRefusesLinks) {
    testing::TemporaryFolder folder;
    const std::filesystem::path path = folder / "sheet.pdf";
    {
        // The old file is longer than the new data and, after the chmod, readable by others. The
        // write therefore has to cut the content and tighten the mode of a file that already
        // exists.
        std::ofstream old(path);
        old << std::string(5000, 'x');
    }
    ::chmod(path.c_str(), 0644);
    const Bytes data{'%', 'P', 'D', 'F'};
    SetupCodeSheetRenderer::writeProtectedPDF(data, path);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask removes the file type bits and keeps the permission and special bits, so the mode
    // must be exactly 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    EXPECT_EQ(testing::readText(path), "%PDF");

    const std::filesystem::path target = folder / "target.txt";
    {
        std::ofstream keep(target);
        keep << "keep";
    }
    const std::filesystem::path link = folder / "link.pdf";
    std::filesystem::create_symlink(target, link);
    try {
        SetupCodeSheetRenderer::writeProtectedPDF(data, link);
        // Without this line a call that doesn't throw would pass the test.
        ADD_FAILURE() << "a symbolic link was written through";
    } catch (const std::system_error& error) {
        // ELOOP is what open reports when it is told not to follow links and the last part of the
        // path is one.
        EXPECT_EQ(error.code(), std::error_code(ELOOP, std::generic_category()));
    }
    // The target keeps its text and the link is still a link, so the refusal neither wrote through
    // it nor replaced it.
    EXPECT_EQ(testing::readText(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    try {
        // The parent folder isn't created on the way. The error must carry an errno value, but the
        // test leaves open which one.
        SetupCodeSheetRenderer::writeProtectedPDF(data, folder / "missing" / "sheet.pdf");
        ADD_FAILURE() << "a file was written into a missing folder";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().category(), std::generic_category());
        EXPECT_NE(error.code().value(), 0);
    }
}

} // namespace setup_code_sheet_tests
} // namespace velmora
