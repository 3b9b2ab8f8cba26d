/*
 * Speaks WebDAV for one collection, turning blobs into files and back. Requests pass through
 * send(), which adds the credentials, creates the session on first use and turns a refused
 * certificate into its own error; check() then maps the HTTP status to success or a transport
 * error. pull() lists the collection, filters the addresses and fetches them one by one, while
 * push() first makes sure the collection exists. ping() keeps its outcome in members that the next
 * ping clears.
 */
#include "app/sync/webdav/WebDAVSyncTransport.hpp"

#include "app/sync/webdav/WebDAVMultistatusParser.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "core/sync/SyncBlobJSON.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Mutex.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <mutex>

namespace velmora {

namespace {

// What the certificate check of one request refused, read after the request failed.
struct WebDAVRefusedCertificate {
    // Guards the fields below: the certificate callback writes them and send() reads them,
    // possibly on different threads.
    Mutex lock;
    bool refused GUARDED_BY(lock) = false;
    std::string fingerprint GUARDED_BY(lock);
    std::string host GUARDED_BY(lock);
};

// Folds ASCII letters only, so the result doesn't depend on the locale and other bytes pass
// through unchanged.
std::string transportLowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::uint16_t transportEffectivePort(const UrlComponents& url) {
    if (url.port) return *url.port;
    return transportLowercased(url.scheme.value_or("")) == "http" ? 80 : 443;
}

// The path's last component as Foundation names it (a trailing "/" ignored), decoded.
std::string transportPathExtension(const std::string& decodedPath) {
    std::string_view path = decodedPath;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    // A leading dot starts a name and not an extension: "/dav/.vlblob" gives nothing, while
    // "/dav/a.b.vlblob/" loses its slash and gives "vlblob".
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(last.substr(dot + 1));
}

} // namespace

WebDAVSyncTransport::WebDAVSyncTransport(WebDAVConfig config, WebDAVCredentials credentials,
                                         WebDAVTrustStore& trustStore, SessionFactory sessionFactory,
                                         const Clock& clock)
    : config_(std::move(config)), credentials_(std::move(credentials)), trustStore_(trustStore),
      sessionFactory_(std::move(sessionFactory)), clock_(clock) {}

// Hashes only the first certificate, so a pin holds for exactly that leaf: a server that changes
// its certificate has to be pinned again, even if the issuer stays the same.
std::optional<std::string> WebDAVSyncTransport::fingerprintSHA256(const std::vector<Bytes>& certificateChain) {
    if (certificateChain.empty()) return std::nullopt;
    const auto digest = Sha256::hash(certificateChain.front());
    return lowerHex(digest);
}

const std::string& WebDAVSyncTransport::listingBody() {
    static const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                    "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/></d:prop></d:propfind>";
    return body;
}

// In bearer mode the user name isn't sent. Otherwise name and secret are joined by a colon and
// encoded: "u" and "pw" become "u:pw", sent as "Basic dTpwdw==".
std::string WebDAVSyncTransport::authorization() const {
    if (config_.usesBearerToken) return "Bearer " + credentials_.secret;
    return "Basic " + Base64::encode(config_.username + ":" + credentials_.secret);
}

Task<HTTPExchange> WebDAVSyncTransport::send(std::string method, std::string url, std::vector<HTTPHeaderField> headers,
                                             std::string body, std::size_t maxBytes) {
    if (config_.clientIdentityLabel && !config_.clientIdentityLabel->empty()) {
        // No client identity can be presented from here: refuse rather than
        // reach the server without the certificate the user asked for.
        logger_.error("Client cert requested but identity label {} not found in Keychain",
                      {pub(*config_.clientIdentityLabel)});
        throw SyncTransportError::cancelled();
    }
    // Later requests of this transport reuse the session made here.
    if (!session_) session_ = sessionFactory_();
    // Cleared before the request starts, so a refusal found afterwards belongs to this request and
    // not to an earlier one.
    lastRefusedServer_.reset();

    HTTPRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.headers.push_back({"Authorization", authorization()});
    request.body = std::move(body);
    request.timeout = requestTimeout;
    request.maxResponseBytes = maxBytes;
    // Shared between this coroutine and the callback that moves away with the request, so the
    // record lives as long as either needs it.
    auto refusal = std::make_shared<WebDAVRefusedCertificate>();
    request.acceptsUntrustedServer = [store = &trustStore_, logger = logger_, refusal](const HTTPServerTrust& trust) {
        const auto fingerprint = fingerprintSHA256(trust.certificateChain);
        // A chain without a leaf has no fingerprint and can't match a pin, so it is refused.
        if (fingerprint && store->isTrusted(trust.host, *fingerprint)) return true;
        logger.error("Rejecting untrusted certificate for {} (fp={})",
                     {pub(trust.host), pub(fingerprint.value_or("?"))});
        MutexLock guard(refusal->lock);
        refusal->refused = true;
        refusal->fingerprint = fingerprint.value_or("");
        refusal->host = trust.host;
        return false;
    };

    try {
        auto exchange = (*session_)(std::move(request));
        co_return co_await std::move(exchange);
    } catch (const NetworkEgressError&) {
        MutexLock guard(refusal->lock);
        // The egress reports a refused certificate as an ordinary failure; the record tells the
        // two apart. Without a recorded refusal the egress error goes on unchanged.
        if (refusal->refused) {
            lastRefusedServer_ = WebDAVRefusedServer{refusal->host, refusal->fingerprint};
            throw SyncTransportError::untrustedServerCertificate(refusal->fingerprint, refusal->host);
        }
        throw;
    }
}

// Returns quietly for an accepted status and throws otherwise. The accepted list is consulted
// before the general mapping, so each caller decides what a status such as 404 means. With {200}
// accepted, 503 becomes unreachable with "HTTP 503", 401 becomes an authentication failure and 500
// is rejected with its number.
void WebDAVSyncTransport::check(const HTTPExchange& exchange, std::initializer_list<long> accepted) {
    const long status = exchange.response.statusCode;
    if (status < 100 || status > 999) throw SyncTransportError::malformedResponse("non-HTTP response");
    if (std::find(accepted.begin(), accepted.end(), status) != accepted.end()) return;
    if (status == 401 || status == 403) throw SyncTransportError::authenticationFailed();
    if (status == 408 || status == 502 || status == 503 || status == 504) {
        throw SyncTransportError::unreachable("HTTP " + std::to_string(status));
    }
    throw SyncTransportError::rejected(static_cast<int>(status), "");
}

Task<void> WebDAVSyncTransport::ensureCollection() {
    auto probe = send("PROPFIND", config_.collectionURL(), {{"Depth", "0"}}, "", 1024 * 1024);
    const HTTPExchange found = co_await std::move(probe);
    if (found.response.statusCode == 404) {
        auto make = send("MKCOL", config_.collectionURL(), {}, "", 1024 * 1024);
        const HTTPExchange made = co_await std::move(make);
        // A server answers MKCOL with 405 when something already exists at the address, so a
        // collection created between the probe and this request still counts as success.
        check(made, {201, 405});
        co_return;
    }
    check(found, {207, 200});
}

Task<void> WebDAVSyncTransport::push(std::vector<SyncBlob> blobs) {
    auto ensure = ensureCollection();
    co_await std::move(ensure);
    for (const auto& blob : blobs) {
        std::vector<HTTPHeaderField> headers{
            {"Content-Type", "application/octet-stream"},
            {"X-Velmora-Version", std::to_string(blob.version)},
            {"X-Velmora-Device", blob.deviceID},
            {"X-Velmora-Modified", blob.modifiedAt.iso8601String()},
        };
        // The date encoding must match the one pull() decodes with, or the dates would come back
        // wrong.
        std::string body = SyncBlobJSON::encode(blob, SyncBlobJSON::DateEncoding::secondsSinceReferenceDate).dump();
        auto put = send("PUT", config_.blobURL(blob.id), std::move(headers), std::move(body), 1024 * 1024);
        const HTTPExchange written = co_await std::move(put);
        // Servers differ in how they answer PUT: 201 for a new file, 200 or 204 for one that was
        // replaced.
        check(written, {200, 201, 204});
    }
}

// Decides whether a listed address may receive the credentials. Both addresses are parsed again
// and compared by scheme, host, port and decoded path; a part that can't be parsed or decoded
// makes the answer no.
bool WebDAVSyncTransport::isFollowable(const std::string& address) const {
    const auto collection = UrlComponents::parse(config_.collectionURL());
    const auto target = UrlComponents::parse(address);
    if (!collection || !target || !collection->host || !target->host) return false;
    if (transportLowercased(target->scheme.value_or("")) != "https") return false;
    if (transportLowercased(collection->scheme.value_or("")) != "https") return false;
    if (target->user || target->password) return false;
    if (target->normalizedHost() != collection->normalizedHost()) return false;
    if (transportEffectivePort(*target) != transportEffectivePort(*collection)) return false;
    // Paths are compared decoded, so an escaped step out is seen for what it is: under
    // "/dav/clips/", the path "/dav/clips/%2E%2E/x.vlblob" leaves "../x.vlblob" and fails on its
    // first segment.
    const auto collectionPath = UrlComponents::percentDecode(collection->path);
    const auto targetPath = UrlComponents::percentDecode(target->path);
    // The closing slash makes the prefix end at a whole segment. Without it "/dav/clips" would
    // also match "/dav/clips-old/x.vlblob".
    if (!collectionPath || !targetPath || collectionPath->empty() || collectionPath->back() != '/') return false;
    // The target must be strictly longer, which leaves out the collection itself.
    if (targetPath->size() <= collectionPath->size() || !targetPath->starts_with(*collectionPath)) return false;
    // No segment of the rest may step out again once decoded.
    std::string_view rest = std::string_view(*targetPath).substr(collectionPath->size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        if (segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

std::vector<std::string> WebDAVSyncTransport::blobAddresses(std::string_view listingReply) const {
    std::vector<std::string> kept;
    std::size_t foreign = 0;
    for (auto& address : WebDAVMultistatusParser::hrefs(listingReply, config_.collectionURL())) {
        const auto parsed = UrlComponents::parse(address);
        const auto path = parsed ? UrlComponents::percentDecode(parsed->path) : std::nullopt;
        // The extension is tested first, so the collection's own entry and unrelated files are
        // passed over silently and only blob files elsewhere are counted as foreign.
        if (!path || transportPathExtension(*path) != blobExtension) continue;
        if (!isFollowable(address)) {
            ++foreign;
            continue;
        }
        kept.push_back(std::move(address));
    }
    if (foreign > 0) {
        logger_.error("Ignored {} listed blob files outside the collection", {pub(foreign)});
    }
    return kept;
}

Task<std::vector<std::string>> WebDAVSyncTransport::listBlobFiles() {
    auto list =
        send("PROPFIND", config_.collectionURL(), {{"Depth", "1"}, {"Content-Type", "application/xml; charset=utf-8"}},
             listingBody(), maxListingBytes);
    const HTTPExchange listing = co_await std::move(list);
    check(listing, {207});
    // The view borrows the body of the listing, which stays alive in this coroutine until the
    // addresses have been copied out as strings.
    const std::string_view reply(reinterpret_cast<const char*>(listing.body.data()), listing.body.size());
    co_return blobAddresses(reply);
}

Task<std::vector<SyncBlob>> WebDAVSyncTransport::pull() {
    auto list = listBlobFiles();
    const std::vector<std::string> addresses = co_await std::move(list);
    std::vector<SyncBlob> blobs;
    for (const auto& address : addresses) {
        auto get = send("GET", address, {}, "", maxBlobBytes);
        const HTTPExchange file = co_await std::move(get);
        // Stands outside the try block: a failed download ends the whole pull, and the blobs read
        // so far are not returned. Only a file that arrives but can't be decoded is skipped.
        check(file, {200});
        try {
            const auto json = JSONReading::parse(std::span<const std::uint8_t>(file.body.data(), file.body.size()));
            blobs.push_back(SyncBlobJSON::decode(json, SyncBlobJSON::DateEncoding::secondsSinceReferenceDate));
        } catch (const std::exception& error) {
            const auto parsed = UrlComponents::parse(address);
            logger_.error("Failed to decode blob at {}: {}",
                          {priv(parsed ? parsed->path : address), pub(error.what())});
        }
    }
    co_return blobs;
}

Task<void> WebDAVSyncTransport::deleteIDs(std::vector<std::string> ids) {
    for (const auto& id : ids) {
        auto remove = send("DELETE", config_.blobURL(id), {}, "", 1024 * 1024);
        const HTTPExchange removed = co_await std::move(remove);
        // The first status outside this list ends the call, with earlier ids already removed.
        // Because 404 is accepted, the whole list can be sent again.
        check(removed, {200, 202, 204, 404});
    }
}

Task<SyncTransportHealth> WebDAVSyncTransport::ping() {
    const auto started = clock_.monotonicNow();
    // Both results are cleared first, so after a failure without an answer the status is empty and
    // not that of an earlier ping.
    lastPingStatus_.reset();
    lastPingFailure_ = nullptr;
    std::optional<HTTPExchange> answer;
    std::string failure;
    try {
        auto probe = send("PROPFIND", config_.collectionURL(), {{"Depth", "0"}}, "", 1024 * 1024);
        answer = co_await std::move(probe);
    } catch (const std::exception& error) {
        failure = error.what();
        // Keeps the exception itself beside its text, so a caller can rethrow it and tell the
        // kinds of failure apart. It has to be taken while the handler is active.
        lastPingFailure_ = std::current_exception();
    }
    if (!answer) {
        logger_.notice("ping failed: {}", {pub(failure)});
        co_return SyncTransportHealth{false, std::nullopt, failure};
    }
    lastPingStatus_ = answer->response.statusCode;
    try {
        // A missing collection still proves that the server answers, and push() would create it,
        // so 404 counts as reachable. A 401 or 403 doesn't.
        check(*answer, {207, 200, 404});
    } catch (const SyncTransportError& error) {
        lastPingFailure_ = std::current_exception();
        logger_.notice("ping answered HTTP {}", {pub(answer->response.statusCode)});
        co_return SyncTransportHealth{false, std::nullopt, std::string(error.what())};
    }
    // Measured from before the request was built, so the first ping also includes making the
    // session.
    const std::chrono::duration<double> elapsed = clock_.monotonicNow() - started;
    co_return SyncTransportHealth{true, elapsed.count(), std::nullopt};
}

Task<std::vector<SyncBlob>> WebDAVSyncTransport::hydrate(std::vector<std::string>) {
    co_return std::vector<SyncBlob>{};
}

} // namespace velmora
