#include "tests/app/automation/AutomationTestSupport.hpp"
#include "tests/app/automation/PDFFixtures.hpp"

#include "app/automation/PDFReader.hpp"
#include "app/automation/PayloadImageReader.hpp"
#include "app/automation/pdf/PDFDocumentScreening.hpp"
#include "platform/runtime/CancellationSource.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace velmora::testing {
namespace {

using Reading = PDFReading;
using Kind = PDFReader::Outcome::Kind;

const std::filesystem::path helper = VELMORA_PDF_SCREEN_HELPER;

Reading screened(const Bytes& pdf) {
    return PayloadImageReader::readPDF(helper, pdf, [] { return false; });
}

bool isPNG(const Bytes& data) {
    return data.size() > 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
}

std::string longText(std::size_t characters) { return std::string(characters, 'a'); }

TEST(PDFScreeningTest, ReadsWhatAPDFHoldsThroughTheHelper) {
    struct Case {
        const char* name;
        PDFShape shape;
        Reading::Kind kind;
        std::size_t pages;
    };
    const std::vector<Case> cases = {
        {"a page of text", {{PDFPage{"Quarterly numbers look fine"}}}, Reading::Kind::pagesToRecognise, 0},
        {"a secret title", {.pages = blankPages(1), .title = awsKey}, Reading::Kind::secret, 0},
        {"a secret on a page", {{PDFPage{"key " + githubToken}}}, Reading::Kind::secret, 0},
        {"a secret link target",
         {{PDFPage{"see link", false, "https://x.test/?t=" + githubToken}}},
         Reading::Kind::secret,
         0},
        {"five scanned pages", {blankPages(5)}, Reading::Kind::pagesToRecognise, 5},
        {"six scanned pages", {blankPages(6)}, Reading::Kind::unreadable, 0},
        {"little text and an image inside a form",
         {{PDFPage{longText(150), true}}},
         Reading::Kind::pagesToRecognise,
         1},
        {"much text and an image", {{PDFPage{longText(250), true}}}, Reading::Kind::pagesToRecognise, 0},
        {"little text and no image", {{PDFPage{longText(150), false}}}, Reading::Kind::pagesToRecognise, 0},
        {"501 pages", {blankPages(501)}, Reading::Kind::unreadable, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto reading = screened(buildPDF(test.shape));
        EXPECT_EQ(reading.kind, test.kind);
        EXPECT_EQ(reading.pages.size(), test.pages);
        for (const auto& page : reading.pages) EXPECT_TRUE(isPNG(page));
    }
}

TEST(PDFScreeningTest, HostileDocumentsEndAsUnreadableOrAreStillScreened) {
    // Not a PDF at all, and a document cut off in the middle.
    EXPECT_EQ(screened(Bytes{'h', 'e', 'l', 'l', 'o'}).kind, Reading::Kind::unreadable);
    auto whole = buildPDF({blankPages(1)});
    EXPECT_EQ(screened(Bytes(whole.begin(), whole.begin() + 60)).kind, Reading::Kind::unreadable);

    // A page tree that claims a huge number of pages, or lists one page a hundred thousand
    // times: the libraries disagree on the pages, so nothing can be vouched for.
    EXPECT_EQ(screened(buildPDF({.pages = blankPages(1), .claimedPageCount = 4000000000LL})).kind,
              Reading::Kind::unreadable);
    EXPECT_EQ(screened(buildPDF({.pages = blankPages(1), .repeatFirstPage = 100000})).kind, Reading::Kind::unreadable);

    // Broken cross references are recovered from, and what the document holds is still screened.
    EXPECT_EQ(screened(buildPDF({.pages = blankPages(1), .title = awsKey, .breakCrossReferences = true})).kind,
              Reading::Kind::secret);

    // Arrays nested a hundred thousand deep in the page's resources: the read ends, within its bounds.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto started = std::chrono::steady_clock::now();
    const auto nested = screened(buildPDF({.pages = {PDFPage{"x"}}, .extraPageResources = "/Deep " + deep}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
    EXPECT_NE(nested.kind, Reading::Kind::secret);
}

TEST(PDFScreeningTest, RendersScannedPagesWithinTheSizeLimits) {
    const auto reading = PDFDocumentScreening::read(
        buildPDF({blankPages(1)}), [](std::string_view) { return false; }, nullptr);
    ASSERT_EQ(reading.pages.size(), 1u);
    const auto& png = reading.pages.front();
    ASSERT_TRUE(isPNG(png));
    const auto field = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
               png[at + 3];
    };
    // A 300 × 400 point box at the largest scale, 2.
    EXPECT_EQ(field(16), 600u);
    EXPECT_EQ(field(20), 800u);
}

TEST(PDFScreeningTest, AnAbandonedReadStopsTheHelper) {
    std::atomic<int> asked{0};
    // A helper that never answers: the read is abandoned and the helper killed.
    const auto reading =
        PayloadImageReader::readPDF("/usr/bin/yes", buildPDF({blankPages(1)}), [&] { return ++asked > 3; });
    EXPECT_EQ(reading.kind, Reading::Kind::unreadable);
    EXPECT_EQ(PayloadImageReader::readPDF(helper / "missing", buildPDF({blankPages(1)}), nullptr).kind,
              Reading::Kind::unreadable);
}

TEST(PDFReaderTest, ReadsOneAtATimeAndAnswersByTheDeadline) {
    ManualExecutor main;
    std::atomic<bool> release{false};
    std::atomic<bool> sawAbandoned{false};
    PDFReader reader(main, std::chrono::seconds(5), [&](const Bytes&, const std::function<bool()>& abandoned) {
        while (!release.load()) {
            if (abandoned()) sawAbandoned = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Reading::recognise({});
    });
    auto first = spawn(main, reader.read(Bytes{1}));
    main.runUntilIdle();
    EXPECT_EQ(runToEnd(main, reader.read(Bytes{2})).kind, Kind::busy);
    main.advance(std::chrono::seconds(5));
    ASSERT_TRUE(first.isDone());
    EXPECT_EQ(first.result().kind, Kind::timedOut);
    // Still busy until the abandoned read has really stopped.
    EXPECT_EQ(runToEnd(main, reader.read(Bytes{3})).kind, Kind::busy);
    while (!sawAbandoned.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    release = true;
    while (reader.isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    main.runUntilIdle();
    const auto later = runToEnd(main, reader.read(Bytes{4}));
    EXPECT_EQ(later, (PDFReader::Outcome{Kind::read, Reading::recognise({})}));
}

TEST(PDFReaderTest, ACancelledCallerIsResumedOnceWithCancelled) {
    ManualExecutor main;
    std::atomic<int> reads{0};
    PDFReader reader(main, std::chrono::seconds(5), [&](const Bytes&, const std::function<bool()>& abandoned) {
        ++reads;
        return abandoned() ? Reading::unreadable() : Reading::secret();
    });
    CancellationSource source;
    source.cancel();
    EXPECT_EQ(runToEnd(main, reader.read(Bytes{1}, source.token())).kind, Kind::cancelled);
    while (reader.isBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    main.runUntilIdle();
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(runToEnd(main, reader.read(Bytes{1})).reading.kind, Reading::Kind::secret);
}

TEST(PDFReaderTest, TheRealHelperAnswersThroughTheReader) {
    ManualExecutor main;
    PDFReader reader(main, PDFReader::sharedDeadline, [](const Bytes& pdf, const std::function<bool()>& abandoned) {
        return PayloadImageReader::readPDF(helper, pdf, abandoned);
    });
    const auto outcome = runToEnd(main, reader.read(buildPDF({.pages = blankPages(2), .title = "fine"})));
    EXPECT_EQ(outcome.kind, Kind::read);
    EXPECT_EQ(outcome.reading.pages.size(), 2u);
}

} // namespace
} // namespace velmora::testing
