#pragma once

#include "core/account/profile/PendingDeletionObservation.hpp"
#include "core/sync/SyncDeletionWitness.hpp"
#include "core/sync/SyncTransport.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/net/NetworkEgress.hpp"
#include "platform/runtime/Mutex.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class AccountSessionEndGuard;
class Clock;

// The sync transport of the account service: JSON over HTTPS to its sync
// functions, every request with the account's bearer token. It only ever
// carries sealed SyncBlob ciphertexts. Small ciphertexts travel inline in the
// JSON; larger ones are uploaded as raw bytes to a signed storage URL the
// service hands out, and the push then names their storage path.
//
// Signed storage URLs come from the service's replies and are outside input:
// one is used only when it is https on an allowed storage origin (the service's
// own origin or one the configuration names); redirects are never followed,
// downloads are capped at the largest object the transport uploads, and a
// transfer's time limit grows with its size.
//
// One object lives as long as its orchestrator and is shared by every pass it
// runs; its listing cache and pending payloads live in memory only. Its
// members may be called from any thread; the engine calls them one at a time.
class VelmoraSyncTransport final : public SyncTransport {
public:
    // A bearer token; with `forceRefresh` a freshly refreshed one. May fail.
    using TokenProvider = std::function<Task<std::string>(bool forceRefresh)>;
    // The deletion witness of the pass, if it has one.
    using WitnessProvider = std::function<Task<std::optional<SyncDeletionWitness>>()>;
    // What the service said about a scheduled deletion of the account.
    using PendingDeletionHandler = std::function<Task<void>(PendingDeletionObservation)>;
    using ExecuteFunction = NetworkEgress::ExecuteFunction;

    static constexpr std::size_t pushBatchSize = 100;
    static constexpr std::size_t hydrateBatchSize = 200;
    static constexpr std::size_t deleteBatchSize = 1000;
    static constexpr std::int64_t inlineCiphertextLimit = 262'144;
    static constexpr std::int64_t maxStorageObjectBytes = 262'144'000;
    static constexpr std::int64_t wireInflationPercent = 181;
    // The largest local payload worth offering for sync: its sealed form still fits one storage object.
    static constexpr std::int64_t maxSyncablePayloadBytes = maxStorageObjectBytes * 100 / wireInflationPercent;
    // The most bytes read of one JSON reply (a listing, a whole pull, a hydrate batch).
    static constexpr std::size_t maxReplyBytes = 256u * 1024 * 1024;
    // A request ends when no byte moves for this long.
    static constexpr std::chrono::seconds requestIdleTimeout{60};
    // The whole of one JSON exchange.
    static constexpr std::chrono::seconds resourceTimeout{300};
    // A storage transfer may take the resource time-out plus its size at this rate, so a large
    // item on a slow line is not failed for ever by a fixed limit.
    static constexpr std::int64_t slowestStorageBytesPerSecond = 64 * 1024;

    static constexpr const char* pushPath = "functions/v1/sync/push";
    static constexpr const char* storageSignPath = "functions/v1/sync/storage-sign";
    static constexpr const char* pullPath = "functions/v1/sync/pull";
    static constexpr const char* hydratePath = "functions/v1/sync/hydrate";
    static constexpr const char* deletePath = "functions/v1/sync/delete";
    static constexpr const char* healthPath = "functions/v1/health";

    // The JSON records of the sync functions. Keys as the field names (but
    // `item_id`); optional fields are written only when set and read as absent
    // when missing or null; dates are ISO 8601 in UTC with whole seconds.
    struct WireBlob {
        std::string id{};
        std::optional<Bytes> ciphertext{};
        std::optional<std::string> storagePath{};
        std::optional<std::string> downloadUrl{};
        Date modifiedAt{};
        std::int64_t version{};
        std::string deviceID{};
        bool operator==(const WireBlob&) const = default;
    };
    struct PushRequest {
        std::vector<WireBlob> blobs{};
        bool operator==(const PushRequest&) const = default;
    };
    struct MetaItem {
        std::string id{};
        Date modifiedAt{};
        std::int64_t version{};
        std::string deviceID{};
        bool operator==(const MetaItem&) const = default;
    };
    struct PullResponse {
        std::optional<std::vector<WireBlob>> blobs{};
        std::optional<std::vector<std::string>> deletions{};
        std::optional<std::map<std::string, Bytes>> deletionWitnesses{};
        std::optional<std::string> tombstoneHorizon{};
        std::optional<std::vector<MetaItem>> items{};
        bool operator==(const PullResponse&) const = default;
    };
    struct HydrateRequest {
        std::vector<std::string> ids{};
        bool operator==(const HydrateRequest&) const = default;
    };
    struct HydrateResponse {
        std::vector<WireBlob> blobs{};
        bool operator==(const HydrateResponse&) const = default;
    };
    struct DeleteRequest {
        std::vector<std::string> ids{};
        std::optional<std::map<std::string, Bytes>> witnesses{};
        bool operator==(const DeleteRequest&) const = default;
    };
    struct StorageSignRequest {
        std::string itemID{};
        std::string op{};
        std::optional<std::int64_t> size{};
        bool operator==(const StorageSignRequest&) const = default;
    };
    struct StorageSignResponse {
        std::string path{};
        std::string signedUrl{};
        std::optional<std::string> token{};
        bool operator==(const StorageSignResponse&) const = default;
    };

