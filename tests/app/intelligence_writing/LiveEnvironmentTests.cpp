/*
 * Drives the live writing environment against a local fake server and checks what reaches the
 * caller: chunks, final outcome, log lines and the request body. The test thread doubles as the
 * main executor, which moves only when a test runs it, while a serial queue serves as the worker.
 * A test names the endpoint in the in-memory settings, scripts the server, then starts a stream
 * and pumps the main executor until its handle is done.
 */
#include "FakeModelServer.hpp"

#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace velmora {
namespace {

using Failure = OnDeviceAIWritingFailure;
using OnDeviceAIPromptCatalog::ActionKind;
using OnDeviceAIPromptCatalog::Tone;
using testing::FakeModelServer;

const Failure genericFailure = Failure::failed("Couldn't finish writing with AI. Try again.");

// Runs the main executor on this thread until the task has finished. The
// deadline only keeps a broken build from hanging the suite.
template <typename T>
T runToEnd(ManualExecutor& main, JoinHandle<T>& handle) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!handle.isDone()) {
        // Sleeps only when nothing was run, giving the worker time to queue more without a busy
        // loop.
        if (main.runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the task did not finish");
    }
    // Work may still be queued when the handle turns done; running it here lets late callbacks
    // show up before the caller checks its results.
    main.runUntilIdle();
    return handle.result();
}

// Members are built in the order declared, so the settings, both executors and the server exist
// before the environment that is made from them, and they outlive it on destruction. Keep the
// environment last.
class LiveWritingEnvironment : public ::testing::Test {
protected:
    LiveWritingEnvironment() : environment(OnDeviceAIWritingEnvironment::makeLive(*defaults, main, worker)) {}

    // Settings changed after the environment was built still have to count, as each test calls
    // this on a finished fixture.
    void useServer(const std::string& host = "127.0.0.1") { defaults->set("ai.localModelEndpoint", server.url(host)); }

    // Runs one whole stream on the test thread and returns its outcome. The chunks collect in the
    // caller's vector, and afterChunk runs after the chunk is stored, so a test can cancel from
    // inside the callback and still find that chunk recorded.
    OnDeviceAIStreamOutcome stream(std::vector<std::string>& chunks, CancellationToken token = {},
                                   std::function<void()> afterChunk = {}) {
        auto task = environment.stream(ActionKind::rewrite(Tone::rewrite), "be brief", "the prompt", "the prefix",
                                       [&chunks, afterChunk, this](const std::string& text) {
                                           // Only the test thread pumps the main executor, so a
                                           // callback made directly from the worker would fail
                                           // here.
                                           EXPECT_EQ(std::this_thread::get_id(), testThread);
                                           chunks.push_back(text);
                                           if (afterChunk) afterChunk();
                                       },
                                       std::move(token));
        auto handle = spawn(main, std::move(task));
        return runToEnd(main, handle);
    }

    const std::thread::id testThread = std::this_thread::get_id();
    FakeModelServer server;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    ManualExecutor main;
    SerialQueue worker{"local-model"};
    OnDeviceAIWritingEnvironment environment;
};

// With no endpoint set the device is not eligible. A private network address and an https address
// on the loopback host are turned down in the same way, each after a valid setting, so an earlier
// answer must not stick.
TEST_F(LiveWritingEnvironment, AvailableOnlyWithALoopbackServerNamed) {
    EXPECT_EQ(environment.hardwareAvailability(), OnDeviceAIHardwareAvailability::deviceNotEligible);
    useServer();
    EXPECT_EQ(environment.hardwareAvailability(), OnDeviceAIHardwareAvailability::available);
    defaults->set("ai.localModelEndpoint", std::string("http://192.168.1.20:8080/v1/chat/completions"));
    EXPECT_EQ(environment.hardwareAvailability(), OnDeviceAIHardwareAvailability::deviceNotEligible);
    defaults->set("ai.localModelEndpoint", std::string("https://127.0.0.1:8080/v1/chat/completions"));
    EXPECT_EQ(environment.hardwareAvailability(), OnDeviceAIHardwareAvailability::deviceNotEligible);

    EXPECT_EQ(environment.contextSize(), 4096);
    EXPECT_TRUE(environment.supportsLocale("fr"));
    // Ten ASCII letters are expected to count as 4 tokens and two CJK characters as 2, so the
    // count is not simply one per character.
    const auto counts = syncWait(environment.tokenCount("abcdefghij", "\u65e5\u672c"));
    EXPECT_EQ(counts, (OnDeviceAITokenCounts{4, 2}));
}

