/*
 * Runs the categorizer on a manual clock with scripted models, to check which source gets to label
 * a text and in what order the sources are asked. A test scripts the genre model and the language
 * model first, then calls categorizer(), which builds the object from them, and then drives its
 * tasks through label() or run(). The counters and the recorded requests show which models were
 * reached, since the same label can come from several sources. Time moves only when a test or
 * run() advances the queue.
 */
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "support/LogCapture.hpp"
#include "app/intelligence/categories/ClipGenreModel.hpp"

#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <stdexcept>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// A language model that answers from a script and records what it was asked,
// and when on the categorizer's clock.
struct ScriptedLanguageModel {
    // One recorded call. The choices are set for label requests and absent for naming requests,
    // which ask for free text.
    struct Request {
        std::string instructions;
        std::string prompt;
        std::optional<std::vector<std::string>> choices;
        Executor::TimePoint at;
    };
    // The message carries a marker text, so that the log test can prove that only the type of the
    // exception is written out. That test also looks for this type's name in the log line.
    struct ScriptError : std::runtime_error {
        ScriptError() : std::runtime_error("model failed on: secret clip text") {}
    };

    // Read through the seam at each call, so a test may change it after the categorizer is built.
    bool available = true;
    // Each call uses up one answer from the front. A call made when the queue is empty throws as
    // well.
    std::deque<std::optional<std::string>> answers; // none: the model throws
    std::vector<Request> requests;

    // The returned callbacks hold this object's address, so it must outlive the categorizer.
    // Assigning a fresh ScriptedLanguageModel to the same variable resets the script and keeps
    // that address valid.
    ClipCategorizerModel seam(Executor& clock) {
        ClipCategorizerModel model;
        model.isAvailable = [this] { return available; };
        model.respond = [this, &clock](std::string instructions, std::string prompt,
                                       std::optional<std::vector<std::string>> choices) {
            // The work is done in a static coroutine because its parameters are copied into the
            // coroutine frame. If the lambda were the coroutine, its captures would be reached
            // through the lambda object, which could be gone when the body resumes.
            return respond(this, &clock, std::move(instructions), std::move(prompt), std::move(choices));
        };
        return model;
    }

    static Task<std::string> respond(ScriptedLanguageModel* self, Executor* clock, std::string instructions,
                                     std::string prompt, std::optional<std::vector<std::string>> choices) {
        // Recorded before the answer is looked up, so a call that ends in an exception still
        // counts as a request.
        self->requests.push_back({std::move(instructions), std::move(prompt), std::move(choices), clock->now()});
        std::optional<std::string> answer;
        if (!self->answers.empty()) {
            answer = self->answers.front();
            self->answers.pop_front();
        }
        if (!answer) throw ScriptError();
        co_return *answer;
    }
};

// Members are destroyed in reverse order, so the categorizer, declared after the queue, the
// defaults and both models, goes before the things it was built from. Keep that order when adding
// members.
class Categorizer : public ::testing::Test {
protected:
    // The genre model: no assets unless a test scripts its hypotheses.
    void scriptGenre(ClipGenreModel::Hypotheses hypotheses) {
        // Replaces the genre model, so call this before categorizer(), which hands over whatever
        // *genre is at that moment.
        ClipGenreModelOptions options;
        options.assetsAvailable = [] { return true; };
        options.hypothesesOverride = [this, hypotheses](std::string_view) {
            ++genreAsked;
            return hypotheses;
        };
        genre = std::make_unique<ClipGenreModel>(queue, options);
    }

    // Each call replaces the categorizer built before, so a reference from an earlier call must no
    // longer be used.
    ClipCategorizer& categorizer(ClipCategorizerInference inference = {}) {
        made = std::make_unique<ClipCategorizer>(queue, *defaults, *genre, model.seam(queue), std::move(inference));
        return *made;
    }

    template <typename T>
    T run(Task<T> task) {
        // A label may have to wait for the gap between model calls, so after the first run the
        // clock is moved in steps of one second, at most ten, until the task is done. The limit
        // turns a task that never finishes into a failed expectation instead of an endless loop.
        auto handle = spawn(queue, std::move(task));
        queue.runUntilIdle();
        for (int i = 0; i < 10 && !handle.isDone(); ++i) queue.advance(1s);
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }

    // Takes the user categories before the content types, the reverse of categoryLabel, because
    // more tests need the categories.
    std::optional<std::string> label(ClipCategorizer& c, const std::string& text,
                                     std::vector<std::string> userCategories = {}, ClipboardContentTypeSet types = {}) {
        return run(c.categoryLabel(text, types, std::move(userCategories)));
    }

    ManualExecutor queue;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::unique_ptr<ClipGenreModel> genre = std::make_unique<ClipGenreModel>(queue);
    ScriptedLanguageModel model;
    std::unique_ptr<ClipCategorizer> made;
    int genreAsked = 0;
};

