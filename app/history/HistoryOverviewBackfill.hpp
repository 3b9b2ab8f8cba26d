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
class HistoryRowStore;
class HistoryStoreWriter;
class StoredClipReads;
class VaultLockCounter;

// Writes the overviews that rows of history.sqlite lack (what the store's
// search and paging read), each only while its row is unchanged since it was
// read: a lock, an erasure, a new store or a changed row stops or skips it.
// Main executor only; the store's writes run where the store runs them.
class HistoryOverviewBackfill {
public:
    struct Collaborators {
        Executor& main;
        EncryptionManager& encryption;
        const ClipHistory& clips;
        // Reads a row's clip when it is not loaded.
        const StoredClipReads& reads;
        // Counts the vault locks: a lock stops the backfill.
        std::shared_ptr<const VaultLockCounter> locks;
        // Told once the backfill is done (the older clips that may be loaded are counted again); may be empty.
        std::function<void()> backfilled;
        // The master key that seals the overviews (none: nothing is backfilled), and whether a clip holds a secret.
        std::function<KeyMaterial()> currentKeyMaterial;
        std::function<bool(const VelmoraItem&)> holdsSecret;
    };

    // `store`: the history's store and its header table, read at the time of each use.
    HistoryOverviewBackfill(HistoryStoreWriter& store, Collaborators collaborators);
    ~HistoryOverviewBackfill();
    HistoryOverviewBackfill(const HistoryOverviewBackfill&) = delete;
    HistoryOverviewBackfill& operator=(const HistoryOverviewBackfill&) = delete;

    // Backfills every row without an overview; `observer` is awaited before each
    // row's write. Answers how many overviews were written.
    Task<std::int64_t> backfillMissingOverviews(std::function<Task<void>(std::string)> observer);

private:
    HistoryStoreWriter& store_;
    const Collaborators collaborators_;
    const Logger logger_{"ClipboardManager"};
    // Lets a backfill that outlives the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
