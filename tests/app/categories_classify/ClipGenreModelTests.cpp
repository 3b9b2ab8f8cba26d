/*
 * Checks how the genre model turns scripted label scores into one label, "Other" or no answer, and
 * what it does when its assets or its classifier are absent. The scripted options replace the real
 * scoring and record how often it was asked and with which text. Each prediction runs to its end
 * on a manual queue.
 */
#include "app/intelligence/categories/ClipGenreModel.hpp"
#include "support/LogCapture.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace velmora::testing {
namespace {

class GenreModel : public ::testing::Test {
protected:
    std::optional<std::string> predict(ClipGenreModel& model, const std::string& text, double minimum = 0.52) {
        // The clock is never advanced, so a prediction must finish without waiting for time to
        // pass.
        auto handle = spawn(queue, model.predictGenre(text, minimum));
        queue.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }

    ManualExecutor queue;
    int hypothesesAsked = 0;
    std::string lastSample;

    // The callback writes to the fixture, so models built from these options must not outlive the
    // test. The sample is copied because a string_view does not own its text.
    ClipGenreModelOptions scripted(ClipGenreModel::Hypotheses hypotheses, bool assets = true) {
        ClipGenreModelOptions options;
        options.assetsAvailable = [assets] { return assets; };
        options.hypothesesOverride = [this, hypotheses](std::string_view sample) {
            ++hypothesesAsked;
            lastSample = std::string(sample);
            return hypotheses;
        };
        return options;
    }
};

TEST_F(GenreModel, TheBestLabelOrOtherWhenUnsure) {
    struct Case {
        ClipGenreModel::Hypotheses hypotheses;
        std::optional<std::string> answer;
    };
    // 0.5 is under the default minimum of 0.52 and gives "Other". No scores at all give nullopt,
    // which is a different answer: in the categorizer "Other" ends the search, while nullopt lets
    // the next source try.
    const std::vector<Case> cases = {
        {{{"Code", 0.6}, {"Notes", 0.3}}, "Code"},
        {{{"Code", 0.5}, {"Notes", 0.3}}, "Other"},
        {{{"Notes", 0.52}, {"Code", 0.1}}, "Notes"}, // exactly the minimum counts
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        ClipGenreModel model(queue, scripted(c.hypotheses));
        EXPECT_EQ(predict(model, "Some ordinary words about lunch."), c.answer);
    }
}

TEST_F(GenreModel, EmptyTextsAndMissingAssetsAskNothing) {
    ClipGenreModel withAssets(queue, scripted({{"Code", 0.9}}));
    EXPECT_EQ(predict(withAssets, " \n\t "), std::nullopt);
    ClipGenreModel withoutAssets(queue, scripted({{"Code", 0.9}}, false));
    EXPECT_EQ(predict(withoutAssets, "Some ordinary words."), std::nullopt);
    // Covers both models above, since they count into the same field.
    EXPECT_EQ(hypothesesAsked, 0);

    // This desktop ships no embedding assets: the default answers nothing.
    LogCapture log{"ClipGenreModel"};
    ClipGenreModel shipped(queue);
    EXPECT_EQ(predict(shipped, "Some ordinary words."), std::nullopt);
    // Absent assets are an ordinary state and leave no log line, unlike the absent classifier
    // tested below.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(GenreModel, OnlyTheTrimmedFirst1200CharactersAreClassified) {
    ClipGenreModel model(queue, scripted({{"Notes", 0.9}}));
    // 1,199 letters and the accented one make 1,200 characters but 1,201 bytes in UTF-8, so a cut
    // by bytes would split the last character. The leading whitespace must go before counting, or
    // it would use up three of the 1,200.
    const std::string text = "\n  " + std::string(1'199, 'a') + "\u00e9" + std::string(500, 'b') + "  \n";
    EXPECT_EQ(predict(model, text), "Notes");
    EXPECT_EQ(lastSample, std::string(1'199, 'a') + "\u00e9");
}

TEST_F(GenreModel, AMissingClassifierIsReportedOnceAndNeverRetried) {
    LogCapture log{"ClipGenreModel"};
    ClipGenreModelOptions options;
    // Assets are reported but no scoring override is given, so the model has to look for its real
    // classifier.
    options.assetsAvailable = [] { return true; };
    ClipGenreModel model(queue, options);
    EXPECT_EQ(predict(model, "Some ordinary words."), std::nullopt);
    EXPECT_EQ(predict(model, "More ordinary words."), std::nullopt);
    // Two predictions and a single line: the second one stayed silent. The capture must be set up
    // before the first prediction.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Bundled ClipGenreClassifier.mlmodelc not found"});
}

} // namespace
} // namespace velmora::testing