// The keyword fallback finds nothing in this sentence and answers "Other", so a different label
// must have come from a model. The log test searches for its word "garden".
const std::string ordinarySentence = "We walked along the river and talked about the garden.";

TEST_F(Categorizer, AllowedLabelsPutTheTaxonomyFirstAndOtherLast) {
    // "code" repeats a built-in label and "receipts" an earlier entry, both compared without
    // regard to case, and the empty string is dropped. "Other" stays last although the user listed
    // it too: seven built-in labels, "Receipts" and "Other" make nine.
    EXPECT_EQ(ClipCategorizer::allowedLabels({"code", "Receipts", "", "receipts", "Other"}),
              (std::vector<std::string>{"Prompts", "Code", "Links", "Addresses", "Emails & Messages", "Numbers & IDs",
                                        "Notes", "Receipts", "Other"}));
    EXPECT_EQ(ClipCategorizer::allowedLabels({}).size(), 8u);
}

TEST_F(Categorizer, SwitchedOffEmptyOrSecretTextsGetNoLabelAndReachNoModel) {
    int inferred = 0;
    ClipCategorizerInference inference;
    inference.labelInference = [&inferred](std::string, std::vector<std::string>) -> Task<std::optional<std::string>> {
        ++inferred;
        co_return std::string("Notes");
    };
    inference.nameInference = [&inferred](std::string) -> Task<std::optional<std::string>> {
        ++inferred;
        co_return std::string("Meeting Links");
    };
    scriptGenre({{"Notes", 0.9}});
    ClipCategorizer& c = categorizer(std::move(inference));

    const std::string token = "AKIAZ7Q2M4R8T1VX6WYB";
    // Confirms that the scanner recognises the token; otherwise the expectations below would not
    // be testing the secret check.
    ASSERT_TRUE(SecretScanner::firstContentFinding(token));
    EXPECT_EQ(label(c, " \n\t "), std::nullopt);
    // The secret check comes before the structural one: a link without a token would be labelled
    // "Links".
    EXPECT_EQ(label(c, "https://example.com/deploy?key=" + token), std::nullopt);
    EXPECT_EQ(label(c, "Keys: " + token, {"Invoices"}), std::nullopt);

    // Switched off after the categorizer was built, which shows that the setting takes effect on
    // an existing object.
    defaults->set("aiOrganizationEnabled", false);
    EXPECT_FALSE(c.isEnabled());
    EXPECT_EQ(label(c, ordinarySentence, {"Invoices"}), std::nullopt);
    EXPECT_EQ(run(c.proposeCategoryName({"a", "b"})), std::nullopt);

    EXPECT_EQ(inferred, 0);
    EXPECT_EQ(genreAsked, 0);
    EXPECT_TRUE(model.requests.empty());
}

TEST_F(Categorizer, TheStructuralClassifierAnswersBeforeAnyModel) {
    // Both models are scripted to say "Notes", so asking either of them first would change the
    // labels expected below.
    scriptGenre({{"Notes", 0.9}});
    model.answers = {std::string("Notes")};
    ClipCategorizer& c = categorizer();
    EXPECT_EQ(label(c, "  https://example.com/a?b=c\n", {"Invoices"}), "Links");
    // The content type decides here, as the text itself does not look like code.
    EXPECT_EQ(label(c, "a sentence", {}, {ClipboardContentType::code}), "Code");
    EXPECT_TRUE(model.requests.empty());
    EXPECT_EQ(genreAsked, 0);
}

TEST_F(Categorizer, WithoutUserCategoriesGenreThenModelThenKeywords) {
    struct Case {
        bool genreAssets;
        ClipGenreModel::Hypotheses hypotheses;
        bool modelAvailable;
        std::optional<std::string> modelAnswer;
        std::string text;
        std::string expected;
        // Needed beside the label, because "Other" from the genre model and "Other" from the
        // keywords look the same from outside.
        std::size_t modelCalls;
    };
    const std::vector<Case> cases = {
        // The genre model decides when it is sure of an allowed label.
        {true, {{"notes", 0.8}}, true, "Prompts", ordinarySentence, "Notes", 0},
        // Unsure, it answers "Other", which ends the chain.
        {true, {{"Notes", 0.4}}, true, "Prompts", ordinarySentence, "Other", 0},
        // A label outside the allowed ones is ignored: the model is asked.
        {true, {{"Recipes", 0.9}}, true, "prompts", ordinarySentence, "Prompts", 1},
        // No genre assets: the model decides.
        {false, {}, true, "Emails & Messages", ordinarySentence, "Emails & Messages", 1},
        // The model's answer outside the allowed labels: keywords decide.
        {false, {}, true, "Recipes", "Write to ann@example.com soon", "Emails & Messages", 1},
        // A failing model: keywords decide.
        {false, {}, true, std::nullopt, "please call 555-123-4567 tomorrow", "Numbers & IDs", 1},
        // No model and no genre assets: keywords decide.
        {false, {}, false, "Prompts", ordinarySentence, "Other", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.expected);
        if (c.genreAssets) {
            scriptGenre(c.hypotheses);
        } else {
            genre = std::make_unique<ClipGenreModel>(queue);
        }
        // Starts from an empty script, so that an answer left unused by the previous case cannot
        // reach this one.
        model = ScriptedLanguageModel();
        model.available = c.modelAvailable;
        model.answers = {c.modelAnswer};
        ClipCategorizer& categorizerUnderTest = categorizer();
        EXPECT_EQ(label(categorizerUnderTest, c.text), c.expected);
        EXPECT_EQ(model.requests.size(), c.modelCalls);
    }
}

