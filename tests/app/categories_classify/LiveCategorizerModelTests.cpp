/*
 * Drives the categorizer's live model path against a scripted local server and checks both the
 * request sent and the way a reply is read. The server's address goes into in-memory defaults,
 * from which the live model takes it. A test scripts a reply with answer(), asks for a label or a
 * name and blocks until it comes, then inspects the bodies the server received. Replies that can't
 * be used, or a missing address, must end in the keyword result.
 */
#include "app/intelligence_writing/FakeModelServer.hpp"

#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/categories/ClipGenreModel.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora::testing {
namespace {

// Puts content at choices[0].message.content. The dump escapes quotes and line breaks, so content
// may itself be JSON or a fenced block.
std::string liveCompletion(const std::string& content) {
    return nlohmann::json{{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}}
        .dump();
}

// The categorizer over the local model server the user named for the writing actions.
class LiveCategorizerModel : public ::testing::Test {
protected:
    // This runs after the members below are built, so the categorizer exists before the address is
    // set and has to look it up when asked.
    LiveCategorizerModel() { defaults->set("ai.localModelEndpoint", server.url()); }

    void answer(const std::string& content, int status = 200) {
        server.setScript({.status = status, .contentType = "application/json", .pieces = {liveCompletion(content)}});
    }

    std::optional<std::string> label(const std::string& text) {
        return syncWait(categorizer.categoryLabel(text, {}, {}));
    }

    // The server and defaults come before the categorizer that uses them, so they are built first
    // and destroyed last.
    FakeModelServer server;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    SerialQueue worker{"categorizer-model"};
    SerialQueue actor{"categorizer"};
    SerialQueue genreQueue{"genre-model"};
    ClipGenreModel genre{genreQueue};
    ClipCategorizer categorizer{actor, *defaults, genre, ClipCategorizerModel::makeLive(*defaults, worker)};
};

const std::string liveSentence = "Ask the assistant to rewrite the following paragraph as a short poem.";

TEST_F(LiveCategorizerModel, AsksForOneAllowedCategoryAndReadsItBack) {
    answer("```json\n{\"category\": \"prompts\"}\n```");
    EXPECT_EQ(label(liveSentence), "Prompts");

    const auto bodies = server.receivedBodies();
    ASSERT_EQ(bodies.size(), 1u);
    const auto body = nlohmann::json::parse(bodies[0]);
    EXPECT_EQ(body["stream"], false);
    EXPECT_EQ(body["temperature"], 0.0);
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], ClipCategorizer::classificationInstructions());
    const std::string prompt = body["messages"][1]["content"].get<std::string>();
    // rfind with position 0 matches at the start alone, so this is a prefix test; the list of
    // allowed labels may follow it.
    EXPECT_EQ(prompt.rfind(ClipCategorizer::classificationPrompt(liveSentence), 0), 0u);
    EXPECT_NE(prompt.find(R"("Emails & Messages", "Numbers & IDs", "Notes", "Other")"), std::string::npos);
}

TEST_F(LiveCategorizerModel, AnAnswerOfTheWrongShapeFallsThroughToKeywords) {
    struct Case {
        std::string content;
        int status;
    };
    const std::vector<Case> cases = {
        {"Prompts", 200},                     // not the asked JSON
        {"{\"category\": 3}", 200},           // not a text
        {"{\"category\": \"Recipes\"}", 200}, // not an allowed label
        {"{\"category\": \"Prompts\"}", 500}, // the server failed
    };
    for (const Case& c : cases) {
        answer(c.content, c.status);
        // A categorizer of its own per case: no wait for the previous call's second.
        ClipCategorizer fresh(actor, *defaults, genre, ClipCategorizerModel::makeLive(*defaults, worker));
        // The sentence gives "Other" by keywords, so "Prompts" here would mean an unusable reply
        // had been accepted.
        EXPECT_EQ(syncWait(fresh.categoryLabel(liveSentence, {}, {})), "Other") << c.content;
    }
    // One request per case, four in all: the 500 reply is not retried.
    EXPECT_EQ(server.receivedBodies().size(), cases.size());
}

TEST_F(LiveCategorizerModel, NoServerNoRequestAndNoSecretLeaves) {
    defaults->removeObject("ai.localModelEndpoint");
    answer("{\"category\": \"Prompts\"}");
    EXPECT_EQ(label(liveSentence), "Other");
    // A proposed name has no keyword fallback, so without a server the result is empty.
    EXPECT_EQ(syncWait(categorizer.proposeCategoryName({"one", "two"})), std::nullopt);
    EXPECT_TRUE(server.receivedBodies().empty());

    defaults->set("ai.localModelEndpoint", server.url());
    answer("  Weekly Plans \n");
    // The reply's outer spaces and line break are trimmed. The first snippet holds a key-shaped
    // token that must be missing from the request body.
    EXPECT_EQ(syncWait(categorizer.proposeCategoryName({"plan AKIAZ7Q2M4R8T1VX6WYB", "plan b"})), "Weekly Plans");
    ASSERT_EQ(server.receivedBodies().size(), 1u);
    EXPECT_EQ(server.receivedBodies()[0].find("AKIAZ7Q2M4R8T1VX6WYB"), std::string::npos);
}

} // namespace
} // namespace velmora::testing
