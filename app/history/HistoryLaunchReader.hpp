#pragma once

#include "app/history/HistoryLoadResult.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class Executor;

// The launch read of the history: opens every header row of history.sqlite
// (in parallel chunks), merges in what the legacy index still holds, and
// rehydrates the newest clips up to the capture budget; the rest stay header
// rows. It sees the clipboard manager only through the environment it is
// given, and hands back a HistoryLoadResult the manager installs on main.
class HistoryLaunchReader {
public:
    // The legacy index's rows still to drain into the store, with where the
    // index lives and what was recovered from its set-aside copies.
    struct DrainSource {
        std::vector<ClipboardHistoryMetadata> rows;
        std::optional<std::filesystem::path> indexURL;
        QuarantinedIndexRecovery recovery;
    };
    // The store's rows with the drained ones merged in: the ids to write, the
    // ids skipped because the user deleted them, and the ids the drain must
    // leave alone.
    struct DrainMerge {
        std::vector<ClipboardHistoryMetadata> rows;
        std::unordered_set<std::string> writeIDs;
        std::unordered_set<std::string> skippedDeletedIDs;
        std::unordered_set<std::string> blockedIDs;
    };

    static constexpr std::size_t defaultSliceRows = 2048;

    struct Environment {
        Executor& main;
        // Where the read runs between its steps.
        Executor& background;
        // Opens the header rows in parallel chunks; in line when none.
        Executor* concurrent = nullptr;
        // Header rows the store reads per slice.
        std::size_t sliceRows = defaultSliceRows;
        HistoryStoreEnvelope::OpenFunction open;
        // Reads, opens and decodes a row's payload; throws when a step fails.
        std::function<VelmoraItem(const ClipboardHistoryMetadata&)> rehydrate;
        HistoryRowItems::StoredMetadata storedMetadata;
        // The legacy index's rows, given the ids the store holds (worked out
        // only when called: a launch with no legacy index never needs them).
        using StoreIDs = std::function<std::unordered_set<std::string>()>;
        std::function<DrainSource(const StoreIDs& storeIDs, std::optional<Date> lastClearedAt)> readDrainSource;
        // On main, after the store could not be read: whether it was erased meanwhile.
        std::function<bool(const std::shared_ptr<HistoryStore>&)> storeWasErased;
        // Posted to main when some header rows did not open.
        std::function<void()> unreadableRowsFound;
    };

    HistoryLaunchReader() = delete;

    // Reads with `inputs.store` open and the key at hand. A store that cannot
    // be read leaves the history unread (or empty, when it was erased meanwhile).
    static Task<HistoryLoadResult> read(Environment environment, HistoryLaunchReadInputs inputs);
    // Waits for the tally of the read's unloaded rows when the pool still counts it, and
    // puts it in `result.unloadedTally`. Resumes where the pool finished: the caller
    // goes back to its own executor.
    static Task<void> takeTally(HistoryLoadResult& result);

    static DrainMerge mergeDrainedRows(const std::vector<ClipboardHistoryMetadata>& store,
                                       const std::vector<ClipboardHistoryMetadata>& drained,
                                       const std::unordered_set<std::string>& importedFromIndexIDs,
                                       const std::map<std::string, std::int64_t>& deletedVersions,
                                       const std::unordered_set<std::string>& unreadableStoreIDs);
    // `blocked` with every drained row the store lacks: what the drain must not
    // write while it cannot tell which of them the user deleted since an import.
    static std::unordered_set<std::string> withRowsTheStoreLacks(std::unordered_set<std::string> blocked,
                                                                 const std::vector<ClipboardHistoryMetadata>& drained,
                                                                 const std::unordered_set<std::string>& storeIDs);
    // The rows in the header table's order.
    static std::vector<ClipboardHistoryMetadata> sortedLikeHeaderTable(std::vector<ClipboardHistoryMetadata> rows,
                                                                       bool promoteRestoredItems);
};

} // namespace velmora
