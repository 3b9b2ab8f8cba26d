#include "app/history/ClipRewriteLane.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <exception>
#include <span>

namespace velmora {

ClipRewriteLane::ClipRewriteLane(Collaborators collaborators) : collaborators_(collaborators) {}

Task<std::shared_ptr<void>> ClipRewriteLane::enter(std::string id) {
    std::shared_ptr<HistoryWriteLink> previous = tails_[id];
    auto link = std::make_shared<HistoryWriteLink>();
    tails_[id] = link;
    std::weak_ptr<bool> alive = alive_;
    std::shared_ptr<void> lease(nullptr, [this, alive, id, link](void*) {
        link->finish();
        if (!alive.lock()) return;
        auto found = tails_.find(id);
        if (found != tails_.end() && found->second == link) tails_.erase(found);
    });
    if (previous) {
        auto waiting = HistoryWriteLink::after(std::move(previous));
        co_await waiting;
    }
    co_return lease;
}

Task<void> ClipRewriteLane::writeSealedPayload(std::string id, std::string encoded) {
    EncryptedData sealed = collaborators_.encryption.encrypt(
        std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    std::string().swap(encoded);
    // A record the read cache does not keep (a large picture's) is handed to the write, not copied.
    if (!SecureStorageManager::keepsInCache(SecureStorageManager::cacheCost(sealed))) {
        {
            auto write = collaborators_.payloadStore.performDirectWrite(std::move(sealed), id);
            co_await std::move(write);
        }
        // What the cache held for the clip is its payload of before.
        collaborators_.payloadStore.evictFromCaches(id);
        co_return;
    }
    {
        auto write = collaborators_.payloadStore.performDirectWrite(sealed, id);
        co_await std::move(write);
    }
    auto cache = collaborators_.payloadStore.updateCache(std::move(sealed), id);
    co_await std::move(cache);
}

Task<std::optional<std::string>> ClipRewriteLane::eraseRewrittenPayload(std::string id) {
    // A removal kept in Recently Deleted moves this id's file on the history write
    // queue. Let the moves already queued run first: the erase then removes only a
    // file written after them, never the one a kept copy is about to take.
    co_await resumeOn(collaborators_.historyWriteQueue);
    co_await resumeOn(collaborators_.main);
    collaborators_.payloadStore.evictFromCaches(id);
    try {
        auto erase = collaborators_.payloadStore.eraseStoredFile(id);
        co_await std::move(erase);
    } catch (const std::exception& error) {
        co_return std::string(error.what());
    }
    co_return std::nullopt;
}

} // namespace velmora
