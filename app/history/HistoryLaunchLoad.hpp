#pragma once

#include "app/history/HistoryLaunchReader.hpp"
#include "app/history/HistoryLoadResult.hpp"
#include "app/history/HistoryOperationSeams.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipHistory;
class ClipboardManager;
class HistoryStore;

// The launch load of the history and its follow-up: reading history.sqlite and
// the legacy index (with its set-aside copies), merging what was read into the
// clip list, draining the legacy index into the store and cutting over to it.
// It owns the load state (a load in flight and who waits for it, a write owed
// once loaded, the index waiting for its key, what the launch read found in the
// store) and is the HistoryLoadState the user operations read. It changes the
// clip list only through ClipHistory; the store, the files and the
// notifications go through the manager that owns it. Lives on the main
// executor with that manager.
class HistoryLaunchLoad final : public HistoryLoadState {
public:
    using LaunchReadInputs = HistoryLaunchReadInputs;
    using HistoryJSONDrainSource = HistoryLaunchReader::DrainSource;
    enum class UnreadableIndexDisposition { quarantined, absent, removedEmpty, failed };
    struct UnreadableIndexOutcome {
        UnreadableIndexDisposition disposition = UnreadableIndexDisposition::absent;
        std::optional<std::filesystem::path> destination;
    };

    HistoryLaunchLoad(ClipboardManager& manager, ClipHistory& history);
    HistoryLaunchLoad(const HistoryLaunchLoad&) = delete;
    HistoryLaunchLoad& operator=(const HistoryLaunchLoad&) = delete;

    Published<bool> isLoadingHistory{false};
    bool historyIndexAwaitsKey() const { return historyIndexAwaitsKey_; }
    std::optional<std::filesystem::path> getHistoryFileURL() const;

    Task<void> loadClipboardHistory();
    LaunchReadInputs launchReadInputs();
    Task<HistoryLoadResult> readLaunchHistory(LaunchReadInputs inputs);
    Task<void> completeLaunchLoad(HistoryLoadResult result, bool wasCutOver);
    // Takes the store table out of the result.
    void installLaunchStoreRead(HistoryLoadResult& result);
    // Takes the unloaded rows (and their tally) out of the result.
    std::vector<VelmoraItem> mergeLaunchLoadResult(HistoryLoadResult& result);
    void markHistoryLeftUnread(bool awaitingKey);
    bool deferHistoryWriteUntilLoaded();

    // Legacy index, its set-aside copies and the drain into history.sqlite.
    HistoryJSONDrainSource readHistoryJSONDrainSource(const std::function<std::unordered_set<std::string>()>& storeIDs,
                                                      std::optional<Date> lastClearedAt);
    HistoryLoadResult handleUnreadableHistoryIndex(std::exception_ptr error);
    static bool indexPayloadIsEmpty(const Bytes& bytes);
    static UnreadableIndexOutcome quarantineUnreadableHistoryIndex(const std::filesystem::path& index, Date now,
                                                                   const HistoryIndexCodec::Opener& open);
    QuarantinedIndexRecovery recoverQuarantinedHistoryRows(const std::vector<std::filesystem::path>& copies,
                                                           const std::unordered_set<std::string>& liveIDs,
                                                           std::optional<Date> lastClearedAt);
    // Removes the set-aside copies of unreadable history indexes; returns how many went.
    std::int64_t removeSetAsideIndexCopies();
    SetAsideHistoryStatus setAsideHistoryStatus() const;
    std::vector<std::string> setAsideCopyNames() const;
    // Forces the file's contents to stable storage; false when it cannot.
    static bool flushToPermanentStorage(const std::filesystem::path& file);
    void writeDrainedRowsAfterReload(const HistoryJSONDrainPlan& plan);
    Task<bool> finishHistoryJSONDrain(HistoryJSONDrainPlan plan, Date now);
    void cutOverToHistoryStore();
    // Replaces the history store: the writes queued on it run, it closes, `disposeOfFiles`
    // deals with its files on the main executor, and the database that remains is opened and
    // given every clip held here.
    void replaceHistoryStore(std::function<Task<void>(ClipboardManager&)> disposeOfFiles);

    // --- HistoryLoadState: what the user operations read of the load -------------------
    bool historyIndexAwaitsKey() override { return historyIndexAwaitsKey_; }
    std::optional<std::set<std::string>> launchHeldStoreIDs() override;
    void noteDeferredHistoryWrite() override { (void)deferHistoryWriteUntilLoaded(); }
    void clearDeferredHistoryWrite() override { hasDeferredHistoryWrite_ = false; }
    void markHistoryLoaded() override;
    std::map<std::string, std::int64_t> storedClipVersions() override;
    void removeQuarantinedHistoryIndexes() override { (void)removeSetAsideIndexCopies(); }
    Task<HistoryErasureOutcome> eraseHistoryIndexBeforeTheMergeRuns() override;

private:
    std::shared_ptr<HistoryStore> openLaunchStore();
    void finishCutOverToHistoryStore();
    void removeDrainedHistoryFiles(const HistoryJSONDrainPlan& plan, std::int64_t restoredCount, Date now);

    ClipboardManager& manager_;
    ClipHistory& history_;
    // The manager's log category: these lines read as the history's own.
    const Logger logger_{"ClipboardManager"};
    bool historyIndexAwaitsKey_ = false;
    bool hasDeferredHistoryWrite_ = false;
    bool historyLoadInFlight_ = false;
    std::vector<std::shared_ptr<HistoryWriteLink>> historyLoadWaiters_;
    bool mergeConsumedTotalErasure_ = false;
    // The entries the launch read found in the store, until the cut-over compares them with the table.
    std::shared_ptr<const ClipHeaderTable::Entries> launchStoreEntries_;
    std::unordered_set<std::string> launchDrainWriteIDs_;
    std::optional<HeldStoreIDs> launchHeldStoreIDs_;
};

} // namespace velmora
