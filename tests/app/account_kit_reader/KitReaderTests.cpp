/*
 * Builds kits and other files in memory and checks which credentials come back from them. A file
 * goes through EmergencyKitHelperReader, which starts a separate program and returns pages, or
 * through extractCredentialsFromPDFData, which asks a reader for pages or, given none, has the
 * bytes alone. Shell scripts take the helper's place to make it crash, hang or answer badly, and
 * each such run must end without pages and without a process left over. The last test covers the
 * wire format by itself, starting no process.
 */
#include "KitFiles.hpp"

#include "app/account/EmergencyKitHelperReader.hpp"
#include "app/account/EmergencyKitPagesWire.hpp"
#include "app/account/pdf/EmergencyKitPDFPages.hpp"
#include "core/account/keys/EmergencyKitDocument.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>

namespace velmora {
namespace {

using testing::kitPDF;
using testing::kitRecoveryHex;
using Credentials = EmergencyKitDocument::ExtractedCredentials;

// The path comes from a macro the build has to define. Only the path is given, so the time limit
// stays at the constructor's default; the tests with stuck helpers pass a short one.
EmergencyKitHelperReader helperReader() { return EmergencyKitHelperReader(VELMORA_KIT_READ_HELPER); }

TEST(KitPDFReading, TheAppsOwnKitReadsBackThroughTheHelper) {
    const std::string email = "dana@example.com";
    const std::string key = testing::fixedSecretKey(email);
    struct Case {
        const char* name;
        Bytes kit;
        Credentials expected;
    };
    // With no Secret Key, kitPDF also marks the account as having no master password. The third
    // case therefore expects an empty middle field while the address and the Recovery Key still
    // come back.
    const std::vector<Case> cases = {
        {"with the Secret Key and its setup link", kitPDF(email, key, true), {email, key, kitRecoveryHex}},
        {"with the Secret Key, no setup link", kitPDF(email, key, false), {email, key, kitRecoveryHex}},
        {"a passwordless account's kit", kitPDF(email, std::nullopt, false), {email, std::nullopt, kitRecoveryHex}},
    };
    const EmergencyKitHelperReader reader = helperReader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = reader.pages(c.kit);
        ASSERT_TRUE(pages.has_value());
        // Reading the same bytes in this process gives the reference, so a page, text or link lost
        // on the way from the helper shows up here.
        EXPECT_EQ(pages, EmergencyKitPDFPages::read(c.kit)) << "the helper sends what it read, unchanged";
        ASSERT_EQ(pages->size(), 1u);
        ASSERT_TRUE(pages->front().text.has_value());
        EXPECT_EQ(EmergencyKitDocument::extractCredentials(*pages->front().text), c.expected)
            << "the page's own text carries every credential";
        EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(c.kit, &reader), c.expected);
    }
}

TEST(KitPDFReading, AKitSavedWithCompressedObjectsReadsTheSame) {
    testing::TemporaryFolder folder;
    const std::string email = "dana@example.com";
    const std::string key = testing::fixedSecretKey(email);
    const std::optional<Bytes> packed = testing::compressedCopy(kitPDF(email, key, true), folder);
    if (!packed) GTEST_SKIP() << "qpdf is not installed";
    const EmergencyKitHelperReader reader = helperReader();
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(*packed, &reader),
              (Credentials{email, key, kitRecoveryHex}));
    // Without a reader only the raw bytes can be searched. The empty result proves that the
    // credentials above came through the helper.
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(*packed, nullptr), Credentials{})
        << "its bytes alone give nothing";
}

TEST(KitPDFReading, TheSetupLinkIsReadFromItsAnnotation) {
    const std::string email = "dana@example.com";
    const std::string key = testing::fixedSecretKey(email);
    const auto pages = helperReader().pages(kitPDF(email, key, true));
    ASSERT_TRUE(pages.has_value());
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_EQ(pages->front().links, std::vector<std::string>{*SetupCodeLink::make(email, key)});
    // The same kit without a link maker has an empty list, so the link found above is the setup
    // link and no other part of the page adds one.
    EXPECT_TRUE(helperReader().pages(kitPDF(email, key, false))->front().links.empty());
}

TEST(KitPDFReading, FilesThatAreNoKitGiveNoCredentials) {
    const Bytes kit = kitPDF("dana@example.com", testing::fixedSecretKey("dana@example.com"), true);
    struct Case {
        const char* name;
        Bytes file;
        bool pages; // whether the helper reads it as a PDF at all
    };
    // A file the helper refuses and a file it reads without finding a kit must both end in empty
    // credentials. The damaged kit is the first 160 bytes of a real one. The 2000-page file has a
    // correct cross-reference table, so its length is what makes it unacceptable, not damage.
    const std::vector<Case> cases = {
        {"a damaged kit", testing::damagedPDF(kit), false},
        {"a PDF of something else", testing::otherDocumentPDF(), true},
        {"more pages than a kit has", testing::manyPagesPDF(2000), false},
        {"a header and nothing else", Bytes{'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'}, false},
    };
    const EmergencyKitHelperReader reader = helperReader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.pages(c.file).has_value(), c.pages);
        EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(c.file, &reader), Credentials{});
    }
}

