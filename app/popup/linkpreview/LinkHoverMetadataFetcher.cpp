/*
 * Fetches a linked page's head over HTTPS and keeps the resulting metadata per clip in a small
 * cache. fetchAndStore() answers from the cache or spawns performBoundedFetch() on the fetch
 * executor, which checks addresses, sends, follows redirects and passes an HTML body to the head
 * parser. LinkHoverStreamingProtocol wraps the transport so that each request carries the size,
 * time and content limits. cache_ and order_ are shared and are touched only under lock_.
 */
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <exception>

namespace velmora {

// Previews are opt-in: a missing value and a value that is not a bool both count as off.
bool LinkHoverPreviewPreferences::isEnabled(const UserDefaults& defaults) {
    const auto value = defaults.objectForKey(key);
    if (!value) return false;
    const bool* flag = value->getIf<bool>();
    return flag != nullptr && *flag;
}

HTTPRequest LinkHoverStreamingProtocol::limited(HTTPRequest request) {
    // min() can only tighten: a shorter timeout set by the caller stays, a longer one is brought
    // down.
    request.timeout = std::min<std::chrono::milliseconds>(request.timeout, resourceTimeout);
    request.idleTimeout = std::min<std::chrono::milliseconds>(request.idleTimeout, requestTimeout);
    request.maxResponseBytes = byteCap;
    request.truncateAtCap = true;
    // Judged from the response's status and content type, before the body matters. 206 is accepted
    // because makeRequest() sends a Range header.
    request.acceptsBody = [](const HTTPResponse& response) {
        return (response.statusCode == 200 || response.statusCode == 206) &&
               LinkHoverMetadataFetcher::isHTMLContentType(response.header("Content-Type"));
    };
    // Nothing after the closing head tag is parsed, so the body counts as complete as soon as that
    // tag has arrived.
    request.bodyIsComplete = [](std::string_view body) { return LinkHeadMetadataParser::containsClosingHeadTag(body); };
    return request;
}

LinkPreviewTransport LinkHoverStreamingProtocol::transport(NetworkEgress& egress) {
    // The execute function is obtained once, when the transport is made, and is held by the
    // lambda; `egress` itself is not captured.
    return [execute = egress.execute(NetworkEgress::Surface::linkPreview)](HTTPRequest request) {
        return execute(limited(std::move(request)));
    };
}

LinkHoverMetadataFetcher::LinkHoverMetadataFetcher(Executor& fetchExecutor, LinkPreviewTransport transport,
                                                   LinkDNSResolver dnsResolver)
    : fetchExecutor_(fetchExecutor), transport_(std::move(transport)), dnsResolver_(std::move(dnsResolver)) {}

// Cancels the token that running fetches hold, and does not wait for them; they notice it at their
// next check.
LinkHoverMetadataFetcher::~LinkHoverMetadataFetcher() { lifetime_.cancel(); }

std::optional<LinkFetchedMetadata> LinkHoverMetadataFetcher::cached(const std::string& clipID) const {
    MutexLock guard(lock_);
    const auto found = cache_.find(clipID);
    if (found == cache_.end()) return std::nullopt;
    return found->second;
}

void LinkHoverMetadataFetcher::store(const LinkFetchedMetadata& metadata, const std::string& clipID) {
    MutexLock guard(lock_);
    // Only a new clip can push out an old one, and the one stored longest ago goes first. Reading
    // through cached() does not change the order, so this is not a least-recently-used cache.
    if (!cache_.contains(clipID) && order_.size() >= cacheCapacity) {
        cache_.erase(order_.front());
        order_.pop_front();
    }
    // Removing the id before appending it keeps it in order_ just once; storing a clip again moves
    // it to the back.
    order_.erase(std::remove(order_.begin(), order_.end(), clipID), order_.end());
    order_.push_back(clipID);
    cache_[clipID] = metadata;
}

void LinkHoverMetadataFetcher::removeCached(const std::string& clipID) {
    MutexLock guard(lock_);
    cache_.erase(clipID);
    order_.erase(std::remove(order_.begin(), order_.end(), clipID), order_.end());
}

bool LinkHoverMetadataFetcher::canFetchPreview(const std::string& clipID, const std::string& urlString,
                                               const UserDefaults& defaults) const {
    if (!LinkHoverPreviewPreferences::isEnabled(defaults)) return false;
    if (cached(clipID)) return false;
    const auto url = LinkPreviewURL::parse(Text::trimmingSpacesAndNewlines(urlString));
    return url && LinkHoverURLSafety::allowsWithoutDNS(*url);
}

// Does not look at the preview preference; a caller that must respect it asks canFetchPreview()
// first. Failures of any kind come back as an empty result and are not cached, so a later call
// tries again.
Task<std::optional<LinkFetchedMetadata>> LinkHoverMetadataFetcher::fetchAndStore(std::string clipID,
                                                                                 std::string urlString,
                                                                                 CancellationToken caller) {
    if (auto hit = cached(clipID)) co_return hit;
    const auto url = LinkPreviewURL::parse(Text::trimmingSpacesAndNewlines(urlString));
    if (!url || !LinkHoverURLSafety::allowsWithoutDNS(*url)) co_return std::nullopt;
    // Detached: the fetch runs to its end whatever becomes of the caller.
    JoinHandle<std::optional<LinkFetchedMetadata>> fetch =
        spawn(fetchExecutor_, performBoundedFetch(*url, dnsResolver_, transport_, lifetime_.token()));
    std::optional<LinkFetchedMetadata> result;
    try {
        result = co_await fetch;
    } catch (const std::exception&) {
        co_return std::nullopt; // the fetch executor shut down
    }
    // A caller that gave up meanwhile gets nothing, and the finished result is not stored either.
    if (caller.isCancelled() || !result) co_return std::nullopt;
    store(*result, clipID);
    co_return result;
}

bool LinkHoverMetadataFetcher::isHTMLContentType(const std::optional<std::string>& value) {
    if (!value) return false;
    const std::string_view full = *value;
    // Parameters are cut off before comparing: "Text/HTML; charset=utf-8" becomes "text/html".
    // Without a semicolon find() gives npos and substr() takes the whole value.
    const std::string mediaType = Text::lowercased(Text::trimmingSpacesAndNewlines(full.substr(0, full.find(';'))));
    return mediaType == "text/html" || mediaType == "application/xhtml+xml";
}

HTTPRequest LinkHoverMetadataFetcher::makeRequest(const LinkPreviewURL& url,
                                                  const std::vector<ResolvedIPAddress>& addresses,
                                                  const CancellationToken& cancellation) {
    UrlComponents parts = url.components();
    parts.host = LinkHoverURLSafety::connectionHost(url);
    parts.scheme = "https";
    // A fragment has meaning only inside the page and is not sent to a server.
    parts.fragment.reset();
    HTTPRequest request;
    request.method = "GET";
    try {
        request.url = parts.absoluteString();
    } catch (const std::invalid_argument&) {
        request.url = url.absoluteString();
    }
    request.headers = {{"Accept", acceptHeader}, {"Range", rangeHeader}, {"User-Agent", userAgentHeader}};
    request.idleTimeout = LinkHoverStreamingProtocol::requestTimeout;
    request.timeout = LinkHoverStreamingProtocol::resourceTimeout;
    // The addresses that passed validation travel with the request, tying it to that check.
    for (const auto& address : addresses) request.pinnedAddresses.push_back(address.text());
    request.cancellation = cancellation;
    return request;
}

// The parameters are taken by value, so the coroutine's frame owns them and they last across each
// suspension.
Task<std::optional<LinkFetchedMetadata>> LinkHoverMetadataFetcher::performBoundedFetch(LinkPreviewURL initialURL,
                                                                                       LinkDNSResolver dnsResolver,
                                                                                       LinkPreviewTransport transport,
                                                                                       CancellationToken cancellation) {
    LinkPreviewURL current = initialURL;
    std::size_t redirects = 0;
    if (cancellation.isCancelled()) co_return std::nullopt;
    while (true) {
        // Repeated for every hop, because a redirect may lead to a host that has not been checked
        // yet. The call is not awaited, so it occupies the executor's thread while it runs.
        const auto addresses = LinkHoverURLSafety::validatedAddresses(current, dnsResolver);
        if (!addresses) co_return std::nullopt;
        HTTPExchange exchange;
        try {
            Task<HTTPExchange> sending = transport(makeRequest(current, *addresses, cancellation));
            exchange = co_await std::move(sending);
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
        if (cancellation.isCancelled()) co_return std::nullopt;
        const long status = exchange.response.statusCode;
        if (status >= 300 && status <= 399) {
            // Tested before counting, so maxRedirects hops are followed and one more ends the
            // fetch: with a limit of 3, at most four requests go out.
            if (redirects >= maxRedirects) co_return std::nullopt;
            const auto location = exchange.response.header("Location");
            if (!location) co_return std::nullopt;
            // Resolved against the current URL, so a relative Location such as "/new" stays on the
            // host that sent it.
            auto next = current.resolving(*location);
            if (!next) co_return std::nullopt;
            current = std::move(*next);
            if (cancellation.isCancelled()) co_return std::nullopt;
            ++redirects;
            continue;
        }
        if ((status == 200 || status == 206) && isHTMLContentType(exchange.response.header("Content-Type"))) {
            const LinkHeadFields fields = LinkHeadMetadataParser::parse(exchange.body);
            // Both ends of the redirect chain are passed on, the link as the clip has it and the
            // URL that finally answered.
            co_return LinkPageCheck::usableMetadata(fields, initialURL, current);
        }
        co_return std::nullopt;
    }
}

} // namespace velmora
