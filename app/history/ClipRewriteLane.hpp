#pragma once

#include "app/history/HistoryWriteLink.hpp"
#include "platform/runtime/Task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora {

class EncryptionManager;
class Executor;
class SecureStorageManager;

// The payload rewrites of one clip (edits, titles, notes, categories, the
// recognised text, a merge from sync) run one after another, so none of them
// writes back a payload another has changed. The lane owns the queue of each
// clip's rewrites and writes and removes the rewritten payloads. Main executor only.
class ClipRewriteLane {
public:
    struct Collaborators {
        Executor& main;
        // The history's file queue, where a removal kept in Recently Deleted moves its payload.
        Executor& historyWriteQueue;
        EncryptionManager& encryption;
        SecureStorageManager& payloadStore;
    };

    explicit ClipRewriteLane(Collaborators collaborators);
    ClipRewriteLane(const ClipRewriteLane&) = delete;
    ClipRewriteLane& operator=(const ClipRewriteLane&) = delete;

    // Waits for the clip's earlier payload rewrites; the rewrite lasts as long as the returned lease.
    Task<std::shared_ptr<void>> enter(std::string id);
    // Seals the encoded payload and writes it, with the read cache, as the clip's payload.
    Task<void> writeSealedPayload(std::string id, std::string encoded);
    // Removes a payload just written for a clip that was deleted meanwhile; the error text when it stays.
    Task<std::optional<std::string>> eraseRewrittenPayload(std::string id);

private:
    const Collaborators collaborators_;
    // The last rewrite queued for each clip, while one is under way.
    std::unordered_map<std::string, std::shared_ptr<HistoryWriteLink>> tails_;
    // Lets a lease that outlives the lane see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
