/*
 * Runs the bounded metadata fetch against a scripted transport and resolver, so no network is
 * touched. Each test scripts answers by URL, fetches a link, and then checks both the result and
 * the list of requests that were sent. That list is what proves that a refused redirect target was
 * never contacted. Together the tests fix the request form, the accepted answers, the redirect
 * limit, the checks on each target and the effect of cancellation.
 */
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "tests/app/linkpreview/LinkPreviewFakes.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Sites pick the head they serve by this text; only its system token is ours.
constexpr const char* previewUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/601.2.4 (KHTML, like Gecko) Version/9.0.1 Safari/601.2.4 "
    "facebookexternalhit/1.1 Facebot Twitterbot/1.0";

using testing::publicResolver;
using testing::ScriptedTransport;

const std::string page = "<html><head><title>The story</title><meta name=description content=\"What happened\">";

// Blocks until the fetch is done. The link is parsed without a check, so it must be one that
// LinkPreviewURL accepts. The transport keeps its list of sent requests from one call to the next,
// which is why some tests expect running totals.
std::optional<LinkFetchedMetadata> fetch(ScriptedTransport& transport, const std::string& link,
                                         LinkDNSResolver resolver = publicResolver(), CancellationToken token = {}) {
    return syncWait(LinkHoverMetadataFetcher::performBoundedFetch(*LinkPreviewURL::parse(link), std::move(resolver),
                                                                  transport.function(), token));
}

TEST(LinkBoundedFetchTest, EveryRequestHasExactlyTheFixedFormAndPins) {
    ScriptedTransport transport;
    transport.redirect("https://example.com/a", "https://www.example.com/a");
    transport.html("https://www.example.com/a", page);
    const auto result = fetch(transport, "https://Example.COM./a#section");
    EXPECT_EQ(result, (LinkFetchedMetadata{"The story", "What happened", std::nullopt}));
    const auto sent = transport.sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) {
        EXPECT_EQ(request.method, "GET");
        // The whole list is compared, so an extra header or a different order fails as well. The
        // range asks for bytes 0 to 65535, which is 64 KiB.
        EXPECT_EQ(request.headers, (std::vector<HTTPHeaderField>{{"Accept", "text/html,application/xhtml+xml;q=0.9"},
                                                                 {"Range", "bytes=0-65535"},
                                                                 {"User-Agent", previewUserAgent}}));
        EXPECT_TRUE(request.body.empty());
        // Both hops carry the address the resolver gave, so the connection goes to the address
        // that was checked and not to the result of a later lookup.
        EXPECT_EQ(request.pinnedAddresses, std::vector<std::string>{"93.184.216.34"});
        EXPECT_EQ(request.idleTimeout, std::chrono::seconds(4));
        EXPECT_EQ(request.timeout, std::chrono::seconds(5));
    }
    EXPECT_EQ(transport.sentURLs(), (std::vector<std::string>{"https://example.com/a", "https://www.example.com/a"}));
}

TEST(LinkBoundedFetchTest, TheRequestNamesTheHostThatWasChecked) {
    struct Case {
        const char* link;
        const char* sent;
    };
    const std::vector<Case> cases = {
        {"https://News.Example.COM./a?q=1#frag", "https://news.example.com/a?q=1"},
        {"https://b\xC3\xBC"
         "cher.example/caf\xC3\xA9",
         "https://xn--bcher-kva.example/caf%C3%A9"},
        {"https://0x01.0x02.0x03.0x04/", "https://1.2.3.4/"},
        {"https://[2606:4700::1111]/x", "https://[2606:4700::1111]/x"},
        {"https://example.com:443/x", "https://example.com:443/x"},
    };
    for (const auto& c : cases) {
        const auto url = LinkPreviewURL::parse(c.link);
        ASSERT_TRUE(url.has_value()) << c.link;
        EXPECT_EQ(LinkHoverMetadataFetcher::makeRequest(*url, {}, {}).url, c.sent) << c.link;
    }
}

TEST(LinkBoundedFetchTest, OnlyHTMLAnswersOf200Or206AreRead) {
    struct Case {
        long status;
        std::optional<std::string> contentType;
        bool read;
    };
    // The media type is compared without regard to case, outer spaces or parameters, but as a
    // whole, so text/htmlx fails. No value means the header is absent, while "" sends it empty.
    // Among the statuses, even 204 is refused.
    const std::vector<Case> cases = {
        {200, "text/html", true},
        {200, " Text/HTML ; charset=UTF-8", true},
        {206, "application/xhtml+xml", true},
        {200, "text/plain", false},
        {200, "application/json", false},
        {200, std::nullopt, false},
        {200, "", false},
        {200, "text/htmlx", false},
        {204, "text/html", false},
        {404, "text/html", false},
        {416, "text/html", false},
        {500, "text/html", false},
    };
    for (const auto& c : cases) {
        ScriptedTransport transport;
        std::vector<HTTPHeaderField> headers;
        if (c.contentType) headers.push_back({"content-type", *c.contentType});
        // The same good page is sent in every case, so only the status and the content type can
        // decide the outcome.
        transport.answer("https://example.com/a", c.status, headers, page);
        EXPECT_EQ(fetch(transport, "https://example.com/a").has_value(), c.read)
            << c.status << " " << c.contentType.value_or("(none)");
    }
}

