#pragma once

#include "app/model/envelope/EncryptedData.hpp"
#include "app/model/ClipboardSyncPayload.hpp"
#include "app/model/SyncArrival.hpp"
#include "app/sync/StoredClipboardRef.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class SyncTombstoneLedger;

// The history as the local item source reaches it: the stored clips' header
// rows, their sealed payloads, the sync ingest and removal, and the ledger of
// local deletions still to deliver.
class EncryptedClipboardStore {
public:
    virtual ~EncryptedClipboardStore() = default;

    // Every stored clip, in the history's order. May fail.
    virtual Task<std::vector<StoredClipboardRef>> storedRefs() = 0;
    // The clips of these ids as they are stored now (ids not stored are left
    // out; the order carries no meaning). May fail. By default taken from storedRefs().
    virtual Task<std::vector<StoredClipboardRef>> storedRefsOf(std::vector<std::string> ids);
    // The ids in the tombstone ledger, sorted ascending.
    virtual Task<std::vector<std::string>> pendingTombstones() = 0;
    // The clip's sealed payload; absent when there is none to read. May fail.
    virtual Task<std::optional<EncryptedData>> retrieveEncrypted(std::string id) = 0;
    // Adds or merges one clip received from another computer. May fail.
    virtual Task<void> ingest(std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                              std::vector<std::string> contentTypes,
                              std::optional<SyncItemMutableState> mutableState) = 0;
    // Adds or merges the clips of a pass in order, and answers each one's
    // failure (none where it was taken in), in the same order. Never fails as
    // a whole. By default one ingest after another.
    virtual Task<std::vector<std::exception_ptr>> ingestBatch(std::vector<SyncArrival> arrivals);
    // Removes clips another computer deleted. May fail.
    virtual Task<void> removeLocally(std::vector<std::string> ids) = 0;
    // Ends one batch of ingests; never fails.
    virtual Task<void> finishApplying() = 0;
    // Whether the clip's payload file exists.
    virtual bool hasStoredContent(const std::string& id) = 0;
    virtual SyncTombstoneLedger& tombstones() = 0;
};

} // namespace velmora