    // Where the payload of a record of the last listing can be had.
    struct PendingInline {
        SyncBlob blob;
        bool operator==(const PendingInline&) const = default;
    };
    struct PendingStored {
        std::string signedURL;
        SyncBlobMetadata row;
        bool operator==(const PendingStored&) const = default;
    };
    struct PendingRemote {
        bool operator==(const PendingRemote&) const = default;
    };
    using PendingPayload = std::variant<PendingInline, PendingStored, PendingRemote>;

    struct Dependencies {
        // The account service's base address ("https://host[:port]", a "/" after it or not).
        std::string baseURL{};
        TokenProvider tokenProvider{};
        WitnessProvider witnessProvider{};
        PendingDeletionHandler onPendingDeletion{};
        // Performs one exchange. Required: the program gives the egress's clipboard-sync surface
        // behind the public-address rule, a test its own function.
        ExecuteFunction execute{};
        // When given, every request of the transport goes through its guard.
        std::shared_ptr<AccountSessionEndGuard> sessionEndGuard{};
        // Further origins ("https://host[:port]") signed storage URLs may point to; the base
        // URL's own origin is always allowed.
        std::vector<std::string> storageOrigins{};
        // Times Retry-After dates and the health check's latency; must outlive the transport.
        // None: the system clock.
        const Clock* clock = nullptr;
    };

    // Throws std::invalid_argument without a base URL, a token provider or an execute function, for a
    // base URL that is not absolute, and for a storage origin that is not an https origin.
    explicit VelmoraSyncTransport(Dependencies dependencies);
    ~VelmoraSyncTransport() override;
    VelmoraSyncTransport(const VelmoraSyncTransport&) = delete;
    VelmoraSyncTransport& operator=(const VelmoraSyncTransport&) = delete;

    SyncTransportKind kind() const override { return SyncTransportKind::velmoraAccount; }
    Task<void> push(std::vector<SyncBlob> blobs) override;
    Task<std::vector<SyncBlob>> pull() override;
    Task<void> deleteIDs(std::vector<std::string> ids) override;
    Task<SyncTransportHealth> ping() override;
    Task<std::vector<SyncItemIssue>> itemIssues() override;
    Task<SyncPullPage> pullPage() override;
    Task<std::vector<SyncBlob>> hydrate(std::vector<std::string> ids) override;
    std::optional<int> maxDeleteBatchSize() const override { return static_cast<int>(deleteBatchSize); }

    // --- The request pipeline's pure parts (public for their tests) -----------------------------
    // Nothing when the status is accepted; otherwise throws the mapped SyncTransportError.
    static void validate(const HTTPResponse& response, std::initializer_list<long> expecting, const Bytes* body,
                         Date now);
    static void validate(const HTTPResponse& response, const std::vector<long>& expecting, const Bytes* body, Date now);
    // Seconds from the "Retry-After" header, clamped to 1 … 86,400; none without a readable one.
    static std::optional<double> retryAfter(const HTTPResponse& response, Date now);
    static std::string serverMessage(const Bytes* body);
    static std::optional<std::int64_t> storageQuotaLimitBytes(const Bytes* body);
    static bool isClientUpgradeRequired(const Bytes* body);
    // The ISO 8601 date of a tombstone horizon, fractional seconds dropped; none otherwise.
    static std::optional<Date> parseTombstoneHorizon(const std::optional<std::string>& text);
    // Whether a signed storage URL may be used: https, on one of the allowed origins.
    bool isAllowedStorageURL(const std::string& url) const;

