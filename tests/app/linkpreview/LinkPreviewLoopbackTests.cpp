#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/app/linkpreview/LinkPreviewFakes.hpp"
#include "tests/platform/net/LoopbackPageServer.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackPageServer;
using testing::publicResolver;

std::string gzipped(const std::string& text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(text.size() + 128, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

LoopbackPageServer::Page html(std::vector<std::string> pieces, std::chrono::milliseconds pause = 0ms) {
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(pieces), pause};
}

// The real egress and head-limited transport against a loopback server that
// stands in for outside hosts (every name "resolves" to a public address; the
// test route carries the connection to the server).
class LinkPreviewLoopbackTest : public ::testing::Test {
protected:
    std::optional<LinkFetchedMetadata> fetch(const std::string& path) {
        return syncWait(LinkHoverMetadataFetcher::performBoundedFetch(
            *LinkPreviewURL::parse("https://news.example.com" + path), resolver_, transport_));
    }
    HTTPExchange exchange(const std::string& path) {
        HTTPRequest request = LinkHoverMetadataFetcher::makeRequest(
            *LinkPreviewURL::parse("https://news.example.com" + path), {ResolvedIPAddress::ipv4(0x5DB8D822)}, {});
        return syncWait(transport_(std::move(request)));
    }

    LoopbackPageServer server_;
    NetworkEgress egress_{2, NetworkEgress::TestLoopbackRoute{server_.port()}};
    LinkPreviewTransport transport_ = LinkHoverStreamingProtocol::transport(egress_);
    LinkDNSResolver resolver_ = publicResolver({{"intranet.example.com", {ResolvedIPAddress::ipv4(0x0A000005)}}});
};

TEST_F(LinkPreviewLoopbackTest, AFetchSendsOurHeadersAndNoCookie) {
    server_.setPage("/story", {200,
                               {{"Content-Type", "text/html"}, {"Set-Cookie", "tracker=1"}},
                               {"<head><title>Story</title><meta name=description content=Told></head>"},
                               0ms});
    EXPECT_EQ(fetch("/story"), (LinkFetchedMetadata{"Story", "Told", std::nullopt}));
    EXPECT_EQ(fetch("/story"), (LinkFetchedMetadata{"Story", "Told", std::nullopt}));
    const auto received = server_.received();
    ASSERT_EQ(received.size(), 2u);
    for (const auto& request : received) {
        EXPECT_EQ(request.headers.find("User-Agent")->second,
                  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/601.2.4 (KHTML, like Gecko) Version/9.0.1 "
                  "Safari/601.2.4 facebookexternalhit/1.1 Facebot Twitterbot/1.0");
        EXPECT_EQ(request.headers.find("Accept")->second, "text/html,application/xhtml+xml;q=0.9");
        EXPECT_EQ(request.headers.find("Range")->second, "bytes=0-65535");
        EXPECT_EQ(request.headers.count("Cookie"), 0u);
        EXPECT_EQ(request.headers.count("Accept-Encoding"), 0u);
    }
}

TEST_F(LinkPreviewLoopbackTest, RedirectChainsAreFollowedByHandAndChecked) {
    server_.setPage("/r1", {301, {{"Location", "/r2"}}, {}, 0ms});
    server_.setPage("/r2", {302, {{"Location", "https://news.example.com/r3"}}, {}, 0ms});
    server_.setPage("/r3", {307, {{"Location", "/final"}}, {}, 0ms});
    server_.setPage("/final", html({"<title>Arrived here</title></head>"}));
    EXPECT_EQ(fetch("/r1")->title, "Arrived here");
    EXPECT_EQ(server_.received().size(), 4u);

    server_.setPage("/r0", {302, {{"Location", "/r1"}}, {}, 0ms});
    EXPECT_EQ(fetch("/r0"), std::nullopt); // a fourth redirect
    EXPECT_EQ(server_.received().size(), 8u);

    server_.setPage("/inside", {302, {{"Location", "https://intranet.example.com/admin"}}, {}, 0ms});
    EXPECT_EQ(fetch("/inside"), std::nullopt);
    EXPECT_EQ(server_.received().size(), 9u); // the private target was never asked
}

TEST_F(LinkPreviewLoopbackTest, ReadingStopsAtTheEndOfTheHead) {
    // After the head the body drips far slower than the 5 s limit allows:
    // only stopping at "</head" gives an answer.
    std::vector<std::string> pieces{"<html><head><title>Drip</title><meta name=description content=slow>",
                                    "</head><body>"};
    for (int i = 0; i < 8; ++i) pieces.push_back("<p>more</p>");
    server_.setPage("/drip", html(pieces, 1000ms));
    EXPECT_EQ(fetch("/drip"), (LinkFetchedMetadata{"Drip", "slow", std::nullopt}));
    const auto answer = exchange("/drip");
    const std::string body(answer.body.begin(), answer.body.end());
    EXPECT_TRUE(body.ends_with("</head><body>")); // the block that held "</head" and nothing after it
}

TEST_F(LinkPreviewLoopbackTest, AnOversizedHeadIsCutAt64KiB) {
    std::vector<std::string> pieces{"<head><title>Big head</title>"};
    for (int i = 0; i < 40; ++i)
        pieces.push_back("<meta name=x" + std::to_string(i) + " content=\"" + std::string(4000, 'x') + "\">");
    pieces.push_back("<meta name=description content=\"too far\"></head>");
    server_.setPage("/big", html(pieces));
    const auto answer = exchange("/big");
    EXPECT_EQ(answer.body.size(), 65536u);
    const auto result = fetch("/big");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->title, "Big head");
    EXPECT_EQ(result->descriptionText, std::nullopt);
}

TEST_F(LinkPreviewLoopbackTest, WrongAnswersGiveNothingAndCarryNoBody) {
    const std::string head = "<head><title>Should not be read</title></head>";
    struct Case {
        const char* path;
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    const std::vector<Case> cases = {
        {"/plain", 200, {{"Content-Type", "text/plain"}}},  {"/json", 200, {{"Content-Type", "application/json"}}},
        {"/missing", 404, {{"Content-Type", "text/html"}}}, {"/error", 500, {{"Content-Type", "text/html"}}},
        {"/range", 416, {{"Content-Type", "text/html"}}},
    };
    for (const auto& c : cases) {
        server_.setPage(c.path, {c.status, c.headers, {head}, 0ms});
        EXPECT_EQ(fetch(c.path), std::nullopt) << c.path;
        EXPECT_TRUE(exchange(c.path).body.empty()) << c.path;
    }
    // A compressed page nobody asked for is not decoded: its bytes are no HTML.
    server_.setPage("/gzip", {200,
                              {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}},
                              {gzipped("<head><title>Compressed</title></head>")},
                              0ms});
    EXPECT_EQ(fetch("/gzip"), std::nullopt);
    const auto raw = exchange("/gzip");
    ASSERT_GE(raw.body.size(), 2u);
    EXPECT_EQ(raw.body[0], 0x1F);
    EXPECT_EQ(raw.body[1], 0x8B);
}

} // namespace
} // namespace velmora
