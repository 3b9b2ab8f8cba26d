#include "app/history/ClipRewriteLane.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/ClipboardData.hpp"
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
    EncryptionManager& encryption = collaborators_.encryption;
    // Handed to the seal, which lets it go once sealed; the task holds no copy of it meanwhile.
    auto plain = std::make_shared<std::string>(std::move(encoded));
    auto seal = [&encryption, plain] {
        std::string text = std::move(*plain);
        return encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    plain.reset();
    {
        auto write = collaborators_.payloadStore.sealWriteAndCache(std::move(seal), id);
        co_await std::move(write);
    }
    co_await resumeOn(collaborators_.main);
}

Task<void> ClipRewriteLane::writeSealedPayload(std::string id, const ClipboardData& data) {
    EncryptionManager& encryption = collaborators_.encryption;
    const std::size_t size = data.encodedSize();
    auto seal = [&encryption, &data, size] {
        return encryption.encryptPieces(size, [&data](const auto& sink) {
            data.encodeInPieces([&sink](std::string_view piece) {
                sink(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
            });
        });
    };
    {
        auto write = collaborators_.payloadStore.sealWriteAndCache(std::move(seal), id);
        co_await std::move(write);
    }
    co_await resumeOn(collaborators_.main);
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
