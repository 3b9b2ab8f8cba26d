/*
 * Drives summarize of OnDeviceIntelligence against a local FakeModelServer and checks both the
 * returned text and the request bodies that arrived. The fixture puts the server's URL into an
 * in-memory defaults store, which is where the code under test looks for its endpoint. A test
 * scripts the reply with setScript, calls summarize, which blocks until the task ends, and then
 * reads receivedBodies. Refusals and failures alike come back as nullopt, so tests that must show
 * nothing was sent also look at the recorded bodies.
 */
#include "FakeModelServer.hpp"

#include "app/intelligence/writing/OnDeviceIntelligence.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using testing::FakeModelServer;

// The nested braces make choices an array holding one object. Building the reply with dump also
// escapes line breaks in content, so an answer with newlines is still valid JSON.
std::string completion(const std::string& content) {
    return nlohmann::json{{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}}.dump();
}

class Summary : public ::testing::Test {
protected:
    // The members are already built when this body runs, so intelligence exists before its
    // endpoint is set and has to read the setting later, at the call.
    Summary() { defaults->set("ai.localModelEndpoint", server.url()); }

    std::optional<std::string> summarize(const std::string& text) { return syncWait(intelligence.summarize(text)); }

    std::string sentUserMessage() {
        const auto bodies = server.receivedBodies();
        // With no request recorded the result is an empty string, so a caller's find fails its
        // check instead of back() being called on an empty vector.
        if (bodies.empty()) return {};
        const auto body = nlohmann::json::parse(bodies.back());
        return body["messages"].back()["content"].get<std::string>();
    }

    // Declaration order matters: intelligence is built from defaults and worker, and since members
    // are destroyed in reverse, both outlive it.
    FakeModelServer server;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    SerialQueue worker{"local-model"};
    OnDeviceIntelligence intelligence{*defaults, worker};
};

TEST_F(Summary, AsksOnceWithThePromptAndReturnsTheTrimmedAnswer) {
    server.setScript({.contentType = "application/json", .pieces = {completion("\n  The team moved the meeting to Thursday. \n")}});
    EXPECT_EQ(summarize("  Meeting moved to Thursday.\n"), std::optional<std::string>("The team moved the meeting to Thursday."));

    const auto bodies = server.receivedBodies();
    ASSERT_EQ(bodies.size(), 1u);
    const auto body = nlohmann::json::parse(bodies[0]);
    EXPECT_EQ(body["stream"], false);
    EXPECT_FALSE(body.contains("temperature"));
    ASSERT_EQ(body["messages"].size(), 1u); // no instructions
    EXPECT_EQ(body["messages"][0]["role"], "user");
    EXPECT_EQ(body["messages"][0]["content"],
              "Summarize the following clipboard content in one or two concise sentences. Return only the summary, "
              "with no preamble or commentary.\n\nMeeting moved to Thursday.");
}

TEST_F(Summary, ASecretInTheClipNeverReachesTheServer) {
    const std::string key = "AKIAZ7Q2M4R8T1VX6WYB";
    ASSERT_TRUE(SecretScanner::firstContentFinding(key)); // the fixture is a secret to the scanner
    server.setScript({.contentType = "application/json", .pieces = {completion("Deploy steps with a masked key.")}});

    EXPECT_EQ(summarize("Deploy steps: export AWS_ACCESS_KEY_ID=" + key + " then run make deploy"),
              std::optional<std::string>("Deploy steps with a masked key."));
    ASSERT_EQ(server.receivedBodies().size(), 1u);
    // Searches the whole raw body, so the key would be noticed in a field other than the message
    // too.
    EXPECT_EQ(server.receivedBodies()[0].find(key), std::string::npos);
    // The words after the key must survive: masking replaces the key and does not cut the text off
    // there.
    EXPECT_NE(sentUserMessage().find("then run make deploy"), std::string::npos);
}

TEST_F(Summary, NothingIsSentForEmptyTextsOrTextsThatAreWhollySecret) {
    // The shared registry outlives a test, so a repeated run in one process needs a text that is
    // not registered yet.
    static int run = 0;
    const std::string registered = "blue-otter-quietly-sings-" + std::to_string(++run);
    HeuristicSecretRegistry::shared().registerText(registered);
    // A usable answer is scripted, so nullopt below cannot be the result of a bad reply.
    server.setScript({.contentType = "application/json", .pieces = {completion("should not be asked")}});
    for (const std::string& text : {std::string(), std::string(" \n\t "), std::string("AKIAZ7Q2M4R8T1VX6WYB"),
                                   std::string("  AKIAZ7Q2M4R8T1VX6WYB\n"), registered}) {
        EXPECT_EQ(summarize(text), std::nullopt) << text;
    }
    EXPECT_TRUE(server.receivedBodies().empty());
}

TEST_F(Summary, FailuresGiveNone) {
    struct Case {
        const char* name;
        FakeModelServer::Script script;
    };
    // The empty answer shows that trimming comes before the check: three spaces become nothing and
    // count as no summary.
    const std::vector<Case> cases = {
        {"server error", {.status = 500, .contentType = "application/json", .pieces = {R"({"error":"boom"})"}}},
        {"empty answer", {.contentType = "application/json", .pieces = {completion("   ")}}},
        {"not JSON", {.contentType = "application/json", .pieces = {"<html>"}}},
        {"no choices", {.contentType = "application/json", .pieces = {R"({"choices":[]})"}}},
    };
    for (const Case& c : cases) {
        server.setScript(c.script);
        EXPECT_EQ(summarize("Meeting moved to Thursday."), std::nullopt) << c.name;
    }
}

TEST_F(Summary, UnavailableWithoutALoopbackServer) {
    EXPECT_EQ(intelligence.unavailableReason(), std::nullopt);
    defaults->removeObject("ai.localModelEndpoint");
    EXPECT_EQ(intelligence.unavailableReason(), std::optional<std::string>("On-device intelligence is currently unavailable."));
    EXPECT_EQ(summarize("Meeting moved to Thursday."), std::nullopt);
    // A well-formed URL whose host is not loopback is treated like a missing endpoint.
    defaults->set("ai.localModelEndpoint", std::string("http://10.0.0.5:8080/v1/chat/completions"));
    EXPECT_EQ(intelligence.unavailableReason(), std::optional<std::string>("On-device intelligence is currently unavailable."));
    EXPECT_TRUE(server.receivedBodies().empty());
}

} // namespace
} // namespace velmora
