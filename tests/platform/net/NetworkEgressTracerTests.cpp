/*
 * Checks the process-wide tracer slot of the egress: which surfaces are handed to the tracer, what
 * it may change in a request, and what happens when it changes more. A scripted tracer alters its
 * copy of the request and passes it to the send function it was given, while a loopback server
 * shows what really went out. Because the slot is shared by the whole process, each test that
 * fills it empties it again before it ends. The comparison rule is also tested on its own, without
 * a server.
 */
#include "platform/net/NetworkEgress.hpp"

#include "platform/runtime/JoinHandle.hpp"
#include "tests/platform/net/LoopbackPageServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPageServer;
using Surface = NetworkEgress::Surface;

// Installs a tracer for one test and empties the process-wide slot afterwards.
class InstalledTracer {
public:
    explicit InstalledTracer(std::shared_ptr<NetworkEgress::RequestTracing> tracer) {
        NetworkEgress::setTracer(std::move(tracer));
    }
    // Empties the slot instead of restoring the earlier tracer, so two of these must not overlap:
    // the first to end would remove the other's tracer.
    ~InstalledTracer() { NetworkEgress::setTracer(nullptr); }
    InstalledTracer(const InstalledTracer&) = delete;
    InstalledTracer& operator=(const InstalledTracer&) = delete;
};

// A tracer that changes its copy of the request as told and sends it.
class RewritingTracer final : public NetworkEgress::RequestTracing {
public:
    explicit RewritingTracer(std::function<void(HTTPRequest&)> change) : change_(std::move(change)) {}

    Task<HTTPExchange> trace(HTTPRequest request, Surface, NetworkEgress::SendFunction send) override {
        // Counted before the change is applied, so a request that is refused afterwards is still
        // counted as traced.
        ++traced;
        change_(request);
        Task<HTTPExchange> sent = send(std::move(request));
        co_return co_await std::move(sent);
    }
    void requestFailed(Surface, std::optional<int>, std::string) override {}

    // Atomic because the test with several callers can have requests traced at the same time.
    std::atomic<int> traced{0};

private:
    std::function<void(HTTPRequest&)> change_;
};

// The cases below rely on the order of these fields: headers[0] is Accept and the last one is
// X-Velmora-Client, so pop_back removes the latter. Adding a field here can change what those
// cases test.
HTTPRequest tracerTestRequest(const std::string& path = "/page") {
    HTTPRequest request;
    request.url = "https://api.example.com" + path;
    request.headers = {{"Accept", "application/json"}, {"X-Velmora-Client", "Linux/0.1.0"}};
    request.pinnedAddresses = {"192.0.2.10"};
    request.timeout = 5s;
    return request;
}

LoopbackPageServer::Page tracerTestPage() { return {200, {{"Content-Type", "application/json"}}, {"{}"}, 0ms}; }

void addTraceHeader(HTTPRequest& request) { request.headers.push_back({"sentry-trace", "0123456789abcdef0123456789abcdef-0123456789abcdef-1"}); }

TEST(NetworkEgressTracerTest, OnlyTheTraceHeaderMayChange) {
    struct Case {
        const char* name;
        std::function<void(HTTPRequest&)> change;
        // The expected answer of the comparison; nothing is sent in this test.
        bool sent;
    };
    // Header names are compared without regard to letter case but values exactly: "ACCEPT" passes
    // while "Application/JSON" does not. The number of fields counts too, so repeating Accept with
    // the same value fails. The time-out is the one field outside the headers that may differ.
    const std::vector<Case> cases = {
        {"adds the trace header", addTraceHeader, true},
        {"changes nothing", [](HTTPRequest&) {}, true},
        {"adds the trace header under another letter case",
         [](HTTPRequest& r) { r.headers.push_back({"Sentry-Trace", "x"}); }, true},
        {"changes only the letter case of a header name", [](HTTPRequest& r) { r.headers[0].name = "ACCEPT"; }, true},
        {"changes the time-out", [](HTTPRequest& r) { r.timeout = 1s; }, true},
        {"adds another header", [](HTTPRequest& r) { addTraceHeader(r); r.headers.push_back({"X-Extra", "1"}); }, false},
        {"repeats a header the caller set", [](HTTPRequest& r) { r.headers.push_back(r.headers[0]); }, false},
        {"removes a header", [](HTTPRequest& r) { r.headers.pop_back(); }, false},
        {"changes a header value's letter case", [](HTTPRequest& r) { r.headers[0].value = "Application/JSON"; }, false},
        {"changes the URL", [](HTTPRequest& r) { r.url += "?q=1"; }, false},
        {"changes the method", [](HTTPRequest& r) { r.method = "POST"; }, false},
        {"adds a body", [](HTTPRequest& r) { r.body = "secret"; }, false},
        {"changes the pinned addresses", [](HTTPRequest& r) { r.pinnedAddresses = {"192.0.2.66"}; }, false},
    };
    for (const auto& c : cases) {
        HTTPRequest original = tracerTestRequest();
        HTTPRequest traced = original;
        c.change(traced);
        EXPECT_EQ(NetworkEgress::onlyTraceHeaderAdded(original, traced), c.sent) << c.name;
    }
}

