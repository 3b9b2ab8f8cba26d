#pragma once

#include "app/history/HistoryWriteLink.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora {

class EncryptionManager;
class Executor;
struct ClipboardData;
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
        // Where a payload is measured before it is rewritten; the main executor when none (said once in the log).
        Executor* background = nullptr;
    };

    explicit ClipRewriteLane(Collaborators collaborators);
    ClipRewriteLane(const ClipRewriteLane&) = delete;
    ClipRewriteLane& operator=(const ClipRewriteLane&) = delete;

    // Waits for the clip's earlier payload rewrites; the rewrite lasts as long as the returned lease.
    Task<std::shared_ptr<void>> enter(std::string id);
    // The length of `data`'s encoding (what writeSealedPayload writes), measured on the background
    // executor: a picture's Base64 runs to tens of megabytes. The encoding's failure is thrown as it
    // comes. `data` is read there, so the caller leaves it untouched, and alive, until the task ends.
    Task<std::size_t> encodedSize(const ClipboardData& data);
    // Encodes `data`, seals it and writes it, with the read cache, as the clip's payload; returns the
    // length of the encoding written. The encoding, the seal and the write run on the payload store's
    // write queue when it has one, after the writes asked of it before, the capture's among them; the
    // task ends back on the main executor. `data` is read there, so the caller leaves it untouched,
    // and alive, until the task ends.
    Task<std::size_t> writeSealedPayload(std::string id, const ClipboardData& data);
    // Removes a payload just written for a clip that was deleted meanwhile; the error text when it stays.
    Task<std::optional<std::string>> eraseRewrittenPayload(std::string id);

private:
    const Collaborators collaborators_;
    bool saidMeasuredOnMain_ = false;
    // The last rewrite queued for each clip, while one is under way.
    std::unordered_map<std::string, std::shared_ptr<HistoryWriteLink>> tails_;
    // Lets a lease that outlives the lane see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
