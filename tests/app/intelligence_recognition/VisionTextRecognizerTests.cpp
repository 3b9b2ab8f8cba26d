/*
 * Checks how lines found by a text engine turn into one recognition result with joined text,
 * average confidence, blocks, language and labels. Some tests pass observations straight to the
 * processing functions, while the last two go through recognize with a scripted engine that
 * returns whatever outcome the test has set. Those two cover the path on which a failure becomes
 * an empty result plus one log line, and the passing on of the caller's stop flag. A manual clock
 * makes the processing date predictable.
 */
#include "app/intelligence/recognition/VisionTextRecognizer.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/app/intelligence_recognition/RecognitionLog.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// A line with a candidate text; leaving out the box gives it a default one.
TextLineObservation line(std::string text, float confidence, NormalizedRect box = {}) {
    return {box, TextLineCandidate{std::move(text), confidence}};
}
// A line that was detected but has no candidate text.
TextLineObservation unreadLine() { return {}; }

// Gives a fixed outcome and remembers whether the caller's stop flag read as set.
class ScriptedLineEngine : public TextLineEngine {
public:
    // Asks for the stop flag once and then returns the scripted outcome regardless, so a test can
    // see what the recognizer does with lines that arrive after a cancel.
    TextLineOutcome recognizeLines(const Bytes&, const CancelCheck& cancelled) override {
        sawCancelled = cancelled();
        return outcome;
    }
    TextLineOutcome outcome;
    bool sawCancelled = false;
};

class VisionTextRecognizerTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Declared before the recognizer, whose initializer uses the engine and the clock; members are
    // initialised in the order of their declaration. The test keeps its own share of the engine so
    // that it can change the outcome between calls.
    std::shared_ptr<ScriptedLineEngine> engine = std::make_shared<ScriptedLineEngine>();
    VisionTextRecognizer recognizer{engine, clock};
};