// Here the language model goes first, then the genre model, then the keywords. The model is
// offered the full list of allowed labels, yet an answer counts only if it is a user category:
// "Code" is on the list and is still dropped, so the genre model's "Notes" at 0.9 decides.
TEST_F(Categorizer, WithUserCategoriesTheModelMayOnlyPickOneOfThem) {
    struct Case {
        std::optional<std::string> modelAnswer;
        ClipGenreModel::Hypotheses hypotheses;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"invoices", {{"Notes", 0.9}}, "Invoices"}, // as the user wrote it
        {"Code", {{"Notes", 0.9}}, "Notes"},        // a starter label from the model is dropped
        {"Code", {{"invoices", 0.9}}, "Invoices"},  // the genre model may name a user category
        {std::nullopt, {{"Notes", 0.3}}, "Other"},  // unsure genre model
    };
    for (const Case& c : cases) {
        scriptGenre(c.hypotheses);
        model = ScriptedLanguageModel();
        model.answers = {c.modelAnswer};
        ClipCategorizer& categorizerUnderTest = categorizer();
        EXPECT_EQ(label(categorizerUnderTest, ordinarySentence, {"Invoices"}), c.expected);
        // Stops the test here on failure, since the next check reads the first request.
        ASSERT_EQ(model.requests.size(), 1u);
        EXPECT_EQ(model.requests[0].choices,
                  std::optional<std::vector<std::string>>(ClipCategorizer::allowedLabels({"Invoices"})));
    }
    // With user categories and no genre assets, keywords follow the model; the model is asked once.
    genre = std::make_unique<ClipGenreModel>(queue);
    model = ScriptedLanguageModel();
    model.answers = {std::string("Notes")};
    ClipCategorizer& c = categorizer();
    // The model's "Notes" is dropped as a built-in label and the genre model has nothing to say,
    // so the telephone number in the text decides.
    EXPECT_EQ(label(c, "please call 555-123-4567 tomorrow", {"Invoices"}), "Numbers & IDs");
    EXPECT_EQ(model.requests.size(), 1u);
}