TEST(KitPDFReading, APlainTextKitIsReadWithoutTheHelper) {
    const std::string text = EmergencyKitDocument::plainText(kitRecoveryHex, "dana@example.com",
                                                             Date::fromTimeIntervalSince1970(1'772'712'000), false,
                                                             std::nullopt);
    const Bytes file(text.begin(), text.end());
    // A helper that cannot start: the text is still read.
    const EmergencyKitHelperReader reader("/nonexistent/velmora-kit-read");
    EXPECT_EQ(reader.pages(file), std::nullopt);
    EXPECT_EQ(EmergencyKitDocument::extractCredentialsFromPDFData(file, &reader),
              (Credentials{"dana@example.com", std::nullopt, kitRecoveryHex}));
}

// A helper that fails in each way a hostile file could make it fail, and one that is not there.
TEST(KitPDFReading, AHelperThatFailsGivesNoPagesAndIsNotLeftRunning) {
    testing::TemporaryFolder folder;
    const std::filesystem::path pidFile = folder / "pid";
    // $$ is the shell's own process id, and exec keeps that id for the program that replaces the
    // shell. The recorded id is therefore that of the sleep or cat itself; without exec it would
    // be a parent whose child could live on unnoticed.
    const std::string recordPid = "echo $$ > '" + pidFile.string() + "'\n";
    struct Case {
        const char* name;
        std::string script;
    };
    // N is a valid answer meaning no pages. The third script sends it and closes its output and
    // input, so the answer is complete while the process lives on. The nonsense answer is K and
    // two 0xFF bytes, too short for the four count bytes that follow a K. The last script gives a
    // valid answer but exits with status 3.
    const std::vector<Case> cases = {
        {"killed while reading", recordPid + "kill -9 $$"},
        {"never answers", recordPid + "exec sleep 30"},
        {"answers, then never ends", recordPid + "printf N; exec >&- <&-; exec sleep 30"},
        {"answers past every bound", recordPid + "exec cat /dev/zero"},
        {"answers nonsense", recordPid + "cat >/dev/null; printf 'K\\377\\377'"},
        {"answers, then fails", recordPid + "cat >/dev/null; printf N; exit 3"},
    };
    const Bytes kit = kitPDF("dana@example.com", testing::fixedSecretKey("dana@example.com"), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a script that failed to start would leave the previous case's id to be
        // read, and the checks below would pass on a process that ended long ago.
        std::filesystem::remove(pidFile);
        const EmergencyKitHelperReader reader(testing::stubHelper(folder, "helper", c.script),
                                              std::chrono::milliseconds(500));
        EXPECT_EQ(reader.pages(kit), std::nullopt);
        std::ifstream in(pidFile);
        pid_t pid = 0;
        ASSERT_TRUE(in >> pid) << "the stand-in helper ran";
        // Signal 0 delivers nothing and only asks whether the process exists. A process that has
        // ended but has not been waited for still exists, so failure here shows that it was reaped
        // too.
        EXPECT_NE(::kill(pid, 0), 0) << "the helper was ended and reaped";
    }
    EXPECT_EQ(EmergencyKitHelperReader("/nonexistent/velmora-kit-read").pages(kit), std::nullopt);
}

TEST(KitPagesWire, PagesRoundTripAndMalformedAnswersAreRefused) {
    using Wire = EmergencyKitPagesWire;
    // The second page has no text and the third has an empty text; the round trip must keep the
    // two apart.
    const Wire::Pages pages = {{std::string("Secret Key\nA3-XYZ"), {"velmora://add-account?x=1", "https://a.test"}},
                               {std::nullopt, {}},
                               {std::string(), {}}};
    const std::string encoded = Wire::encode(pages);
    EXPECT_EQ(Wire::decode(encoded), Wire::Answer{pages});
    // An empty result from decode means a malformed answer, while an Answer holding nothing is a
    // proper reply that there are no pages.
    EXPECT_EQ(Wire::decode(Wire::encode(std::nullopt)), Wire::Answer{std::nullopt});

    // The zeros are added one by one because a string literal would end at the first of them.
    // These are the letter and the three high bytes of the page count; each case adds the low
    // byte, so '\x01' makes one page.
    const std::string pageCount = std::string("K") + '\0' + '\0' + '\0';
    struct Case {
        const char* name;
        std::string answer;
    };
    // In the last case the count is 1, the flag 1 announces a text, and the length bytes 00 00 10
    // 00 say 4096, but only two bytes follow. A decoder that trusted the length would read past
    // the end.
    const std::vector<Case> malformed = {
        {"empty", ""},
        {"an unknown letter", "X"},
        {"cut short", encoded.substr(0, encoded.size() - 1)},
        {"bytes after the last page", encoded + "N"},
        {"a page flag that is neither", pageCount + '\x01' + '\x07'},
        {"more pages than a kit has", pageCount + static_cast<char>(Wire::maxPages + 1)},
        {"a text longer than the answer", pageCount + '\x01' + '\x01' + '\x00' + '\x00' + '\x10' + '\x00' + "ab"},
    };
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wire::decode(c.answer), std::nullopt);
    }
    // What the helper may not send, it does not.
    EXPECT_EQ(Wire::encode(Wire::Pages(Wire::maxPages + 1)), "N");
    // One byte over the limit turns the whole answer into N; the text is not shortened to fit.
    EXPECT_EQ(Wire::encode(Wire::Pages{{std::string(Wire::maxTextBytes + 1, 'a'), {}}}), "N");
}

} // namespace
} // namespace velmora