TEST_F(VisionTextRecognizerTest, ProcessingTheLines) {
    struct Case {
        std::string name;
        std::vector<TextLineObservation> observations;
        std::string text;
        float confidence;
        std::optional<std::string> language;
        std::size_t blocks;
    };
    const std::string english = "The invoice is due at the end of the month";
    const std::string german = "Die Rechnung ist am Ende des Monats fällig";
    // Unread lines add neither text nor a block, but they do count in the average: 0.8 and 0.6
    // over three lines give 1.4 / 3, about 0.467. With no lines at all the confidence is 0, so the
    // division must not happen on an empty list. The language is decided per line: English is
    // found twice and German once, which gives "en".
    const std::vector<Case> cases{
        {"no lines", {}, "", 0.0f, std::nullopt, 0},
        {"lines joined without a last line feed", {line("a", 1), line("b", 1), line("c", 1)}, "a\nb\nc", 1.0f,
         std::nullopt, 3},
        {"an unread line counts toward the average", {line("a", 0.8f), line("b", 0.6f), unreadLine()}, "a\nb",
         1.4f / 3, std::nullopt, 2},
        {"only unread lines", {unreadLine(), unreadLine()}, "", 0.0f, std::nullopt, 0},
        {"the most frequent line language", {line(english, 0.9f), line(german, 0.9f), line(english, 0.9f)},
         english + "\n" + german + "\n" + english, 0.9f, "en", 3},
        {"short lines have no language", {line("Total 42", 0.9f), line("ID 7", 0.9f)}, "Total 42\nID 7", 0.9f,
         std::nullopt, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto result = recognizer.processTextObservations(test.observations, {"label"});
        EXPECT_EQ(result.recognizedText(), test.text);
        // Averages of floats are not exact, hence the small tolerance.
        EXPECT_NEAR(result.confidence(), test.confidence, 1e-5);
        EXPECT_EQ(result.language(), test.language);
        EXPECT_EQ(result.textBlocks().size(), test.blocks);
        EXPECT_EQ(result.classificationLabels(), std::vector<std::string>{"label"});
        EXPECT_EQ(result.processingDate(), Date::fromTimePoint(clock.wallNow()));
    }
}

TEST_F(VisionTextRecognizerTest, EachBlockKeepsItsLineBoxAndLanguage) {
    const NormalizedRect box{0.1, 0.7, 0.5, 0.05};
    const auto result = recognizer.processTextObservations(
        {line("Die Rechnung ist am Ende des Monats fällig", 0.75f, box), unreadLine(), line("42", 0.5f)}, {});
    // The unread line in the middle leaves no gap, so "42" is the second block, with its own
    // confidence and box. It is too short for a language, and the whole result takes "de" from the
    // one block that has one.
    ASSERT_EQ(result.textBlocks().size(), 2u);
    EXPECT_EQ(result.textBlocks()[0],
              (TextBlock{"Die Rechnung ist am Ende des Monats fällig", 0.75f, {0.1, 0.7, 0.5, 0.05}, "de"}));
    EXPECT_EQ(result.textBlocks()[1], (TextBlock{"42", 0.5f, {}, std::nullopt}));
    EXPECT_EQ(result.language(), "de");
}

TEST_F(VisionTextRecognizerTest, PrimaryLanguageCountsOnlyBlocksWithOne) {
    const auto block = [](std::optional<std::string> language) { return TextBlock{"x", 1, {}, std::move(language)}; };
    EXPECT_EQ(VisionTextRecognizer::detectPrimaryLanguage({}), std::nullopt);
    EXPECT_EQ(VisionTextRecognizer::detectPrimaryLanguage({block(std::nullopt), block(std::nullopt)}), std::nullopt);
    // Two blocks without a language do not outvote the single "fr".
    EXPECT_EQ(VisionTextRecognizer::detectPrimaryLanguage({block(std::nullopt), block(std::nullopt), block("fr")}), "fr");
    EXPECT_EQ(VisionTextRecognizer::detectPrimaryLanguage({block("de"), block("fr"), block("fr")}), "fr");
    const auto tie = VisionTextRecognizer::detectPrimaryLanguage({block("de"), block("fr")});
    // With equal counts either language is accepted, so callers must not rely on which one wins.
    EXPECT_TRUE(tie == "de" || tie == "fr");
}

TEST_F(VisionTextRecognizerTest, AcceptedClassificationLabels) {
    using C = VisionTextRecognizer::Classification;
    struct Case {
        std::string name;
        std::vector<C> classifications;
        bool face;
        std::vector<std::string> labels;
    };
    // A label needs a confidence of at least 0.5, with 0.5 itself included, and a true flag: "car"
    // is dropped at 0.9 because its flag is false. Underscores turn into spaces before trimming,
    // so "  _tree_ " becomes "tree" and "__" becomes empty and is dropped. Labels are put in lower
    // case before they are compared, so "Dog", "dog" and "Dog" leave one "dog". A detected face is
    // added at the end unless "face" is already there, in which case it keeps its place.
    const std::vector<Case> cases{
        {"underscores become spaces", {{"outdoor_scene", 0.7f, true}}, false, {"outdoor scene"}},
        {"repeats and case variants once", {{"Dog", 0.9f, true}, {"dog", 0.8f, true}, {"Dog", 0.6f, true}}, false, {"dog"}},
        {"below one half or the threshold dropped", {{"cat", 0.49f, true}, {"car", 0.9f, false}, {"cup", 0.5f, true}},
         false, {"cup"}},
        {"trimmed, empty dropped", {{"  _tree_ ", 0.9f, true}, {"__", 0.9f, true}}, false, {"tree"}},
        {"a face last", {{"people", 0.9f, true}}, true, {"people", "face"}},
        {"a face already named", {{"Face", 0.9f, true}, {"hat", 0.9f, true}}, true, {"face", "hat"}},
        {"nothing", {}, false, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(VisionTextRecognizer::acceptedClassificationLabels(test.classifications, test.face), test.labels);
    }
}

TEST_F(VisionTextRecognizerTest, EngineFailuresGiveNoneAndTheirLogLine) {
    struct Case {
        TextLineFailure failure;
        std::string logLine;
    };
    const std::vector<Case> cases{
        {TextLineFailure::notAnImage, "error: Failed to create an image from data"},
        {TextLineFailure::imageTooLarge, "error: Failed to create an image from data"},
        {TextLineFailure::cancelled, "debug: Text recognition cancelled"},
        {TextLineFailure::engineFailed, "error: Text recognition failed: no data"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.logLine);
        testing::CategoryLog log("TextRecognitionManager");
        // The outcome carries a readable line along with the failure, so the test also proves that
        // the failure wins and the line is ignored. The detail text "no data" shows up in the
        // engineFailed message alone.
        engine->outcome = {{line("never read", 1)}, test.failure, "no data"};
        OCRCancellation cancellation;
        EXPECT_EQ(recognizer.recognize(Bytes{1, 2, 3}, cancellation), std::nullopt);
        // Comparing the whole list means that exactly one line is logged. The recognizer logs
        // under the queue's category, not one of its own.
        EXPECT_EQ(log.lines(), std::vector<std::string>{test.logLine});
    }
}

TEST_F(VisionTextRecognizerTest, TheEngineSeesTheStopFlagAndItsLinesBecomeTheResult) {
    // No failure is set, so the scripted line has to come through as the result.
    engine->outcome = {{line("Invoice 4821", 0.9f)}, std::nullopt, ""};
    OCRCancellation cancellation;
    auto result = recognizer.recognize(Bytes{1}, cancellation);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->recognizedText(), "Invoice 4821");
    EXPECT_FALSE(engine->sawCancelled);

    // The same cancellation object is used again, now set before the call, so the engine must see
    // the caller's current state.
    cancellation.cancel();
    result = recognizer.recognize(Bytes{1}, cancellation);
    EXPECT_TRUE(engine->sawCancelled);
    // Set after the text was read (the engine here ignores it): the text stands, the queue decides.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->classificationLabels().empty());
}

} // namespace
} // namespace velmora