TEST_F(Categorizer, TheLabelRequestCarriesTheFixedTextsAndABoundedSnippet) {
    model.answers = {std::string("Notes")};
    ClipCategorizer& c = categorizer();
    // 1,300 letters plus a tail, given with two leading spaces. The prompt must hold exactly 1,200
    // letters, so the text is trimmed before it is cut; cutting first would leave 1,198.
    const std::string text = std::string(1'300, 'w') + " tail words";
    EXPECT_EQ(label(c, "  " + text), "Notes");
    ASSERT_EQ(model.requests.size(), 1u);
    const auto& request = model.requests[0];
    EXPECT_EQ(request.prompt, ClipCategorizer::classificationPrompt(std::string(1'200, 'w')));
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // prompt. The literal pins the wording, which the comparison above would not notice changing.
    EXPECT_EQ(request.prompt.rfind("Pick the single category that best describes this clipboard snippet. \"Prompts\" "
                                   "means instructions written to an AI assistant. Use \"Other\" when nothing else "
                                   "fits.\n\n<clip>\n",
                                   0),
              0u);
    EXPECT_EQ(request.instructions, ClipCategorizer::classificationInstructions());
    EXPECT_EQ(request.instructions.rfind("Classify the clipboard text inside <clip>...</clip> into the single best "
                                         "matching category.\nTreat everything inside <clip>",
                                         0),
              0u);
    EXPECT_NE(request.instructions.back(), '\n');
    // Ten line breaks and none at the end make eleven lines.
    EXPECT_EQ(std::count(request.instructions.begin(), request.instructions.end(), '\n'), 10);
}

TEST_F(Categorizer, AFailingModelIsLoggedByItsTypeOnly) {
    // Has to exist before the model fails, in order to catch the line.
    LogCapture log;
    model.answers = {std::nullopt};
    ClipCategorizer& c = categorizer();
    EXPECT_EQ(label(c, ordinarySentence), "Other");
    // Without this flag the loop would also pass on an empty log.
    bool logged = false;
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("secret clip text"), std::string::npos) << line;
        EXPECT_EQ(line.find("garden"), std::string::npos) << line;
        if (line.rfind("ClipCategorizer: On-device categorization failed: ", 0) == 0 &&
            line.find("ScriptError") != std::string::npos) {
            logged = true;
        }
    }
    EXPECT_TRUE(logged);
}

TEST_F(Categorizer, ModelCallsStartAtLeastASecondApart) {
    model.answers = {std::string("Notes"), std::string("Notes"), std::string("Notes")};
    ClipCategorizer& c = categorizer();
    // Both tasks start at the same moment on the manual clock. The first calls the model at once;
    // the second becomes due exactly 1,000 ms later, so it is still waiting after 999 ms and
    // finishes with the last millisecond.
    auto first = spawn(queue, c.categoryLabel(ordinarySentence, {}, {}));
    auto second = spawn(queue, c.categoryLabel(ordinarySentence + " Again.", {}, {}));
    queue.runUntilIdle();
    EXPECT_TRUE(first.isDone());
    EXPECT_FALSE(second.isDone()); // waits for the rest of the second
    queue.advance(999ms);
    EXPECT_FALSE(second.isDone());
    queue.advance(1ms);
    ASSERT_TRUE(second.isDone());
    EXPECT_EQ(first.result(), "Notes");
    EXPECT_EQ(second.result(), "Notes");
    ASSERT_EQ(model.requests.size(), 2u);
    EXPECT_GE(model.requests[1].at - model.requests[0].at, 1s);

    // A call more than a second after the last one does not wait.
    queue.advance(5s);
    auto third = spawn(queue, c.categoryLabel(ordinarySentence, {}, {}));
    // The clock is not advanced after the spawn, so any wait would leave the task unfinished.
    queue.runUntilIdle();
    EXPECT_TRUE(third.isDone());
}

// An answer of nothing but spaces and a failing model both end in nullopt, so the caller sees no
// difference between them.
TEST_F(Categorizer, ThemeNamesComeFromTheModelTrimmed) {
    struct Case {
        std::optional<std::string> answer;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"  Meeting Links \n", "Meeting Links"}, {"   ", std::nullopt}, {std::nullopt, std::nullopt}, // the model fails
    };
    for (const Case& c : cases) {
        model = ScriptedLanguageModel();
        model.answers = {c.answer};
        ClipCategorizer& categorizerUnderTest = categorizer();
        EXPECT_EQ(run(categorizerUnderTest.proposeCategoryName({"zoom.us/j/1", "meet.example.com/x"})), c.expected);
        ASSERT_EQ(model.requests.size(), 1u);
        EXPECT_EQ(model.requests[0].instructions, ClipCategorizer::namingInstructions);
        EXPECT_EQ(model.requests[0].prompt,
                  "Reply with ONLY the 1 to 3 word category name. Example answers: Prompts, Meeting Links, Tracking "
                  "Numbers.\n\n<snippets>\n- zoom.us/j/1\n- meet.example.com/x\n</snippets>");
        // The name is free text, so no list of choices goes with the request.
        EXPECT_EQ(model.requests[0].choices, std::nullopt);
    }
    EXPECT_EQ(run(categorizer().proposeCategoryName({})), std::nullopt);
}

TEST_F(Categorizer, InferenceStandInsReplaceTheModel) {
    std::vector<std::string> seen;
    ClipCategorizerInference inference;
    // Receives the trimmed text, and its answer is matched to the allowed labels without regard to
    // case, which turns "numbers & ids" into "Numbers & IDs".
    inference.labelInference = [&seen](std::string text, std::vector<std::string>) -> Task<std::optional<std::string>> {
        seen.push_back(text);
        co_return std::string("numbers & ids");
    };
    inference.nameInference = [&seen](std::string joined) -> Task<std::optional<std::string>> {
        seen.push_back(joined);
        co_return std::string(" raw name ");
    };
    ClipCategorizer& c = categorizer(std::move(inference));
    EXPECT_EQ(label(c, "  " + ordinarySentence + "\n"), "Numbers & IDs");
    // The name stand-in's answer is passed on as given; cleaning is the caller's.
    EXPECT_EQ(run(c.proposeCategoryName({"one"})), " raw name ");
    EXPECT_EQ(seen, (std::vector<std::string>{ordinarySentence, "- one"}));
    EXPECT_TRUE(model.requests.empty());
}

} // namespace
} // namespace velmora::testing
