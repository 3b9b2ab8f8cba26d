/*
 * Checks finished PDFs and QR images from the outside, with command-line tools in place of the
 * program's own code. Renderer output is written to the fixture's temporary folder, then qpdf
 * judges its structure, pdftotext gives its words, and pdftoppm with zbarimg gives the text of its
 * QR code. The two PDF tests also hand the rendered bytes to ToolKitReader, so the credentials put
 * into the spec must come out of the import again. Helper files take their names from the PDF's
 * stem, which keeps the results of different kits in one test apart.
 */
#include "KitPDFSupport.hpp"

#include "app/account/EmergencyKitRenderer.hpp"
#include "app/account/RecoveryKitQRCode.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "app/account/SetupCodeSheetRenderer.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace kit_pdf_tool_tests {

using testing::shellQuoted;
using testing::run;

// 64 hex digits, so 32 bytes. The page shows them in groups, while the import has to return this
// ungrouped form.
const std::string recoveryHex = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
// 1772712000 / 86400 = 20517.5 days, so this is noon UTC, and the day is still March 5 in a time
// zone up to eleven hours either side.
const Date generatedAt = Date::fromTimeIntervalSince1970(1772712000); // March 5, 2026

// Hands the renderers the same function the tests call for the expected link. A match therefore
// shows that the link reached the page unchanged, not that its format is right.
EmergencyKitRenderer::SetupLinkMaker linkMaker() {
    return [](std::string_view e, std::string_view k) { return SetupCodeLink::make(e, k); };
}

// GoogleTest builds a new fixture for each test, so the tests don't share a folder.
class KitPDFToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One missing tool skips the whole test: GTEST_SKIP returns from SetUp, and GoogleTest
        // then doesn't run the body.
        for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "zbarimg"}) {
            if (!testing::toolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
        }
    }

    // qpdf finds nothing wrong with the file.
    void expectValid(const std::filesystem::path& pdf) {
        // qpdf also exits with a non-zero status for mere warnings, so a file it can read but has
        // to repair fails here too.
        EXPECT_EQ(run("qpdf --check " + shellQuoted(pdf) + " > /dev/null 2>&1"), 0) << "qpdf --check failed";
    }

    std::string pageText(const std::filesystem::path& pdf) {
        const std::filesystem::path text = folder_ / (pdf.stem().string() + ".txt");
        // A fatal assertion can't be used in a function that returns a value. If the tool fails,
        // the test goes on with whatever text can be read, which is empty when there is no file.
        EXPECT_EQ(run("pdftotext -q " + shellQuoted(pdf) + " " + shellQuoted(text)), 0);
        return testing::readText(text);
    }

    // The QR codes zbarimg finds on the page rendered at 150 dpi, one per line.
    std::string decodedQR(const std::filesystem::path& pdf) {
        const std::filesystem::path prefix = folder_ / (pdf.stem().string() + "-page");
        // With -singlefile, pdftoppm writes one page and adds just ".png" to the prefix, without a
        // page number. The zbarimg command below relies on that name.
        EXPECT_EQ(run("pdftoppm -png -r 150 -singlefile " + shellQuoted(pdf) + " " + shellQuoted(prefix)), 0);
        const std::filesystem::path out = folder_ / (pdf.stem().string() + "-qr.txt");
        // The exit status is left out on purpose: zbarimg reports failure when it finds no code,
        // which is the right result for a kit without a Secret Key. The redirection creates the
        // output file anyway, so that case reads back as an empty string.
        run("zbarimg --quiet --raw " + shellQuoted(prefix.string() + ".png") + " > " + shellQuoted(out) +
            " 2>/dev/null");
        return testing::readText(out);
    }

    testing::TemporaryFolder folder_;
};

