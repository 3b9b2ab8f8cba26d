#pragma once

#include "app/history/HistoryStoreWrites.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/sync/HistoryFileEncryptedStore.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class EncryptionManager;
class Executor;
class SecureStorageManager;
class SyncTombstoneLedger;

// Binds the history-file store of sync to this computer's history: the header
// rows read from history.sqlite and opened from their sealed envelopes, with
// the row changes the clipboard manager has queued but not yet written laid
// over them; each clip's payload file "<id>.enc" in the encrypted-data folder.
//
// Received clips go to the history one at a time on the main executor. A view
// without the receiving parts fails ingest and removeLocally with "sync ingest
// is not available in this build", and finishApplying, which may not fail,
// logs it.
//
// Nothing is read or changed before the history is loaded: until then its list
// holds only part of the clips (none, or the first page), so a deletion would
// find nothing to remove and an arrival would be taken for a new clip. Each
// call waits for the load; once the load has ended without loading the history,
// the changes fail with historyNotLoaded (a deletion thus fails its pass, which
// does not acknowledge it, and it comes again) and the listing reads the store
// as it is. A history loaded with rows of its store left unopened (sealed with a
// key the keyring does not hold, or damaged) is not the whole history: the
// listing and the changes fail alike, with historyNotRead.
class HistorySyncItemStoreBinding {
public:
    static constexpr const char* ingestUnavailable = "sync ingest is not available in this build";
    static constexpr const char* historyNotLoaded = "the history is not loaded";
    static constexpr const char* historyNotRead = "the history could not be read";

    using Ingest = std::function<Task<void>(std::string id, EncryptedData encrypted, std::int64_t version,
                                            Date modifiedAt, std::vector<std::string> contentTypes,
                                            std::optional<SyncItemMutableState> mutableState)>;

    // What the binding reads of the history, each on the main executor.
    struct HistoryView {
        // history.sqlite; none when the history keeps no files.
        std::function<std::optional<std::filesystem::path>()> databaseURL{};
        // The store's state and the row changes queued for it.
        std::function<SyncHistoryStoreSnapshot()> pendingWrites{};
        // The rows while the history has not moved into history.sqlite yet.
        std::function<std::vector<ClipboardHistoryMetadata>()> rowsBeforeCutOver{};
        // Waits for the history's load to settle; true when the history is loaded.
        std::function<Task<bool>()> whenLoaded{};
        // Of the rows history.sqlite held when the history was loaded, how many did not open.
        // Empty: none.
        std::function<std::int64_t()> rowsLeftUnopened{};
        // Applies one received clip; throws the item's failure.
        Ingest ingest{};
        // Applies a pass's clips in order and answers each one's failure (none: applied); never throws.
        // Empty: the clips go through `ingest` one after another.
        std::function<Task<std::vector<std::exception_ptr>>(std::vector<SyncArrival> arrivals)> ingestBatch{};
        // Applies deletions made on another computer and waits for their store writes; never throws.
        std::function<Task<void>(std::vector<std::string> ids)> removeLocally{};
        // Ends a pass's applying and waits for its store writes; never throws.
        std::function<Task<void>()> finishApplying{};
    };

    HistorySyncItemStoreBinding() = delete;

    // The rows are read and opened on `background`; the history is asked on
    // `main`. Every reference must outlive the store the functions go to.
    static HistoryFileEncryptedStore::Dependencies make(HistoryView view, SecureStorageManager& storage,
                                                        const EncryptionManager& encryption, Executor& main,
                                                        Executor& background,
                                                        std::shared_ptr<SyncTombstoneLedger> tombstones);
};

} // namespace velmora