TEST(LinkBoundedFetchTest, AtMostThreeRedirectsEachResolvedAgainstTheLast) {
    ScriptedTransport transport;
    // Relative targets build on the previous URL: "/2" after /1 gives /2, and "sub/3" after /2
    // gives /sub/3. Three redirects make four requests in all.
    transport.redirect("https://example.com/1", "/2", 301);
    transport.redirect("https://example.com/2", "sub/3", 307);
    transport.redirect("https://example.com/sub/3", "https://other.example.net/4", 308);
    transport.html("https://other.example.net/4", page);
    EXPECT_TRUE(fetch(transport, "https://example.com/1").has_value());
    EXPECT_EQ(transport.sent().size(), 4u);

    // Turns the final page into a fourth redirect, which goes over the limit. The total rises from
    // 4 to 8 because the transport is reused.
    transport.redirect("https://other.example.net/4", "/5");
    EXPECT_FALSE(fetch(transport, "https://example.com/1").has_value());
    EXPECT_EQ(transport.sent().size(), 8u); // four more, never a fifth

    ScriptedTransport broken;
    // The space in the host makes this target unparseable, and the 302 below has no Location
    // header. Each fetch ends after its single request, hence two in total.
    broken.redirect("https://example.com/a", "https://exa mple.com/");
    broken.answer("https://example.com/b", 302, {});
    EXPECT_FALSE(fetch(broken, "https://example.com/a").has_value());
    EXPECT_FALSE(fetch(broken, "https://example.com/b").has_value());
    EXPECT_EQ(broken.sent().size(), 2u);
}

TEST(LinkBoundedFetchTest, RedirectTargetsAreCheckedBeforeTheyAreAsked) {
    const auto resolver =
        publicResolver({{"intranet.example.com", {ResolvedIPAddress::ipv4(0x0A000005)}}, {"gone.example.com", {}}});
    // Each target breaks a different rule: a private address, plain http, a .local name, a token
    // in the query, loopback in IPv4 and IPv6, a name without addresses, and a port other than
    // 443.
    for (const char* target : {"https://intranet.example.com/x", "http://example.com/x", "https://printer.local/x",
                               "https://example.com/x?access_token=1", "https://127.0.0.1/x", "https://[::1]/x",
                               "https://gone.example.com/", "https://example.com:8443/x"}) {
        ScriptedTransport transport;
        transport.redirect("https://example.com/start", target);
        // The target would answer with a good page, so an empty result can only come from the
        // check made before the request.
        transport.html(target, page);
        EXPECT_FALSE(fetch(transport, "https://example.com/start", resolver).has_value()) << target;
        EXPECT_EQ(transport.sent().size(), 1u) << target;
    }
}

TEST(LinkBoundedFetchTest, ThePageCheckSeesTheRequestedAndTheLandedURL) {
    ScriptedTransport transport;
    // A deep article that lands on the site's front page is refused, since that page's title would
    // not describe the article. Landing on another deep path, as below, is accepted.
    transport.redirect("https://example.com/deep/article", "https://www.example.com/");
    transport.html("https://www.example.com/", page);
    EXPECT_FALSE(fetch(transport, "https://example.com/deep/article").has_value());
    transport.redirect("https://example.com/moved", "https://example.com/deep/other");
    transport.html("https://example.com/deep/other", page);
    EXPECT_TRUE(fetch(transport, "https://example.com/moved").has_value());
}

TEST(LinkBoundedFetchTest, FailuresAndCancellationGiveNothing) {
    ScriptedTransport failing; // nothing scripted: the transport throws
    EXPECT_FALSE(fetch(failing, "https://example.com/a").has_value());

    ScriptedTransport transport;
    transport.redirect("https://example.com/a", "/b");
    transport.html("https://example.com/b", page);
    CancellationSource source;
    // Cancels while the first request is under way, so its redirect to /b must not be followed.
    transport.beforeAnswer = [&source] { source.cancel(); };
    EXPECT_FALSE(fetch(transport, "https://example.com/a", publicResolver(), source.token()).has_value());
    EXPECT_EQ(transport.sent().size(), 1u);
    // The request carries the caller's token, so the transport itself can notice the cancellation.
    EXPECT_TRUE(transport.sent().front().cancellation.isCancelled());

    EXPECT_FALSE(fetch(transport, "https://example.com/a", publicResolver(), source.token()).has_value());
    EXPECT_EQ(transport.sent().size(), 1u); // cancelled before the first request
}

} // namespace
} // namespace velmora