TEST(NetworkEgressTracerTest, ACallersOwnTraceHeaderMayBeChangedOrRemoved) {
    HTTPRequest original = tracerTestRequest();
    // With a trace header already in the original, both a new value and its removal pass, so the
    // rule leaves that field out on both sides instead of merely allowing an extra one.
    original.headers.push_back({"sentry-trace", "caller"});
    HTTPRequest changed = original;
    changed.headers.back().value = "tracer";
    EXPECT_TRUE(NetworkEgress::onlyTraceHeaderAdded(original, changed));
    HTTPRequest removed = original;
    removed.headers.pop_back();
    EXPECT_TRUE(NetworkEgress::onlyTraceHeaderAdded(original, removed));
}

TEST(NetworkEgressTracerTest, ATracedRequestLeavesWithTheTraceHeaderAndTheCallersFields) {
    LoopbackPageServer server;
    server.setPage("/page", tracerTestPage());
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});
    // The test keeps its own pointer to the tracer so that it can read the counter after the slot
    // has taken its share.
    auto tracer = std::make_shared<RewritingTracer>([](HTTPRequest& r) {
        addTraceHeader(r);
        r.timeout = 1ms; // not compared, and not taken: the caller's time-out holds
    });
    InstalledTracer installed(tracer);

    const HTTPExchange exchange = syncWait(egress.perform(Surface::accountIdentity, tracerTestRequest()));
    EXPECT_EQ(exchange.response.statusCode, 200);
    EXPECT_EQ(tracer->traced.load(), 1);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    const auto& headers = received[0].headers;
    // Exactly one: the header is neither lost nor doubled on its way through the egress.
    ASSERT_EQ(headers.count("sentry-trace"), 1u);
    EXPECT_EQ(headers.find("sentry-trace")->second, "0123456789abcdef0123456789abcdef-0123456789abcdef-1");
    EXPECT_EQ(headers.find("X-Velmora-Client")->second, "Linux/0.1.0");
}

TEST(NetworkEgressTracerTest, AChangedRequestIsRefusedAndNothingIsSent) {
    LoopbackPageServer server;
    server.setPage("/page", tracerTestPage());
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});
    // Each change goes beyond the trace header. The first also adds that header, to show that a
    // permitted change does not excuse another one beside it.
    const std::vector<std::pair<const char*, std::function<void(HTTPRequest&)>>> changes = {
        {"another header", [](HTTPRequest& r) { addTraceHeader(r); r.headers.push_back({"Cookie", "id=1"}); }},
        {"the URL", [](HTTPRequest& r) { r.url = "https://api.example.com/other"; }},
        {"the method", [](HTTPRequest& r) { r.method = "DELETE"; }},
        {"the body", [](HTTPRequest& r) { r.body = "x"; }},
    };
    for (const auto& [name, change] : changes) {
        // Lives for one round of the loop, so the slot is empty again before the next tracer is
        // installed.
        InstalledTracer installed(std::make_shared<RewritingTracer>(change));
        EXPECT_THROW(syncWait(egress.perform(Surface::clipboardSync, tracerTestRequest())), TracerChangedTheRequest)
            << name;
    }
    // It is one of the egress's refusals, so callers that answer those answer it too.
    EXPECT_EQ(TracerChangedTheRequest().kind(), NetworkEgressError::Kind::refused);
    // The route would deliver any of these requests to this server, so an empty log means that
    // they were stopped before sending.
    EXPECT_TRUE(server.received().empty());
}

