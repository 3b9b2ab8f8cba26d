#pragma once

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/sync/EncryptedClipboardStore.hpp"
#include "platform/foundation/Logger.hpp"

#include <functional>
#include <memory>

namespace velmora {

// Reaches the history owned by the clipboard manager through a record of
// functions. It keeps nothing of its own. A function left empty fails its
// calls with an error that names it (logged once at construction); without
// `historyMetadataFor` a re-check of some clips lists every row instead.
class HistoryFileEncryptedStore final : public EncryptedClipboardStore {
public:
    struct Dependencies {
        // The header rows of every clip the history holds. May fail.
        std::function<Task<std::vector<ClipboardHistoryMetadata>>()> historyMetadata{};
        // The clip's sealed payload file; absent when it cannot be read.
        std::function<Task<std::optional<EncryptedData>>(std::string id)> retrieveEncrypted{};
        std::function<Task<void>(std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                                 std::vector<std::string> contentTypes,
                                 std::optional<SyncItemMutableState> mutableState)>
            ingest{};
        // The clips of a pass together, each one's failure answered (none: taken in).
        // Empty: the pass's clips go through `ingest` one after another.
        std::function<Task<std::vector<std::exception_ptr>>(std::vector<SyncArrival> arrivals)> ingestBatch{};
        std::function<Task<void>(std::vector<std::string> ids)> removeLocally{};
        std::function<Task<void>()> finishApplying{};
        // Whether "<id>.enc" exists in the encrypted-data folder.
        std::function<bool(const std::string& id)> hasStoredContent{};
        std::shared_ptr<SyncTombstoneLedger> tombstones{};
        // The header rows of just these clips, read afresh. May fail.
        std::function<Task<std::vector<ClipboardHistoryMetadata>>(std::vector<std::string> ids)> historyMetadataFor{};
    };

    // Throws std::invalid_argument without a tombstone ledger.
    explicit HistoryFileEncryptedStore(Dependencies dependencies);

    Task<std::vector<StoredClipboardRef>> storedRefs() override;
    Task<std::vector<StoredClipboardRef>> storedRefsOf(std::vector<std::string> ids) override;
    Task<std::vector<std::string>> pendingTombstones() override;
    Task<std::optional<EncryptedData>> retrieveEncrypted(std::string id) override;
    Task<void> ingest(std::string id, EncryptedData encrypted, std::int64_t version, Date modifiedAt,
                      std::vector<std::string> contentTypes, std::optional<SyncItemMutableState> mutableState) override;
    Task<std::vector<std::exception_ptr>> ingestBatch(std::vector<SyncArrival> arrivals) override;
    Task<void> removeLocally(std::vector<std::string> ids) override;
    Task<void> finishApplying() override;
    bool hasStoredContent(const std::string& id) override;
    SyncTombstoneLedger& tombstones() override;

private:
    Dependencies deps_;
    const Logger logger_{"Sync"};
};

} // namespace velmora