    // The JSON bodies, exactly as sent and read. Reading throws std::runtime_error naming what failed.
    static std::string encode(const PushRequest& request);
    static std::string encode(const HydrateRequest& request);
    static std::string encode(const DeleteRequest& request);
    static std::string encode(const StorageSignRequest& request);
    static std::string encode(const PullResponse& response);
    static std::string encode(const HydrateResponse& response);
    static std::string encode(const StorageSignResponse& response);
    static PullResponse decodePullResponse(const Bytes& body);
    static HydrateResponse decodeHydrateResponse(const Bytes& body);
    static StorageSignResponse decodeStorageSignResponse(const Bytes& body);
    // The inverse direction, with the same keys and presence rules.
    static PushRequest decodePushRequest(const Bytes& body);
    static HydrateRequest decodeHydrateRequest(const Bytes& body);
    static DeleteRequest decodeDeleteRequest(const Bytes& body);
    static StorageSignRequest decodeStorageSignRequest(const Bytes& body);

    // The modification time of a deletion row: one fixed time earlier than any real one.
    static const Date distantPast;

    // A failure as plain text: a SyncTransportError as its case with its values, such as
    // `unreachable(detail: "HTTP 503", retryAfter: nil)`; any other error its what().
    static std::string plainDescription(const std::exception& error);

private:
    struct CachedListing {
        std::string etag;
        std::vector<SyncBlobMetadata> metadata;
        std::optional<Date> horizon;
    };
    struct Listing {
        std::vector<SyncBlobMetadata> metadata;
        std::map<std::string, PendingPayload> pending;
        std::optional<Date> horizon;
    };

    // The coroutines take their accepted statuses as a vector: an initializer list's array would
    // be gone before their first suspension.
    Task<HTTPExchange> attempt(std::string path, std::string method, std::optional<std::string> body,
                               std::vector<long> expecting, std::vector<std::pair<std::string, std::string>> query,
                               std::vector<HTTPHeaderField> headers, bool forceRefresh);
    Task<Bytes> send(std::string path, std::string method, std::optional<std::string> body,
                     std::vector<long> expecting);
    Task<std::string> uploadToStorage(std::string itemID, const Bytes& ciphertext);
    Task<StorageSignResponse> storageSign(std::string itemID, std::string op, std::optional<std::int64_t> size);
    Task<void> putToStorage(std::string signedURL, const Bytes& ciphertext);
    Task<std::optional<Bytes>> downloadFromStorage(std::string signedURL);
    Task<Listing> fetchListing();
    Task<std::vector<SyncBlob>> fetchPull();
    // `attempt` with one forced refresh after an authentication refusal.
    Task<HTTPExchange> attemptWithRefresh(std::string path, std::string method, std::optional<std::string> body,
                                          std::vector<long> expecting,
                                          std::vector<std::pair<std::string, std::string>> query,
                                          std::vector<HTTPHeaderField> headers);
    Task<void> reportPendingDeletion(HTTPResponse response);
    std::optional<Date> parsedHorizon(const PullResponse& response) const;
    // The service lists a deleted id without its version: a deletion row is
    // given the version this transport last saw listed or pushed for the id
    // (0 when it saw none). Remembers the listing's versions for the next one.
    void nameDeletedVersions(std::vector<SyncBlobMetadata>& metadata);
    std::string requestURL(const std::string& path,
                           const std::vector<std::pair<std::string, std::string>>& query) const;
    Date now() const;
    std::chrono::steady_clock::time_point monotonicNow() const;

    template <typename T>
    static std::vector<std::vector<T>> chunk(const std::vector<T>& items, std::size_t size) {
        std::vector<std::vector<T>> batches;
        if (items.empty()) return batches;
        if (size == 0 || size >= items.size()) {
            batches.push_back(items);
            return batches;
        }
        for (std::size_t start = 0; start < items.size(); start += size) {
            const std::size_t end = std::min(items.size(), start + size);
            batches.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(start),
                                 items.begin() + static_cast<std::ptrdiff_t>(end));
        }
        return batches;
    }

    Dependencies deps_;
    ExecuteFunction execute_;
    std::vector<std::string> allowedStorageOrigins_;
    Logger logger_{"AccountSync"};

    mutable Mutex oversizedMutex_;
    std::map<std::string, std::int64_t> oversizedByID_ GUARDED_BY(oversizedMutex_);
    std::vector<std::string> lastPushOversizedIDs_ GUARDED_BY(oversizedMutex_);

    mutable Mutex pendingMutex_;
    std::map<std::string, PendingPayload> pending_ GUARDED_BY(pendingMutex_);
    std::optional<CachedListing> cachedListing_ GUARDED_BY(pendingMutex_);
    // Id to the version the service last held as far as this transport saw
    // (live in a listing, pushed, or named by a deletion row).
    std::map<std::string, std::int64_t> seenVersions_ GUARDED_BY(pendingMutex_);
};

} // namespace velmora
