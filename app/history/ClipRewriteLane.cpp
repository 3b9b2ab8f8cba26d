#include "app/history/ClipRewriteLane.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/ClipboardData.hpp"
#include "platform/foundation/Logger.hpp"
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

Task<std::size_t> ClipRewriteLane::encodedSize(const ClipboardData& data) {
    Executor* background = collaborators_.background;
    if (background == nullptr || background == &collaborators_.main) {
        if (!saidMeasuredOnMain_) {
            saidMeasuredOnMain_ = true;
            Logger("ClipboardManager")
                .error("No background executor for the clip rewrites: their payloads are measured on the main thread");
        }
        co_return data.encodedSize();
    }
    // The lane may be gone when the measure ends: nothing of it is touched after the hop.
    Executor& main = collaborators_.main;
    std::size_t size = 0;
    std::exception_ptr failure;
    co_await resumeOn(*background);
    try {
        size = data.encodedSize();
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(main);
    if (failure) std::rethrow_exception(failure);
    co_return size;
}

Task<std::size_t> ClipRewriteLane::writeSealedPayload(std::string id, const ClipboardData& data) {
    EncryptionManager& encryption = collaborators_.encryption;
    // Measured where it is sealed; read back once the write has landed.
    auto measured = std::make_shared<std::size_t>(0);
    auto seal = [&encryption, &data, measured] {
        const std::size_t size = data.encodedSize();
        *measured = size;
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
    co_return *measured;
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
