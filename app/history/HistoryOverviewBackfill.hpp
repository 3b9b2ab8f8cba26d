#pragma once

#include "app/crypto/EncryptionKeyProvider.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

class ClipHistory;
class EncryptionManager;
class Executor;
class HistoryHeaderIndex;
class HistoryOlderClips;
class HistoryRowStore;
class StoredClipReads;
class VaultLockCounter;

// Writes the overviews that rows of history.sqlite lack (what the store's
// search and paging read), each only while its row is unchanged since it was
// read: a lock, an erasure, a new store or a changed row stops or skips it.
// Main executor only; the store's writes run where the store runs them.
class HistoryOverviewBackfill {
public:
    // What the backfill reads and asks of the history's store.
    class Store {
    public:
        virtual ~Store() = default;
        // Lets every queued write land first.
        virtual Task<void> flushPendingHistoryStoreWrites() = 0;
        // Whether writes go to the store now (it is active, the history loaded, no erasure and no cut-over under way).
        virtual bool takesWrites() const = 0;
        virtual bool isHistoryLoaded() const = 0;
        virtual int erasuresInFlight() const = 0;
        // The store, opened and activated for writes when it is not yet; none when it does not open.
        virtual std::shared_ptr<HistoryRowStore> openHistoryStoreIfNeeded() = 0;
        // The store as it is now (another may have taken its place).
        virtual std::shared_ptr<HistoryRowStore> currentHistoryStore() const = 0;
        virtual bool isHeaderTableLocked() const = 0;
        virtual HistoryHeaderIndex& headerTable() = 0;
        virtual bool holdsHistoryRowInMemory(const std::string& id) const = 0;
        virtual void refreshSnippetCount() = 0;
    };

    struct Collaborators {
        Executor& main;
        EncryptionManager& encryption;
        const ClipHistory& clips;
        // Reads a row's clip when it is not loaded.
        const StoredClipReads& reads;
        // Counts the vault locks: a lock stops the backfill.
        std::shared_ptr<const VaultLockCounter> locks;
        // Brought up to date once the backfill is done.
        HistoryOlderClips& olderClips;
        // The master key that seals the overviews (none: nothing is backfilled), and whether a clip holds a secret.
        std::function<KeyMaterial()> currentKeyMaterial;
        std::function<bool(const VelmoraItem&)> holdsSecret;
    };

    HistoryOverviewBackfill(Store& store, Collaborators collaborators);
    ~HistoryOverviewBackfill();
    HistoryOverviewBackfill(const HistoryOverviewBackfill&) = delete;
    HistoryOverviewBackfill& operator=(const HistoryOverviewBackfill&) = delete;

    // Backfills every row without an overview; `observer` is awaited before each
    // row's write. Answers how many overviews were written.
    Task<std::int64_t> backfillMissingOverviews(std::function<Task<void>(std::string)> observer);

private:
    Store& store_;
    const Collaborators collaborators_;
    const Logger logger_{"ClipboardManager"};
    // Lets a backfill that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
