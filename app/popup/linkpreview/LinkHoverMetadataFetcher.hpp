#pragma once

#include "app/popup/linkpreview/LinkHoverURLSafety.hpp"
#include "app/popup/linkpreview/LinkPageCheck.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace velmora {

class Executor;
class UserDefaults;

// Sends one link-preview request: body and response out, may throw.
using LinkPreviewTransport = NetworkEgress::ExecuteFunction;

// The user's switch for automatic link previews.
class LinkHoverPreviewPreferences {
public:
    static constexpr const char* key = "linkHoverPreviewFetchEnabled";
    // True only when the key holds the truth value true (absent means off).
    static bool isEnabled(const UserDefaults& defaults);
};

// The head-limited transport of link previews: every request goes out through
// the egress on the `linkPreview` surface with at most 5 s in all and 4 s
// without a byte, and its answer is cut short as it streams in: a body is read
// only for 200 or 206 with an HTML content type (any other answer, a redirect
// among them, comes back with an empty body for the caller to judge), and
// reading stops at the first "</head" or after 65,536 bytes, which the caller
// gets as a complete answer.
class LinkHoverStreamingProtocol {
public:
    static constexpr std::size_t byteCap = 65536;
    static constexpr std::chrono::seconds resourceTimeout{5};
    static constexpr std::chrono::seconds requestTimeout{4};

    LinkHoverStreamingProtocol() = delete;
    static LinkPreviewTransport transport(NetworkEgress& egress);
    // The limits applied to a request before it goes out.
    static HTTPRequest limited(HTTPRequest request);
};

// The one place that fetches link previews. Keeps, per clip, the last good
// result in a 64-entry in-memory cache (the oldest stored is evicted first);
// fetches run through the bounded fetch on the fetch executor, never on the
// caller's. Thread-safe: the cache is under a lock held only for bookkeeping.
// The fetcher must outlive the fetchAndStore tasks it starts.
class LinkHoverMetadataFetcher {
public:
    static constexpr std::size_t cacheCapacity = 64;
    static constexpr std::size_t maxRedirects = 3;
    static constexpr const char* acceptHeader = "text/html,application/xhtml+xml;q=0.9";
    static constexpr const char* rangeHeader = "bytes=0-65535";
    // Sites choose what to put in a page's head by the User-Agent: this one is
    // answered with the preview tags crawlers are given. Only its system token
    // says Linux.
    static constexpr const char* userAgentHeader =
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/601.2.4 (KHTML, like Gecko) Version/9.0.1 Safari/601.2.4 "
        "facebookexternalhit/1.1 Facebot Twitterbot/1.0";

    // `fetchExecutor` runs the fetches (name lookups block it): a thread pool.
    LinkHoverMetadataFetcher(Executor& fetchExecutor, LinkPreviewTransport transport,
                             LinkDNSResolver dnsResolver = &LinkHoverURLSafety::systemResolve);
    ~LinkHoverMetadataFetcher();

    std::optional<LinkFetchedMetadata> cached(const std::string& clipID) const;
    void removeCached(const std::string& clipID);
    // Whether a preview may be fetched for the clip now: automatic previews
    // on, nothing cached, and a link that passes the checks without a lookup.
    bool canFetchPreview(const std::string& clipID, const std::string& urlString, const UserDefaults& defaults) const;
    // The cached result, or a fresh one (stored). Nothing on any failure, which
    // is not cached. The fetch itself is not stopped by `caller`: once it is
    // cancelled, the result is dropped unseen and unstored.
    Task<std::optional<LinkFetchedMetadata>> fetchAndStore(std::string clipID, std::string urlString,
                                                           CancellationToken caller = {});

    // Up to four requests: the link and at most three redirects, each target
    // checked (names resolved afresh) before it is asked; an HTML answer's head
    // parsed and judged. Never throws; nothing on any failure or cancellation.
    static Task<std::optional<LinkFetchedMetadata>> performBoundedFetch(LinkPreviewURL initialURL,
                                                                        LinkDNSResolver dnsResolver,
                                                                        LinkPreviewTransport transport,
                                                                        CancellationToken cancellation = {});
    static bool isHTMLContentType(const std::optional<std::string>& value);
    // The request for one URL, pinned to the addresses that were checked.
    static HTTPRequest makeRequest(const LinkPreviewURL& url, const std::vector<ResolvedIPAddress>& addresses,
                                   const CancellationToken& cancellation);

private:
    void store(const LinkFetchedMetadata& metadata, const std::string& clipID);

    Executor& fetchExecutor_;
    LinkPreviewTransport transport_;
    LinkDNSResolver dnsResolver_;
    CancellationSource lifetime_;
    mutable Mutex lock_;
    std::map<std::string, LinkFetchedMetadata> cache_ GUARDED_BY(lock_);
    std::deque<std::string> order_ GUARDED_BY(lock_);
};

} // namespace velmora