TEST_F(LiveWritingEnvironment, ChunksArriveInOrderOnTheMainExecutorAndTheResultIsTrimmed) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        useServer(host);
        // The callback gets the whole text so far, not the new part: "Hel", then "Hello", then
        // "Hello world \n". The role event and the empty piece add nothing and cause no call. Only
        // the final outcome is trimmed, to "Hello world".
        server.setScript({.pieces = FakeModelServer::events({"Hel", "", "lo", " world \n"})});
        std::vector<std::string> chunks;
        const auto outcome = stream(chunks);
        EXPECT_EQ(outcome, OnDeviceAIStreamOutcome(std::string("Hello world")));
        EXPECT_EQ(chunks, (std::vector<std::string>{"Hel", "Hello", "Hello world \n"}));
    }

    // Takes the last request, the one made through localhost. Comparing parsed JSON ignores key
    // order and spacing. The prefix passed to stream() is not part of the body.
    const auto body = nlohmann::json::parse(server.receivedBodies().back());
    EXPECT_EQ(body, nlohmann::json::parse(R"({"model":"local","messages":[{"role":"system","content":"be brief"},)"
                                          R"({"role":"user","content":"the prompt"}],"stream":true,"temperature":0.0})"));
}

TEST_F(LiveWritingEnvironment, TheModelNameComesFromTheSettings) {
    useServer();
    // Without this setting the model is sent as "local", as the body check in the test above
    // shows.
    defaults->set("ai.localModelName", std::string("qwen2.5:3b"));
    server.setScript({.pieces = FakeModelServer::events({"ok"})});
    std::vector<std::string> chunks;
    EXPECT_EQ(stream(chunks), OnDeviceAIStreamOutcome(std::string("ok")));
    EXPECT_EQ(nlohmann::json::parse(server.receivedBodies().back())["model"], "qwen2.5:3b");
}

TEST_F(LiveWritingEnvironment, EndingsOtherThanText) {
    struct Case {
        const char* name;
        FakeModelServer::Script script;
        Failure expected;
    };
    // An answer with no visible text gets its own message, while transport, status and parse
    // errors share the generic one. In the case that is not JSON, a good piece "a" comes first and
    // the outcome is still a failure. The last case sends 1100 * 1024 = 1,126,400 characters in a
    // single event, so the size limit has to hold within one event too.
    const std::vector<Case> cases = {
        {"only white space", {.pieces = FakeModelServer::events({"  ", "\n"})},
         Failure::failed("The model returned an empty result. Try again.")},
        {"no events at all", {.pieces = {"data: [DONE]\n\n"}}, Failure::failed("The model returned an empty result. Try again.")},
        {"server error", {.status = 500, .contentType = "application/json", .pieces = {R"({"error":"boom"})"}},
         genericFailure},
        {"not found", {.status = 404, .contentType = "text/plain", .pieces = {"no such model"}}, genericFailure},
        {"an event that is not JSON", {.pieces = {"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\n\n", "data: {oops\n\n"}},
         genericFailure},
        {"an error event mid-stream", {.pieces = {"data: {\"error\":{\"message\":\"overloaded\"}}\n\n"}}, genericFailure},
        {"an answer over the size cap",
         {.pieces = {"data: {\"choices\":[{\"delta\":{\"content\":\"" + std::string(1100 * 1024, 'a') + "\"}}]}\n\n"}},
         genericFailure},
    };
    useServer();
    for (const Case& c : cases) {
        server.setScript(c.script);
        std::vector<std::string> chunks;
        EXPECT_EQ(stream(chunks), OnDeviceAIStreamOutcome(c.expected)) << c.name;
    }
}

TEST_F(LiveWritingEnvironment, FailuresAreLoggedWithoutTheirText) {
    std::vector<std::string> messages;
    // The sink may be called from the worker thread as well as this one, so the message list needs
    // a lock.
    std::mutex lock;
    const auto previous = Logger::setSink([&](LogLevel, const std::string&, const std::string& category, const std::string& message) {
        std::lock_guard guard(lock);
        messages.push_back(category + ": " + message);
    });
    useServer();
    // The error body repeats the prompt, so logging the server's reply would break the checks
    // below.
    server.setScript({.status = 500, .contentType = "text/plain", .pieces = {"the prompt was: the prompt"}});
    std::vector<std::string> chunks;
    EXPECT_EQ(stream(chunks), OnDeviceAIStreamOutcome(genericFailure));
    // The sink refers to locals of this test, so it is put back before they go away, and before
    // the ASSERT below can return early.
    Logger::setSink(previous);

    std::lock_guard guard(lock);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "OnDeviceAIWriting: On-device generation error: HTTP status 500");
    for (const std::string& message : messages) {
        EXPECT_EQ(message.find("the prompt"), std::string::npos) << message;
        EXPECT_EQ(message.find("be brief"), std::string::npos) << message;
    }
}

