#pragma once

#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/ClipboardSyncPayload.hpp"
#include "app/sync/StoredClipboardRef.hpp"
#include "core/sync/SyncItemIssue.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velmora {

class EncryptedClipboardStore;
class SyncItemRetryLedger;

// This computer's clipboard history as the sync blob store sees it: which
// clips may be offered and their content on request, removal of clips
// deleted elsewhere, and the clips it could not read or found too large.
// Each snapshot is a copy taken under the source's own lock.
class SyncItemSource {
public:
    virtual ~SyncItemSource() = default;

    // The stamps of the clips that may be offered now, with a read for the
    // chosen ones. May fail.
    virtual Task<SyncItemListing> syncableItemListing() = 0;
    // Removes clips another computer deleted. May fail.
    virtual Task<void> removeLocally(std::vector<std::string> ids) = 0;
    // Forgets local deletions the remote side now has. May fail.
    virtual Task<void> confirmTombstonesPropagated(std::vector<std::string> ids) = 0;

    // Clips whose stored content could not be read or opened.
    virtual std::vector<std::string> undecryptableIDs() const = 0;
    // Clips the last listing left out as too large.
    virtual std::vector<SyncOversizedRef> oversizedRefs() const = 0;
    // Clips the retry ledger holds back from sending in this pass.
    virtual std::vector<SyncItemIssue> outboundRetryIssues() const = 0;
    // A remote copy of the clip was applied: its unreadable state is forgotten.
    virtual void forgetUndecryptable(const std::string& id) = 0;

    // Seals bytes as a local payload envelope under this computer's key. May fail.
    virtual EncryptedData encrypt(std::span<const std::uint8_t> plaintext) const = 0;
    virtual std::shared_ptr<SyncItemRetryLedger> retryLedger() const = 0;
    // The history-file store it reads through (ingest, finishApplying, pendingTombstones).
    virtual EncryptedClipboardStore& store() = 0;
};

} // namespace velmora
