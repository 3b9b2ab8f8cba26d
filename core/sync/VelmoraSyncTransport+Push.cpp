/*
 * Sends local blobs to the service and keeps track of those too big to send. push sorts blobs by
 * size: small ciphertext travels inside the request, larger ciphertext is first uploaded through a
 * signed URL so that the request carries just its path, and the largest is skipped and reported.
 * uploadToStorage gets the URL from storageSign and hands it to putToStorage. oversizedMutex_
 * guards the oversize records and pendingMutex_ the seen versions; neither lock is held over a
 * co_await.
 */
#include "core/sync/VelmoraSyncTransport.hpp"

#include "core/sync/SyncTransportError.hpp"

#include <exception>

namespace velmora {

// Oversized blobs don't hold back the others: their error is thrown last, after the batches have
// gone out. A failed upload or batch ends the push at once, with the versions of earlier batches
// already recorded.
Task<void> VelmoraSyncTransport::push(std::vector<SyncBlob> blobs) {
    if (blobs.empty()) co_return;

    std::vector<WireBlob> toSend;
    std::vector<std::string> oversizedIDs;
    for (const auto& blob : blobs) {
        bool knownTooLarge = false;
        {
            MutexLock lock(oversizedMutex_);
            const auto found = oversizedByID_.find(blob.id);
            // The version must match too: if version 3 was too large, version 3 is skipped here
            // without another log line, while version 4 is measured anew.
            knownTooLarge = found != oversizedByID_.end() && found->second == blob.version;
        }
        if (knownTooLarge) {
            oversizedIDs.push_back(blob.id);
            continue;
        }

        const auto size = static_cast<std::int64_t>(blob.ciphertext.size());
        WireBlob wire{blob.id, std::nullopt, std::nullopt, std::nullopt, blob.modifiedAt, blob.version, blob.deviceID};
        if (size <= inlineCiphertextLimit) {
            wire.ciphertext = blob.ciphertext;
        } else if (size <= maxStorageObjectBytes) {
            auto upload = uploadToStorage(blob.id, blob.ciphertext);
            wire.storagePath = co_await std::move(upload);
        } else {
            {
                MutexLock lock(oversizedMutex_);
                oversizedByID_[blob.id] = blob.version;
            }
            oversizedIDs.push_back(blob.id);
            logger_.error("skipping blob too large to sync: id={} {} bytes > {}",
                          {pub(blob.id), pub(size), pub(maxStorageObjectBytes)});
            continue;
        }
        toSend.push_back(std::move(wire));
    }

    for (auto& batch : chunk(toSend, pushBatchSize)) {
        std::map<std::string, std::int64_t> sent;
        // Noted before the batch is moved into the request, because the ids and versions are
        // needed after the reply.
        for (const auto& wire : batch) sent[wire.id] = wire.version;
        std::string body = encode(PushRequest{std::move(batch)});
        auto call = send(pushPath, "POST", std::move(body), {200, 201, 204});
        co_await std::move(call);
        // send throws on a status outside its list, so versions count as seen only once the
        // service has accepted their batch.
        MutexLock lock(pendingMutex_);
        for (const auto& [id, version] : sent) seenVersions_[id] = version;
    }

    {
        MutexLock lock(oversizedMutex_);
        lastPushOversizedIDs_ = oversizedIDs;
    }
    if (!oversizedIDs.empty()) {
        throw SyncTransportError::itemsTooLarge(static_cast<std::int64_t>(oversizedIDs.size()), maxStorageObjectBytes);
    }
}

// Tells of the last push that got through its batches; an empty or failed push leaves the list as
// it was.
Task<std::vector<SyncItemIssue>> VelmoraSyncTransport::itemIssues() {
    std::vector<SyncItemIssue> issues;
    {
        MutexLock lock(oversizedMutex_);
        issues.reserve(lastPushOversizedIDs_.size());
        for (const auto& id : lastPushOversizedIDs_) {
            issues.push_back({id, SyncItemIssue::Reason::rejectedByTransport(maxStorageObjectBytes)});
        }
    }
    co_return issues;
}

Task<std::string> VelmoraSyncTransport::uploadToStorage(std::string itemID, const Bytes& ciphertext) {
    const auto size = static_cast<std::int64_t>(ciphertext.size());
    auto sign = storageSign(itemID, "upload", size);
    const StorageSignResponse signature = co_await std::move(sign);
    try {
        auto put = putToStorage(signature.signedUrl, ciphertext);
        co_await std::move(put);
        co_return signature.path;
    } catch (const SyncTransportError& error) {
        // A handler can't co_await, so an authentication refusal falls out of the block and the
        // repeat runs below it. Other errors, and a second refusal, reach the caller.
        if (error.errorCase() != SyncTransportError::Case::authenticationFailed) throw;
    }
    // The storage refused the URL (401 or 403): one fresh signature, one more upload.
    logger_.notice("signed upload refused — signing a fresh URL and retrying once");
    auto signAgain = storageSign(itemID, "upload", size);
    const StorageSignResponse fresh = co_await std::move(signAgain);
    auto putAgain = putToStorage(fresh.signedUrl, ciphertext);
    co_await std::move(putAgain);
    co_return fresh.path;
}

Task<VelmoraSyncTransport::StorageSignResponse> VelmoraSyncTransport::storageSign(std::string itemID, std::string op,
                                                                                  std::optional<std::int64_t> size) {
    std::string body = encode(StorageSignRequest{std::move(itemID), std::move(op), size});
    auto call = send(storageSignPath, "POST", std::move(body), {200});
    const Bytes reply = co_await std::move(call);
    try {
        co_return decodeStorageSignResponse(reply);
    } catch (const std::exception& error) {
        throw SyncTransportError::malformedResponse(std::string("storage-sign decode: ") + error.what());
    }
}

// The ciphertext is borrowed, so the caller must keep it alive until the task ends; push does this
// by holding blobs in its own frame.
Task<void> VelmoraSyncTransport::putToStorage(std::string signedURL, const Bytes& ciphertext) {
    if (!isAllowedStorageURL(signedURL)) {
        logger_.error("signed upload URL refused: not https on an allowed storage origin");
        throw SyncTransportError::malformedResponse("bad signed upload URL");
    }
    HTTPRequest request;
    request.method = "PUT";
    request.url = std::move(signedURL);
    request.body.assign(reinterpret_cast<const char*>(ciphertext.data()), ciphertext.size());
    request.headers.push_back({"Content-Type", "application/octet-stream"});
    // Larger uploads get more time. With a floor of 1,000 bytes per second, 2,500 bytes would add
    // 2 seconds, as the division drops the rest.
    const auto transferSeconds = static_cast<std::int64_t>(ciphertext.size()) / slowestStorageBytesPerSecond;
    request.timeout = resourceTimeout + std::chrono::seconds(transferSeconds);
    request.idleTimeout = requestIdleTimeout;

    const ExecuteFunction execute = execute_;
    auto call = execute(std::move(request));
    const HTTPExchange exchange = co_await std::move(call);
    validate(exchange.response, {200, 201}, &exchange.body, now());
}

} // namespace velmora
