/*
 * Exercises the egress from the caller's side: which requests it refuses, what it puts on the
 * wire, how it limits a body, and how time-outs and cancellation end a transfer. Tests of refusals
 * and pinning build it without a route, while the transfer tests give it a route to a local server
 * so that https URLs for outside hosts are answered there. Both helpers block the test thread
 * until the transfer ends, and one of them reduces the result to an error kind.
 */
#include "platform/net/NetworkEgress.hpp"

#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/platform/net/LoopbackPageServer.hpp"
#include "tests/support/PollUntil.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPageServer;

// The request is taken by value, so a test can keep its own, change a field and send it again. An
// error inside the task comes out of syncWait on the calling thread.
HTTPExchange performNow(NetworkEgress& egress, HTTPRequest request) {
    return syncWait(egress.perform(NetworkEgress::Surface::linkPreview, std::move(request)));
}

// Empty means the exchange completed, whatever its status code. Only egress errors are translated;
// a cancellation, for instance, passes through.
std::optional<NetworkEgressError::Kind> failureOf(NetworkEgress& egress, HTTPRequest request) {
    try {
        performNow(egress, std::move(request));
    } catch (const NetworkEgressError& error) {
        return error.kind();
    }
    return std::nullopt;
}

LoopbackPageServer::Page htmlPage(std::vector<std::string> pieces, std::chrono::milliseconds pause = 0ms) {
    return {200, {{"Content-Type", "text/html"}}, std::move(pieces), pause};
}

TEST(NetworkEgressSurfaceTest, RawValuesRoundTripInTheirOrder) {
    // The comparison covers the order as well as the spelling, so adding, moving or renaming a
    // surface has to be matched here.
    const std::vector<std::string> expected{"clipboardSync",  "linkPreview",  "accountIdentity", "softwareUpdate",
                                            "usageTelemetry", "crashReports", "feedback",        "pushRegistration"};
    std::vector<std::string> names;
    for (auto surface : NetworkEgress::allSurfaces()) {
        names.emplace_back(NetworkEgress::rawValue(surface));
        EXPECT_EQ(NetworkEgress::surfaceFromRawValue(NetworkEgress::rawValue(surface)), surface);
    }
    EXPECT_EQ(names, expected);
    // The lookup is case-sensitive, and unknown text gives an empty result instead of a default
    // surface.
    EXPECT_EQ(NetworkEgress::surfaceFromRawValue("LinkPreview"), std::nullopt);
    EXPECT_EQ(NetworkEgress::surfaceFromRawValue(""), std::nullopt);
}

TEST(NetworkEgressTest, UserAgentIsOurOwn) { EXPECT_EQ(NetworkEgress::userAgent(), "Velmora/0.1.0"); }

// Without the test route the egress is what the program runs: https only, and
// only to the addresses the caller checked.
TEST(NetworkEgressTest, ProductionRulesRefuseBeforeAnythingIsSent) {
    LoopbackPageServer server;
    server.setPage("/", htmlPage({"<title>x</title>"}));
    NetworkEgress egress(2);
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::string url;
        std::vector<std::string> pins;
    };
    const std::vector<Case> cases = {
        {"plain http", "http://127.0.0.1:" + port + "/", {"127.0.0.1"}},
        {"another scheme", "ftp://127.0.0.1:" + port + "/", {"127.0.0.1"}},
        {"no pinned address", "https://example.com/", {}},
        {"a pin that is not an address", "https://example.com/", {"example.com"}},
        {"user info", "https://user@example.com/", {"93.184.216.34"}},
        {"not a URL", "https://exa mple.com/", {"93.184.216.34"}},
        {"an IP host outside the pins", "https://127.0.0.1:" + port + "/", {"192.0.2.1"}},
    };
    for (const auto& c : cases) {
        HTTPRequest request;
        request.url = c.url;
        request.pinnedAddresses = c.pins;
        request.timeout = 2s;
        EXPECT_EQ(failureOf(egress, request), NetworkEgressError::Kind::refused) << c.name;
    }
    // One check after the loop covers all rows, since they share the server.
    EXPECT_TRUE(server.received().empty());
}

// The host is pinned to the checked address: a name that would resolve to
// loopback is never looked up, so the loopback server is not reached. (Had it
// been looked up, the socket check would have refused 127.0.0.1: the failure
// is the pinned address's, not a refusal.)
TEST(NetworkEgressTest, PinnedHostNeverReachesAnUncheckedAddress) {
    LoopbackPageServer server;
    server.setPage("/", htmlPage({"<title>x</title>"}));
    NetworkEgress egress(2);
    HTTPRequest request;
    request.url = "https://localhost:" + std::to_string(server.port()) + "/";
    // This address belongs to a range reserved for documentation, so no real server is expected to
    // answer and the attempt ends in a connection failure or a time-out. Which of the two depends
    // on the network, so the test only excludes a refusal.
    request.pinnedAddresses = {"192.0.2.1"};
    request.timeout = 1500ms;
    request.idleTimeout = 1500ms;
    const auto failure = failureOf(egress, request);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(*failure, NetworkEgressError::Kind::refused);
    EXPECT_TRUE(server.received().empty());
}