TEST_F(LiveWritingEnvironment, NothingListeningIsAFailure) {
    int closedPort = 0;
    {
        // Borrows a port the system has just handed out and frees it again when the scope ends, so
        // that connecting there should be refused.
        FakeModelServer gone;
        closedPort = gone.port();
    }
    defaults->set("ai.localModelEndpoint", "http://127.0.0.1:" + std::to_string(closedPort) + "/v1/chat/completions");
    std::vector<std::string> chunks;
    EXPECT_EQ(stream(chunks), OnDeviceAIStreamOutcome(genericFailure));
    EXPECT_TRUE(chunks.empty());
}

TEST_F(LiveWritingEnvironment, CancellingBetweenChunksStopsWithNoFurtherChunk) {
    struct Case {
        const char* name;
        int pauseAfter;
    };
    // The server holds "two" back until released, or has sent it already
    // (then it is read, but must not be handed on).
    for (const Case c : {Case{"held back", 2}, Case{"already sent", -1}}) {
        useServer();
        // events() puts a role piece first, so the pieces are role, "one", "two" and the end mark.
        // A pause at 2 therefore sends "one" and holds "two".
        server.setScript({.pieces = FakeModelServer::events({"one", "two"}), .pauseAfter = c.pauseAfter});
        CancellationSource cancel;
        std::vector<std::string> chunks;
        // In the held back case this must return while the server is still waiting, which shows
        // that cancelling does not depend on more data arriving.
        const auto outcome = stream(chunks, cancel.token(), [&] { cancel.cancel(); });
        // Lets the waiting reply finish. The release is lasting, so the case that needs the pause
        // has to run first.
        server.release();
        EXPECT_EQ(outcome, OnDeviceAIStreamOutcome(Failure::simple(Failure::Simple::cancelled))) << c.name;
        EXPECT_EQ(chunks, std::vector<std::string>{"one"}) << c.name;
    }
}

TEST_F(LiveWritingEnvironment, AChunkWaitingForTheMainExecutorIsNotHandedOnOnceCancelled) {
    useServer();
    server.setScript({.pieces = FakeModelServer::events({"one", "two"})});
    CancellationSource cancel;
    std::vector<std::string> chunks;
    // Started by hand instead of through stream(), which would pump the main executor and deliver
    // the chunk at once.
    auto task = environment.stream(ActionKind::cleanUpFormatting(), "i", "p", "x",
                                   [&chunks](const std::string& text) { chunks.push_back(text); }, cancel.token());
    auto handle = spawn(main, std::move(task));
    main.runUntilIdle(); // starts the task, which moves to the worker
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Watches the queue without running it, so the chunk stays pending. If none comes in time, the
    // loop ends and the ASSERT below reports it.
    while (main.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(main.pendingCount(), 1u); // "one" is waiting for the main executor
    // Cancelled after the chunk was queued but before it ran, so the check has to happen at
    // delivery, not only when the worker reads the data.
    cancel.cancel();
    EXPECT_EQ(runToEnd(main, handle), OnDeviceAIStreamOutcome(Failure::simple(Failure::Simple::cancelled)));
    EXPECT_TRUE(chunks.empty());
}

TEST_F(LiveWritingEnvironment, ANonLoopbackEndpointIsNeverContacted) {
    // A name that resolves anywhere is refused before any connection: the
    // answer is the not-eligible one, whatever listens there.
    defaults->set("ai.localModelEndpoint", "http://localhost.localdomain:" + std::to_string(server.port()) + "/v1/chat/completions");
    std::vector<std::string> chunks;
    EXPECT_EQ(stream(chunks), OnDeviceAIStreamOutcome(modelUnavailableFailure(OnDeviceAIHardwareAvailability::deviceNotEligible)));
    // The endpoint carries the port of the running fixture server, so a request that did reach
    // this machine would be recorded here.
    EXPECT_TRUE(server.receivedBodies().empty());
}

} // namespace
} // namespace velmora
