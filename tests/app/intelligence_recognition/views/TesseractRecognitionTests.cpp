/*
 * Has Tesseract read pictures drawn at run time and checks the text, the boxes, the confidence,
 * the language, the failures and cancellation. Two layers are asked: recognizeLines() on the
 * engine names the reason for a failure, while recognize() on VisionTextRecognizer answers the
 * same failure with no value. The engine is created before the first test and shared, and each
 * test gets a recognizer and a clock of its own.
 */
#include "app/intelligence/recognition/VisionTextRecognizer.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/vision/TesseractTextEngine.hpp"
#include "tests/app/intelligence_recognition/views/RenderedText.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

// One engine for the suite: it starts once and is reused, as on the recognition queue.
std::shared_ptr<TesseractTextEngine> suiteTesseract;
std::shared_ptr<TesseractTextEngine> sharedTesseract() { return suiteTesseract; }

class TesseractRecognitionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Drawing text with Qt fonts needs the application object, so it comes before any picture
        // is made.
        ensureTestApplication();
        suiteTesseract = std::make_shared<TesseractTextEngine>();
    }
    // Before the process ends: Tesseract's own caches go with its static objects.
    static void TearDownTestSuite() { suiteTesseract.reset(); }

    ManualClock clock;
    // Picks up the engine while the fixture is constructed. GoogleTest runs SetUpTestSuite()
    // before that; any earlier, the pointer would still be null.
    VisionTextRecognizer recognizer{sharedTesseract(), clock};
};

TEST_F(TesseractRecognitionTest, ReadsTheLinesOfAPictureWithTheirPlaces) {
    // 1000 x 400: one line near the top, one near the bottom.
    const std::vector<DrawnLine> lines{{"Invoice 4821 total due", 40, 30}, {"Shipping to Berlin", 200, 300}};
    // Qt::transparent is black with zero alpha, so a reader that dropped the alpha channel would
    // see black on black in the second pass.
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "black on transparent" : "black on white");
        OCRCancellation cancellation;
        const auto result = recognizer.recognize(renderedTextPNG(1000, 400, lines, transparent), cancellation);
        ASSERT_TRUE(result);
        const std::string text = lowercase(result->recognizedText());
        for (const char* word : {"invoice", "4821", "total due", "shipping to berlin"}) {
            EXPECT_NE(text.find(word), std::string::npos) << word << " not in: " << result->recognizedText();
        }
        EXPECT_GT(result->confidence(), 0.5f);
        EXPECT_LE(result->confidence(), 1.0f);
        // One block for each drawn line, upper line first; the indexes below rely on that order.
        ASSERT_EQ(result->textBlocks().size(), 2u) << result->recognizedText();
        // Boxes are fractions of the picture, and y is the lower edge. The top line is drawn in
        // rows 30 to 94 of 400, which puts its lower edge near 1 - 94/400 = 0.765. The bottom line
        // starts at row 300, so it lies below 1 - 300/400 = 0.25.
        const auto& top = result->textBlocks()[0].boundingBox;
        const auto& bottom = result->textBlocks()[1].boundingBox;
        for (const auto& box : {top, bottom}) {
            EXPECT_GE(box.x, 0.0);
            EXPECT_GE(box.y, 0.0);
            EXPECT_GT(box.width, 0.0);
            EXPECT_GT(box.height, 0.0);
            EXPECT_LE(box.x + box.width, 1.0);
            EXPECT_LE(box.y + box.height, 1.0);
        }
        // The origin is the lower-left corner: the top line sits high, the bottom line low.
        EXPECT_GT(top.y, 0.75);
        EXPECT_LT(bottom.y, 0.25);
        EXPECT_NEAR(top.x, 40.0 / 1000, 0.02);
        EXPECT_NEAR(bottom.x, 200.0 / 1000, 0.02);
        // The expected height is 48/400 = 0.12. The allowance of 0.06 is 24 pixels, since the box
        // follows the inked letters and not the font size.
        EXPECT_NEAR(top.height, 48.0 / 400, 0.06);
        EXPECT_EQ(result->textBlocks()[0].language, "en");
        EXPECT_EQ(result->language(), "en");
        EXPECT_TRUE(result->classificationLabels().empty());
    }
}

