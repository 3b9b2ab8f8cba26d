/*
 * Pairs item headers with a function that seals chosen items later, and filters what that function
 * returns. A listing made from finished blobs uses the same path, with a lookup in a shared map in
 * place of sealing.
 */
#include "core/sync/SyncLocalListing.hpp"

#include <memory>
#include <unordered_map>

namespace velmora {

namespace {

// A free coroutine with parameters by value, so its frame owns the map and the request even if the
// listing that started it is gone.
Task<std::vector<SyncBlob>> lookUpPresealed(std::shared_ptr<const std::unordered_map<std::string, SyncBlob>> byID,
                                            std::vector<SyncBlobMetadata> requested) {
    std::vector<SyncBlob> found;
    found.reserve(requested.size());
    for (const auto& row : requested) {
        auto blob = byID->find(row.id);
        if (blob != byID->end()) found.push_back(blob->second);
    }
    co_return found;
}

} // namespace

SyncLocalListing::SyncLocalListing(std::vector<SyncBlobMetadata> metadata, Seal seal)
    : metadata(std::move(metadata)), seal(std::move(seal)) {}

SyncLocalListing SyncLocalListing::presealed(std::vector<SyncBlob> blobs) {
    std::vector<SyncBlobMetadata> headers;
    headers.reserve(blobs.size());
    auto byID = std::make_shared<std::unordered_map<std::string, SyncBlob>>();
    byID->reserve(blobs.size());
    for (auto& blob : blobs) {
        // The header is taken first, since the next line moves the blob away.
        headers.push_back(blob.metadata());
        byID->try_emplace(blob.id, std::move(blob));
    }
    std::shared_ptr<const std::unordered_map<std::string, SyncBlob>> shared = std::move(byID);
    return SyncLocalListing(std::move(headers), [shared](std::vector<SyncBlobMetadata> requested) {
        return lookUpPresealed(shared, std::move(requested));
    });
}

Task<std::vector<SyncBlob>> SyncLocalListing::blobs(std::vector<SyncBlobMetadata> requested) const {
    if (requested.empty()) co_return std::vector<SyncBlob>{};
    std::unordered_map<std::string, SyncBlobMetadata> requestedByID;
    requestedByID.reserve(requested.size());
    // Recorded before requested is moved into seal; the filter below needs the states that were
    // asked for.
    for (const auto& row : requested) requestedByID.try_emplace(row.id, row);
    auto sealing = seal(std::move(requested));
    std::vector<SyncBlob> sealed = co_await std::move(sealing);
    std::vector<SyncBlob> kept;
    kept.reserve(sealed.size());
    for (auto& blob : sealed) {
        auto asked = requestedByID.find(blob.id);
        // Asked for version 3 and given version 4, the match is expected to fail and the blob is
        // left out.
        if (asked != requestedByID.end() && logicallyMatches(blob, asked->second)) kept.push_back(std::move(blob));
    }
    co_return kept;
}

} // namespace velmora
