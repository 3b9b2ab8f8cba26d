#pragma once

#include "app/sync/webdav/WebDAVConfig.hpp"
#include "core/sync/SyncTransport.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Clock;

// A server certificate the transport refused: the host it was for and the
// SHA-256 fingerprint of its leaf (empty when none could be computed).
struct WebDAVRefusedServer {
    std::string host{};
    std::string fingerprint{};
    bool operator==(const WebDAVRefusedServer&) const = default;
};

class Executor;
class WebDAVTrustStore;

// A complete SyncTransport over one collection on a user's WebDAV server.
// Every item is one file, the id followed by ".vlblob", holding the item's
// SyncBlob as JSON (dates as seconds since 2001-01-01T00:00:00Z). Files are
// written with PUT, listed with PROPFIND, read with GET and removed with
// DELETE; the collection is made with MKCOL when a push finds it missing.
// Every request carries a Basic or Bearer authorisation.
//
// Its one user is the WebDAV settings screen (test a server, list its blobs).
// Requests go out one after another; a transport is used by one task at a
// time and holds no state between calls except its session.
//
// Server certificates: what the system's trust store accepts is accepted; a
// certificate it refuses is accepted only when the SHA-256 of its leaf is
// pinned for that host in the trust store. A refused certificate fails the
// call with SyncTransportError::untrustedServerCertificate carrying the
// fingerprint and host, from which the settings screen offers the pin.
//
// Listing replies are outside input: an address is followed only when it is
// https on the collection's own host and port and lies under the collection,
// so the credentials never go to another host or over plain http.
class WebDAVSyncTransport final : public SyncTransport {
public:
    // What the transport's requests go through: made once, on first use.
    using Session = std::function<Task<HTTPExchange>(HTTPRequest)>;
    using SessionFactory = std::function<Session()>;
    // The addresses (IPv4 or IPv6 text) a host name resolves to; empty when it
    // does not. May block.
    using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;

    static constexpr std::chrono::seconds requestTimeout{60};
    static constexpr std::chrono::seconds sessionTimeout{30};
    static constexpr const char* userAgent = "Velmora/1.0 WebDAV";
    static constexpr const char* blobExtension = "vlblob";
    // The most bytes read of a listing and of one blob file.
    static constexpr std::size_t maxListingBytes = 32u * 1024 * 1024;
    static constexpr std::size_t maxBlobBytes = 64u * 1024 * 1024;

    // `trustStore` and `clock` must outlive the transport; `clock` times ping().
    WebDAVSyncTransport(WebDAVConfig config, WebDAVCredentials credentials, WebDAVTrustStore& trustStore,
                        SessionFactory sessionFactory, const Clock& clock);

    // The session of the program: requests leave through the egress on the
    // clipboardSync surface, to the addresses the host resolves to (a server
    // the user named may well be on their own network), with the
    // User-Agent above and an idle time-out of `sessionTimeout`. Name lookups
    // run on `lookupExecutor` (they block). Both must outlive the sessions.
    static SessionFactory egressSessionFactory(NetworkEgress& egress, Executor& lookupExecutor,
                                               HostResolver resolver = &systemResolve);
    // getaddrinfo's answers; an IP literal is its own answer.
    static std::vector<std::string> systemResolve(const std::string& host);

    // The lower-case hex SHA-256 of the first certificate (the leaf) of a
    // chain in DER form; nothing for an empty chain.
    static std::optional<std::string> fingerprintSHA256(const std::vector<Bytes>& certificateChain);
    // The PROPFIND body of the listing (108 bytes).
    static const std::string& listingBody();

    SyncTransportKind kind() const override { return SyncTransportKind::webDAV; }
    // Makes sure the collection exists (even for no blobs), then writes one
    // file per blob in order; the first failing write is thrown and files
    // already written stay. No conditional header: the last writer wins.
    Task<void> push(std::vector<SyncBlob> blobs) override;
    // Every blob file of the collection, in listing order; a file that does
    // not decode is logged and skipped.
    Task<std::vector<SyncBlob>> pull() override;
    // Removes the file of each id; one already gone counts as removed.
    Task<void> deleteIDs(std::vector<std::string> ids) override;
    // Reachable with the round trip in seconds, or not with a detail; never throws.
    Task<SyncTransportHealth> ping() override;
    // A WebDAV page already carries every payload.
    Task<std::vector<SyncBlob>> hydrate(std::vector<std::string> ids) override;

    const WebDAVConfig& config() const { return config_; }
    // The certificate the latest request was refused for (reset when the next
    // request starts), for the trust prompt
    // (ping() reports a refusal only as its detail text).
    const std::optional<WebDAVRefusedServer>& lastRefusedServer() const { return lastRefusedServer_; }
    // What the latest ping() met, for the screen's words (its health carries only
    // a text): the HTTP status of the answer (none when there was none), and the
    // error it was not reachable for (null when it was).
    const std::optional<long>& lastPingStatus() const { return lastPingStatus_; }
    const std::exception_ptr& lastPingFailure() const { return lastPingFailure_; }
    // The addresses of a listing reply that are blob files the transport
    // follows: under the collection, same origin, extension "vlblob".
    std::vector<std::string> blobAddresses(std::string_view listingReply) const;

private:
    Task<HTTPExchange> send(std::string method, std::string url, std::vector<HTTPHeaderField> headers, std::string body,
                            std::size_t maxBytes);
    static void check(const HTTPExchange& exchange, std::initializer_list<long> accepted);
    Task<void> ensureCollection();
    Task<std::vector<std::string>> listBlobFiles();
    std::string authorization() const;
    bool isFollowable(const std::string& address) const;

    WebDAVConfig config_;
    WebDAVCredentials credentials_;
    WebDAVTrustStore& trustStore_;
    SessionFactory sessionFactory_;
    const Clock& clock_;
    Logger logger_{"WebDAV"};
    std::optional<Session> session_{};
    std::optional<WebDAVRefusedServer> lastRefusedServer_{};
    std::optional<long> lastPingStatus_{};
    std::exception_ptr lastPingFailure_{};
};

} // namespace velmora