// Reading a picture and finding nothing is a success: the result exists but is empty, unlike the
// missing value that a failure gives.
TEST_F(TesseractRecognitionTest, APictureWithoutTextGivesAnEmptyResult) {
    OCRCancellation cancellation;
    const auto result = recognizer.recognize(renderedTextPNG(300, 200, {}), cancellation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->recognizedText(), "");
    EXPECT_TRUE(result->textBlocks().empty());
    EXPECT_EQ(result->confidence(), 0.0f);
    EXPECT_EQ(result->language(), std::nullopt);
}

TEST_F(TesseractRecognitionTest, WhatIsNoReadablePictureFails) {
    struct Case {
        std::string name;
        Bytes image;
        // The limit differs by case. The blank picture has 200 * 100 = 20,000 pixels, so a limit
        // of 19,999 refuses it, and 20,000 x 20,000 is ten times the usual 40,000,000.
        std::uint64_t maxPixels;
        TextLineFailure failure;
    };
    const Bytes blank = renderedTextPNG(200, 100, {});
    const std::vector<Case> cases{
        {"no bytes", {}, 40'000'000, TextLineFailure::notAnImage},
        {"not an image", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 40'000'000,
         TextLineFailure::notAnImage},
        {"a PNG cut short", Bytes(blank.begin(), blank.begin() + 40), 40'000'000, TextLineFailure::notAnImage},
        // Refused from its header: decoding it would need 400 million pixels.
        {"a header claiming 20000 x 20000", pngHeaderClaiming(20000, 20000), 40'000'000,
         TextLineFailure::imageTooLarge},
        {"one pixel over a lower bound", blank, 200 * 100 - 1, TextLineFailure::imageTooLarge},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The limit is an option given at construction, so each case needs an engine of its own
        // instead of the shared one.
        auto engine = std::make_shared<TesseractTextEngine>(TesseractTextEngine::Options{.maxPixels = test.maxPixels});
        const auto outcome = engine->recognizeLines(test.image, [] { return false; });
        EXPECT_EQ(outcome.failure, test.failure);
        EXPECT_TRUE(outcome.lines.empty());
        OCRCancellation cancellation;
        // The same engine behind the recognizer: the reason is gone and only the missing value
        // remains.
        EXPECT_EQ(VisionTextRecognizer(engine, clock).recognize(test.image, cancellation), std::nullopt);
    }
}

TEST_F(TesseractRecognitionTest, AStopStopsTheReading) {
    const Bytes page = renderedTextPNG(1000, 400, {{"Invoice 4821 total due", 40, 30}, {"Shipping to Berlin", 200, 300}});
    // Asked before the reading starts.
    OCRCancellation cancellation;
    cancellation.cancel();
    EXPECT_EQ(recognizer.recognize(page, cancellation), std::nullopt);

    // Asked while Tesseract reads: the first check is before reading, the later ones between words.
    int checks = 0;
    // The first call returns false because 1 > 1 does not hold, and the second returns true. The
    // stop therefore arrives once reading is under way.
    const auto outcome = sharedTesseract()->recognizeLines(page, [&checks] { return ++checks > 1; });
    EXPECT_EQ(outcome.failure, TextLineFailure::cancelled);
    EXPECT_GE(checks, 2);

    // The engine reads the next picture normally.
    OCRCancellation fresh;
    // A new token is needed because the first one stays cancelled; the engine is the one that was
    // just interrupted.
    const auto result = recognizer.recognize(page, fresh);
    ASSERT_TRUE(result);
    EXPECT_NE(lowercase(result->recognizedText()).find("invoice"), std::string::npos);
}

} // namespace
} // namespace velmora::testing
