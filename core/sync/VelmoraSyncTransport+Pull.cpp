/*
 * Fetches the account server's records, either as a listing whose bodies follow later or as one
 * whole pull. pullPage stores in pending_ where the body of each live id can be found, and hydrate
 * looks ids up there, so pullPage has to come first. fetchListing also keeps the last listing with
 * its ETag, and nameDeletedVersions remembers versions between listings. This state is used under
 * pendingMutex_, which is released before every co_await; code that needs it across a suspension
 * works on a copy.
 */
#include "core/sync/VelmoraSyncTransport.hpp"

#include "core/sync/SyncTransportError.hpp"

#include <exception>

namespace velmora {

namespace {

using Transport = VelmoraSyncTransport;

SyncBlobMetadata liveRow(const std::string& id, Date modifiedAt, std::int64_t version, const std::string& deviceID) {
    return SyncBlobMetadata{id, modifiedAt, version, deviceID, false, std::nullopt};
}

SyncBlobMetadata rowOf(const Transport::WireBlob& blob) {
    return liveRow(blob.id, blob.modifiedAt, blob.version, blob.deviceID);
}

SyncBlob blobOf(const SyncBlobMetadata& row, Bytes ciphertext) {
    return SyncBlob{row.id, std::move(ciphertext), row.modifiedAt, row.version, row.deviceID,
                    false,  std::nullopt,          std::nullopt};
}

SyncTransportError neitherPayload(const std::string& id) {
    return SyncTransportError::malformedResponse("blob " + id + ": neither ciphertext nor downloadUrl");
}

Transport::PullResponse decodedPull(const Bytes& body) {
    try {
        // Decoding errors are turned into malformedResponse, so that callers see a transport
        // error. The decoder's own text survives in detail().
        return Transport::decodePullResponse(body);
    } catch (const std::exception& error) {
        throw SyncTransportError::malformedResponse(std::string("pull decode: ") + error.what());
    }
}

// The deletion rows of a reply, in the order of its deletions.
std::vector<SyncBlobMetadata> deletionMetadata(const Transport::PullResponse& response) {
    std::vector<SyncBlobMetadata> rows;
    if (!response.deletions) return rows;
    rows.reserve(response.deletions->size());
    for (const auto& id : *response.deletions) {
        // The reply gives deletions as bare ids, so the date, version and device are placeholders.
        // Version 0 means not known, and nameDeletedVersions may replace it.
        SyncBlobMetadata row{id, Transport::distantPast, 0, "", true, std::nullopt};
        if (response.deletionWitnesses) {
            const auto witness = response.deletionWitnesses->find(id);
            if (witness != response.deletionWitnesses->end()) row.deletionWitness = witness->second;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<std::string, Transport::PendingPayload> remotePending(const std::vector<SyncBlobMetadata>& metadata) {
    std::map<std::string, Transport::PendingPayload> pending;
    for (const auto& row : metadata) {
        // Marks the body as one to be requested by id. Deleted rows have no body and get no entry,
        // so hydrate passes over them.
        if (!row.isDeleted) pending[row.id] = Transport::PendingRemote{};
    }
    return pending;
}

} // namespace

// Handles three kinds of reply: a 304 that repeats the cached listing, a listing of headers
// (items), and one that brings bodies or links (blobs). When a reply has both items and blobs,
// items are used.
Task<VelmoraSyncTransport::Listing> VelmoraSyncTransport::fetchListing() {
    std::optional<CachedListing> snapshot;
    {
        MutexLock lock(pendingMutex_);
        // The request and a possible 304 have to refer to the same listing. The copy ensures that
        // even if cachedListing_ is replaced while the request is under way.
        snapshot = cachedListing_;
    }
    std::vector<HTTPHeaderField> headers;
    if (snapshot) headers.push_back({"If-None-Match", snapshot->etag});

    auto call = attemptWithRefresh(pullPath, "GET", std::nullopt, {200, 304}, {{"view", "meta"}}, std::move(headers));
    const HTTPExchange exchange = co_await std::move(call);
    auto report = reportPendingDeletion(exchange.response);
    co_await std::move(report);

    if (exchange.response.statusCode == 304) {
        if (!snapshot) throw SyncTransportError::malformedResponse("pull: 304 to a request that named no ETag");
        // The cached rows already went through nameDeletedVersions, so the deletions keep the
        // versions they were given then.
        co_return Listing{snapshot->metadata, remotePending(snapshot->metadata), snapshot->horizon};
    }

    const PullResponse response = decodedPull(exchange.body);
    Listing listing;
    if (response.items) {
        for (const auto& item : *response.items) {
            listing.metadata.push_back(liveRow(item.id, item.modifiedAt, item.version, item.deviceID));
        }
        for (auto& row : deletionMetadata(response)) listing.metadata.push_back(std::move(row));
        // Needs the live and the deleted rows together, and has to run before the listing is
        // cached, or a later 304 would bring back deletions without versions.
        nameDeletedVersions(listing.metadata);
        listing.horizon = parsedHorizon(response);
        const auto etag = exchange.response.header("ETag");
        {
            MutexLock lock(pendingMutex_);
            if (etag) {
                cachedListing_ = CachedListing{*etag, listing.metadata, listing.horizon};
            } else {
                // Without an ETag the old entry has to go too; otherwise the next request would
                // name a listing older than this one.
                cachedListing_.reset();
            }
        }
        listing.pending = remotePending(listing.metadata);
        co_return listing;
    }

    {
        MutexLock lock(pendingMutex_);
        // This form of reply is not cached, so the next listing request is sent without
        // If-None-Match.
        cachedListing_.reset();
    }
    if (!response.blobs) throw SyncTransportError::malformedResponse("pull: neither items nor blobs");
    for (const auto& blob : *response.blobs) {
        SyncBlobMetadata row = rowOf(blob);
        if (blob.ciphertext) {
            // For a repeated id the last entry wins here, while the metadata keeps a row for each.
            listing.pending[blob.id] = PendingInline{blobOf(row, *blob.ciphertext)};
        } else if (blob.downloadUrl) {
            listing.pending[blob.id] = PendingStored{*blob.downloadUrl, row};
        } else {
            throw neitherPayload(blob.id);
        }
        listing.metadata.push_back(std::move(row));
    }
    for (auto& row : deletionMetadata(response)) listing.metadata.push_back(std::move(row));
    nameDeletedVersions(listing.metadata);
    listing.horizon = parsedHorizon(response);
    co_return listing;
}

// Gives deletion rows the version their id had in the previous listing. If "a" was live at version
// 7 and is now deleted, its row changes from 0 to 7. The 7 is remembered again, so the next
// listing can still name it. An id not seen before stays at 0.
void VelmoraSyncTransport::nameDeletedVersions(std::vector<SyncBlobMetadata>& metadata) {
    MutexLock lock(pendingMutex_);
    std::map<std::string, std::int64_t> seen;
    for (const auto& row : metadata) {
        if (!row.isDeleted) seen[row.id] = row.version;
    }
    for (auto& row : metadata) {
        // Rows that are live or already have a version are left alone. So is the deletion of an id
        // that this listing also shows as live: the remembered version may not be the one deleted.
        if (!row.isDeleted || row.version > 0 || seen.contains(row.id)) continue;
        if (auto before = seenVersions_.find(row.id); before != seenVersions_.end()) row.version = before->second;
        if (row.version > 0) seen[row.id] = row.version;
    }
    // Ids the listing no longer names are forgotten.
    seenVersions_ = std::move(seen);
}

Task<SyncPullPage> VelmoraSyncTransport::pullPage() {
    auto fetch = fetchListing();
    Listing listing = co_await std::move(fetch);
    {
        MutexLock lock(pendingMutex_);
        // Replaces the entries of the previous page as a whole, so hydrate knows just the ids of
        // the latest one. If fetchListing throws, the previous entries stay.
        pending_ = std::move(listing.pending);
    }
    // The payloads are left empty, as the bodies are to be fetched with hydrate.
    co_return SyncPullPage{std::move(listing.metadata), std::nullopt, listing.horizon};
}

// Collects bodies from three sources into one map, then returns them in the order of the ids asked
// for. Ids without a pending entry or without a body are left out.
Task<std::vector<SyncBlob>> VelmoraSyncTransport::hydrate(std::vector<std::string> ids) {
    std::map<std::string, PendingPayload> snapshot;
    {
        MutexLock lock(pendingMutex_);
        // Copied because the downloads below suspend, when the lock can't be held. The pointers
        // into the entries stay valid, as nothing changes the copy.
        snapshot = pending_;
    }

    std::map<std::string, SyncBlob> found;
    std::vector<std::string> remoteIDs;
    for (const auto& id : ids) {
        const auto entry = snapshot.find(id);
        if (entry == snapshot.end()) continue;
        if (const auto* inlined = std::get_if<PendingInline>(&entry->second)) {
            found.insert_or_assign(id, inlined->blob);
        } else if (const auto* stored = std::get_if<PendingStored>(&entry->second)) {
            auto download = downloadFromStorage(stored->signedURL);
            auto bytes = co_await std::move(download);
            // An empty result means that storage answered with a 4xx; that id is skipped and the
            // others go on.
            if (bytes) found.insert_or_assign(id, blobOf(stored->row, std::move(*bytes)));
        } else {
            remoteIDs.push_back(id);
        }
    }

    for (auto& batch : chunk(remoteIDs, hydrateBatchSize)) {
        std::string body = encode(HydrateRequest{std::move(batch)});
        auto call = send(hydratePath, "POST", std::move(body), {200});
        const Bytes reply = co_await std::move(call);
        HydrateResponse response;
        try {
            response = decodeHydrateResponse(reply);
        } catch (const std::exception& error) {
            throw SyncTransportError::malformedResponse(std::string("hydrate decode: ") + error.what());
        }
        for (auto& blob : response.blobs) {
            // The header is built from this reply and not from the listing, so version and body
            // belong together even if the record has changed since.
            const SyncBlobMetadata row = rowOf(blob);
            if (blob.ciphertext) {
                found.insert_or_assign(blob.id, blobOf(row, std::move(*blob.ciphertext)));
            } else if (blob.downloadUrl) {
                auto download = downloadFromStorage(*blob.downloadUrl);
                auto bytes = co_await std::move(download);
                if (bytes) found.insert_or_assign(blob.id, blobOf(row, std::move(*bytes)));
            } else {
                throw neitherPayload(blob.id);
            }
        }
    }

    std::vector<SyncBlob> result;
    // Going through the requested ids also drops blobs the server sent without being asked.
    for (const auto& id : ids) {
        const auto blob = found.find(id);
        if (blob != found.end()) result.push_back(blob->second);
    }
    co_return result;
}

Task<std::optional<Bytes>> VelmoraSyncTransport::downloadFromStorage(std::string signedURL) {
    // Checked before the request is made. The log line and the error both leave out the URL, since
    // a signed link grants access to whoever holds it.
    if (!isAllowedStorageURL(signedURL)) {
        logger_.error("signed download URL refused: not https on an allowed storage origin");
        throw SyncTransportError::malformedResponse("bad signed download URL");
    }
    HTTPRequest request;
    request.method = "GET";
    request.url = std::move(signedURL);
    // Adds the time that the largest allowed object needs at the slowest accepted rate: a limit of
    // 1,000 bytes at 10 bytes per second would add 100 seconds.
    request.timeout = resourceTimeout + std::chrono::seconds(maxStorageObjectBytes / slowestStorageBytesPerSecond);
    request.idleTimeout = requestIdleTimeout;
    request.maxResponseBytes = static_cast<std::size_t>(maxStorageObjectBytes);

    const ExecuteFunction execute = execute_;
    auto call = execute(std::move(request));
    HTTPExchange exchange = co_await std::move(call);
    const long status = exchange.response.statusCode;
    // A 403 or 404 costs just this one object. Other statuses go on to validate, which is given
    // 200 as the sole accepted status.
    if (status >= 400 && status <= 499) {
        logger_.notice("signed download answered HTTP {} — skipped for this pass", {pub(status)});
        co_return std::nullopt;
    }
    validate(exchange.response, {200}, nullptr, now());
    co_return std::move(exchange.body);
}

// Fetches everything in one request, without the "meta" view and without an ETag, so 304 is not
// among the accepted statuses. It leaves the cached listing, pending_ and seenVersions_ alone, so
// it can run without disturbing a later hydrate.
Task<std::vector<SyncBlob>> VelmoraSyncTransport::fetchPull() {
    auto call = attemptWithRefresh(pullPath, "GET", std::nullopt, {200}, {}, {});
    const HTTPExchange exchange = co_await std::move(call);
    auto report = reportPendingDeletion(exchange.response);
    co_await std::move(report);

    const PullResponse response = decodedPull(exchange.body);
    if (!response.blobs) throw SyncTransportError::malformedResponse("pull: no blobs");
    std::vector<SyncBlob> blobs;
    for (const auto& blob : *response.blobs) {
        const SyncBlobMetadata row = rowOf(blob);
        if (blob.ciphertext) {
            blobs.push_back(blobOf(row, *blob.ciphertext));
        } else if (blob.downloadUrl) {
            auto download = downloadFromStorage(*blob.downloadUrl);
            auto bytes = co_await std::move(download);
            if (bytes) blobs.push_back(blobOf(row, std::move(*bytes)));
        } else {
            throw neitherPayload(blob.id);
        }
    }
    for (const auto& row : deletionMetadata(response)) {
        // Deletions follow the live records, with an empty body. nameDeletedVersions is not run
        // here, so their version stays 0.
        blobs.push_back(
            SyncBlob{row.id, {}, row.modifiedAt, row.version, row.deviceID, true, row.deletionWitness, std::nullopt});
    }
    // The whole pull has no use for the horizon; reading it still reports one that does not parse.
    (void)parsedHorizon(response);
    co_return blobs;
}

Task<std::vector<SyncBlob>> VelmoraSyncTransport::pull() {
    auto fetch = fetchPull();
    co_return co_await std::move(fetch);
}

} // namespace velmora