TEST(NetworkEgressTracerTest, OnlyTheTracedSurfacesReachTheTracer) {
    LoopbackPageServer server;
    server.setPage("/page", tracerTestPage());
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});
    auto tracer = std::make_shared<RewritingTracer>(addTraceHeader);
    InstalledTracer installed(tracer);

    std::set<Surface> traced;
    for (Surface surface : NetworkEgress::allSurfaces()) {
        // The requests run one after another, so a rise of the counter between here and the check
        // below belongs to this surface alone.
        const int before = tracer->traced.load();
        syncWait(egress.perform(surface, tracerTestRequest()));
        if (tracer->traced.load() > before) traced.insert(surface);
    }
    EXPECT_EQ(traced, (std::set<Surface>{Surface::clipboardSync, Surface::accountIdentity, Surface::usageTelemetry}));
    const auto received = server.received();
    // Every surface must arrive, traced or not: being left out of tracing does not stop a request.
    ASSERT_EQ(received.size(), NetworkEgress::allSurfaces().size());
    std::size_t withHeader = 0;
    for (const auto& r : received) withHeader += r.headers.count("sentry-trace");
    // The counter above shows who reached the tracer; this shows that the header went out with
    // those three requests and with no other.
    EXPECT_EQ(withHeader, 3u);
}

TEST(NetworkEgressTracerTest, WithoutATracerATracedSurfaceGoesStraightOut) {
    LoopbackPageServer server;
    server.setPage("/page", tracerTestPage());
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});
    auto tracer = std::make_shared<RewritingTracer>(addTraceHeader);
    // Filled and then emptied on purpose, so the test covers clearing a used slot and not just one
    // that was never set.
    NetworkEgress::setTracer(tracer);
    NetworkEgress::setTracer(nullptr);
    EXPECT_EQ(NetworkEgress::tracer(), nullptr);
    syncWait(egress.perform(Surface::accountIdentity, tracerTestRequest()));
    // The test's own pointer keeps the tracer alive after the slot drops it, so the counter can
    // still be read.
    EXPECT_EQ(tracer->traced.load(), 0);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].headers.count("sentry-trace"), 0u);
}

// Requests on several threads while the slot is filled and emptied: each one
// keeps the tracer it read (or none) to its end and is sent whole.
TEST(NetworkEgressTracerTest, TheSlotMayChangeWhileRequestsRun) {
    LoopbackPageServer server;
    server.setPage("/page", tracerTestPage());
    NetworkEgress egress(4, NetworkEgress::TestLoopbackRoute{server.port()});
    auto tracer = std::make_shared<RewritingTracer>(addTraceHeader);
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&egress, &answered] {
            for (int i = 0; i < 8; ++i) {
                // The threads only count successes and leave the checking to the test thread after
                // the joins: 4 threads with 8 requests each must give 32.
                if (syncWait(egress.perform(Surface::usageTelemetry, tracerTestRequest())).response.statusCode == 200) {
                    ++answered;
                }
            }
        });
    }
    // Even rounds install the tracer and odd ones clear it. The last round is 49, so the slot is
    // already empty while any remaining requests finish.
    for (int i = 0; i < 50; ++i) NetworkEgress::setTracer(i % 2 == 0 ? tracer : nullptr);
    for (auto& caller : callers) caller.join();
    NetworkEgress::setTracer(nullptr);
    EXPECT_EQ(answered.load(), 32);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 32u);
    std::size_t withHeader = 0;
    for (const auto& r : received) withHeader += r.headers.count("sentry-trace");
    // How many requests meet a filled slot depends on timing, so no fixed number can be expected.
    // What must hold is that the headers received match the requests traced: 32 sent with 20
    // traced would mean 20 headers.
    EXPECT_EQ(withHeader, static_cast<std::size_t>(tracer->traced.load()));
}

TEST(NetworkEgressTracerTest, NewTraceIDsAre32LowerCaseHexDigits) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = NetworkEgress::newTraceID();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        EXPECT_NE(id, std::string(32, '0'));
        seen.insert(id);
    }
    // The set drops repeats, so a size of 64 means that no id came up twice.
    EXPECT_EQ(seen.size(), 64u);
}

} // namespace
} // namespace velmora