TEST(NetworkEgressTest, SendsExactlyTheCallersHeadersAndNeverFollowsRedirects) {
    LoopbackPageServer server;
    // No pieces means no body, only the status and the header fields.
    server.setPage("/start", {302, {{"Location", "/next"}, {"Set-Cookie", "id=1"}}, {}, 0ms});
    server.setPage("/next", htmlPage({"<title>next</title>"}));
    // The route leads requests for outside hosts to this server, which is why these requests carry
    // no pinned addresses.
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});

    HTTPRequest request;
    request.url = "https://news.example.com/start";
    // The caller passes the user agent itself; the check below expects these fields to arrive as
    // given.
    request.headers = {{"Accept", "text/html"}, {"User-Agent", NetworkEgress::userAgent()}};
    const HTTPExchange first = performNow(egress, request);
    EXPECT_EQ(first.response.statusCode, 302);
    EXPECT_EQ(first.response.header("location"), "/next");
    // Still one request after the 302: the redirect target is fetched only when the test asks for
    // it below.
    ASSERT_EQ(server.received().size(), 1u);

    request.url = "https://news.example.com/next";
    const HTTPExchange second = performNow(egress, request);
    EXPECT_EQ(std::string(second.body.begin(), second.body.end()), "<title>next</title>");

    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    for (const auto& r : received) {
        // The first reply set a cookie, so its absence from the second request shows that nothing
        // is carried from one exchange to the next.
        EXPECT_EQ(r.headers.count("Cookie"), 0u) << r.path;
        EXPECT_EQ(r.headers.count("Accept-Encoding"), 0u) << r.path;
        EXPECT_EQ(r.headers.find("User-Agent")->second, "Velmora/0.1.0");
        EXPECT_EQ(r.headers.find("Accept")->second, "text/html");
    }
}

TEST(NetworkEgressTest, BodyLimits) {
    LoopbackPageServer server;
    // Two pieces of 3000 bytes exceed the 4096-byte cap used below, although each piece alone
    // would fit.
    server.setPage("/big", htmlPage({std::string(3000, 'a'), std::string(3000, 'b')}));
    server.setPage("/head", htmlPage({"<head><title>t</title></head>", std::string(5000, 'z')}));
    server.setPage("/text", {200, {{"Content-Type", "text/plain"}}, {std::string(100, 'p')}, 0ms});
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});

    HTTPRequest request;
    request.url = "https://a.example.com/big";
    request.maxResponseBytes = 4096;
    EXPECT_EQ(failureOf(egress, request), NetworkEgressError::Kind::responseTooLarge);

    // The same request object is reused to the end of the test, so the cap and this flag stay in
    // force for the later parts.
    request.truncateAtCap = true;
    HTTPExchange truncated = performNow(egress, request);
    EXPECT_EQ(truncated.body.size(), 4096u);
    // The cut falls inside the second piece: 3000 bytes of 'a' and then 1096 of 'b' make 4096.
    EXPECT_EQ(truncated.body.back(), 'b');

    request.url = "https://a.example.com/head";
    // The page is 29 + 5000 bytes, so the cap alone would return exactly 4096. A shorter body
    // therefore shows that this callback ended the transfer. The exact length is left open because
    // it depends on how the bytes arrive.
    request.bodyIsComplete = [](std::string_view body) { return body.find("</head>") != std::string_view::npos; };
    HTTPExchange early = performNow(egress, request);
    EXPECT_LT(early.body.size(), 4096u);
    EXPECT_EQ(std::string(early.body.begin(), early.body.begin() + 6), "<head>");

    request.url = "https://a.example.com/text";
    // Declining the body is not an error: the exchange completes with its status and header
    // fields, and only the body stays empty.
    request.acceptsBody = [](const HTTPResponse& response) { return response.header("Content-Type") == "text/html"; };
    HTTPExchange refused = performNow(egress, request);
    EXPECT_EQ(refused.response.statusCode, 200);
    EXPECT_TRUE(refused.body.empty());
}

TEST(NetworkEgressTest, IdleAndTotalTimeOutsEndAStalledTransfer) {
    LoopbackPageServer server;
    // The second piece comes after 3 s of silence, well beyond the 1 s idle limit below.
    server.setPage("/stall", htmlPage({"<html>", "<head>"}, 3000ms));
    // Nineteen pauses of 400 ms make about 7.6 s. No single pause reaches the 1 s idle limit, so
    // it is the total limit of 1.5 s that has to end this transfer.
    server.setPage("/drip", htmlPage(std::vector<std::string>(20, "<p>"), 400ms));
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});

    HTTPRequest idle;
    idle.url = "https://a.example.com/stall";
    idle.idleTimeout = 1s;
    EXPECT_EQ(failureOf(egress, idle), NetworkEgressError::Kind::timedOut);

    HTTPRequest total;
    total.url = "https://a.example.com/drip";
    total.timeout = 1500ms;
    total.idleTimeout = 1s;
    EXPECT_EQ(failureOf(egress, total), NetworkEgressError::Kind::timedOut);
}

TEST(NetworkEgressTest, CancellingEndsARunningTransfer) {
    LoopbackPageServer server;
    // Left alone, this page takes 39 * 250 ms, about 9.75 s, which leaves ample time to cancel
    // while the body is still arriving.
    server.setPage("/drip", htmlPage(std::vector<std::string>(40, "<p>"), 250ms));
    NetworkEgress egress(2, NetworkEgress::TestLoopbackRoute{server.port()});
    CancellationSource source;
    HTTPRequest request;
    request.url = "https://a.example.com/drip";
    request.cancellation = source.token();
    // Cancelled once the server has the request and the body is dripping in.
    std::thread canceller([&source, &server] {
        testing::pollUntil([&] { return !server.received().empty(); }, 10s, 1ms);
        source.cancel();
    });
    // This call blocks the test thread, so the cancelling has to come from the other one. The
    // check is a non-fatal EXPECT so that the join below is reached even when it fails; destroying
    // a joinable thread would terminate the program.
    EXPECT_THROW(performNow(egress, request), CancelledError);
    canceller.join();
}

} // namespace
} // namespace velmora