TEST_F(KitPDFToolTest, WrittenKitsReadBackEverywhere) {
    // The plus sign is a useful trial for the link, since an unescaped one in a query is often
    // read as a space.
    const std::string email = "dana.oneil+kits@example.com";
    const std::string key = testing::fixedSecretKey(email, 11);
    // The four combinations of master password and Secret Key, as each of them changes what the
    // page says.
    const struct {
        const char* name;
        EmergencyKitSpec spec;
    } cases[] = {
        {"password-and-key", {recoveryHex, email, generatedAt, true, key}},
        {"key-only", {recoveryHex, email, generatedAt, false, key}},
        {"password-only", {recoveryHex, email, generatedAt, true, std::nullopt}},
        {"neither", {recoveryHex, email, generatedAt, false, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Bytes> data = EmergencyKitRenderer::pdfData(c.spec, linkMaker(), "help@velmora.test");
        ASSERT_TRUE(data);
        const std::filesystem::path pdf = folder_ / (std::string(c.name) + ".pdf");
        testing::writeBytes(pdf, *data);
        expectValid(pdf);

        const std::string text = pageText(pdf);
        EXPECT_NE(text.find("Velmora Emergency Kit"), std::string::npos);
        EXPECT_NE(text.find("Created for " + email + " on March 5, 2026."), std::string::npos) << text;
        EXPECT_NE(text.find(EmergencyKitDocument::grouped(recoveryHex)), std::string::npos);
        EXPECT_NE(text.find("help@velmora.test"), std::string::npos);
        // The WinAnsi bytes come back as the characters they stand for.
        EXPECT_NE(text.find(c.spec.hasMasterPassword ? "you\u2019ll need" : "has no master password"),
                  std::string::npos);
        // Comparing two booleans tests both directions: the heading must be there with a key and
        // must be absent without one.
        EXPECT_EQ(text.find("SECRET KEY") != std::string::npos, c.spec.secretKey.has_value());

        const std::string qr = decodedQR(pdf);
        if (c.spec.secretKey) {
            const std::optional<std::string> link = SetupCodeLink::make(email, key);
            ASSERT_TRUE(link);
            // zbarimg ends each code with a line break, so equality with one link and one "\n"
            // also rules out a second code on the page.
            EXPECT_EQ(qr, *link + "\n");
        } else {
            EXPECT_EQ(qr, "");
        }

        const testing::ToolKitReader reader(folder_);
        // The link annotation carries the setup link as it is.
        const auto pages = reader.pages(*data);
        ASSERT_TRUE(pages);
        // ToolKitReader puts the text of the whole document into a single Page, so this size comes
        // from the reader and doesn't count the kit's pages.
        ASSERT_EQ(pages->size(), 1U);
        EXPECT_EQ(pages->front().links, c.spec.secretKey ? std::vector<std::string>{*SetupCodeLink::make(email, key)}
                                                         : std::vector<std::string>{});
        const auto credentials = EmergencyKitDocument::extractCredentialsFromPDFData(*data, &reader);
        EXPECT_EQ(credentials.email, email);
        EXPECT_EQ(credentials.recoveryKeyHex, recoveryHex);
        EXPECT_EQ(credentials.secretKey, c.spec.secretKey);
    }
}

TEST_F(KitPDFToolTest, QRImageDecodesToItsText) {
    // A percent-encoded link, plain hex digits, and text whose UTF-8 characters take two or three
    // bytes, so the encoder has to keep bytes beyond ASCII intact.
    const std::string texts[] = {
        "velmora://add-account?email=ren%C3%A9@example.com&key=V1-ABCDEF",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "Gr\u00FC\u00DFe \u2014 \u65E5\u672C",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const auto image = RecoveryKitQRCode::makeImage(text, 10);
        ASSERT_TRUE(image);
        const std::filesystem::path pgm = folder_ / "qr.pgm";
        // The header of a binary PGM: width, height and the largest grey value. The pixels follow
        // directly, one byte each in row order with no padding, so the image's buffer can be
        // appended as it is.
        std::string file = "P5\n" + std::to_string(image->width) + " " + std::to_string(image->height) + "\n255\n";
        file.append(image->pixels.begin(), image->pixels.end());
        testing::writeBytes(pgm, Bytes(file.begin(), file.end()));
        const std::filesystem::path out = folder_ / "qr.txt";
        // The shell empties qr.txt before zbarimg runs, so a code that can't be read gives an
        // empty result and not the text of the previous round.
        run("zbarimg --quiet --raw " + shellQuoted(pgm) + " > " + shellQuoted(out) + " 2>/dev/null");
        EXPECT_EQ(testing::readText(out), text + "\n");
    }
}

TEST_F(KitPDFToolTest, SetupCodeSheetReadsBack) {
    const std::string email = "erin@example.com";
    const std::string key = testing::fixedSecretKey(email, 3);
    const std::optional<Bytes> data =
        SetupCodeSheetRenderer::pdfData({"  " + email, key, generatedAt}, linkMaker(), "help@velmora.test");
    ASSERT_TRUE(data);
    const std::filesystem::path pdf = folder_ / "sheet.pdf";
    SetupCodeSheetRenderer::writeProtectedPDF(*data, pdf);
    expectValid(pdf);
    const std::string text = pageText(pdf);
    EXPECT_NE(text.find("Velmora Setup Code"), std::string::npos);
    EXPECT_NE(text.find("Settings, then Account & Sync"), std::string::npos);
    EXPECT_NE(text.find(key), std::string::npos);
    // The sheet must not carry a Recovery Key, and the import below has to report none as well.
    EXPECT_EQ(text.find("RECOVERY KEY"), std::string::npos);
    const std::optional<std::string> link = SetupCodeLink::make(email, key);
    ASSERT_TRUE(link);
    EXPECT_EQ(decodedQR(pdf), *link + "\n");
    const testing::ToolKitReader reader(folder_);
    // This reads the bytes in memory, while the checks above read the file that writeProtectedPDF
    // produced from them.
    const auto credentials = EmergencyKitDocument::extractCredentialsFromPDFData(*data, &reader);
    EXPECT_EQ(credentials.email, email);
    EXPECT_EQ(credentials.secretKey, key);
    EXPECT_EQ(credentials.recoveryKeyHex, std::nullopt);
}

} // namespace kit_pdf_tool_tests
} // namespace velmora
