#pragma once

#include "app/history/HistoryLoadProgress.hpp"
#include "app/history/HistoryLoadResult.hpp"
#include "app/history/HistoryStoreAttention.hpp"
#include "app/history/HistoryStoreReports.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class ClipHistory;
class CopyPayloadJournal;
class Clock;
class EncryptionManager;
class ErasedClipRecord;
struct ErasureCounts;
class Executor;
class HistoryRowStore;
class HistoryStoreWrites;
class HistoryStoreWriter;
class NotificationCenter;
class RecentlyDeletedBin;
class SecureStorageManager;
class SecurityAuditLogger;
class UserDefaults;

// A damaged or refused history.sqlite, and what the user is told of it. A
// file the disk refuses (full, I/O) is opened again every
// historyStoreReopenInterval and at the next copy; a damaged one is set aside
// (HistoryStoreRepair) and the history read again, or, once it is loaded,
// every clip held is written into a new one, when a write finds it damaged or
// the idle integrity check does. It owns the published notice, the last
// failure to open the file, the retry and the check, and what a set-aside
// copy carries until the launch has restored it. It is handed where the
// load stands, the clip list, the count of erasures under way, the bin and the store's writes,
// and answers what the store's writer tells of the store (HistoryStoreReports); the load
// above it is asked through its own small port, Load, which the launch load answers. Main
// executor only; the reads of the damaged file and the check run off it.
class HistoryStoreRecovery final : public HistoryStoreReports {
public:
    // Posts HistoryNotices::historyStoreAttentionRaised when historyStoreAttention changes to a value.
    // How often a history.sqlite that the disk refused at launch is tried again.
    static constexpr std::chrono::seconds historyStoreReopenInterval{30};
    // How long after the launch load has settled the history database's
    // integrity is checked (once a launch, off the main thread).
    static constexpr std::chrono::seconds historyStoreIntegrityCheckDelay{60};

    // What the recovery asks of the history's load, which attaches itself (loadThrough):
    // loading the history once history.sqlite opens again, and replacing a damaged store.
    class Load {
    public:
        virtual ~Load() = default;
        virtual Task<void> loadClipboardHistory() = 0;
        // Replaces the history store: the writes queued on it run, it closes, `disposeOfFiles`
        // deals with its files, and the database that remains is given every clip held.
        virtual void replaceHistoryStore(std::function<Task<void>()> disposeOfFiles) = 0;
    };

    struct Collaborators {
        Executor& main;
        // The history's own files: the set-aside copy is written there.
        Executor& historyWriteQueue;
        Clock& clock;
        // Where the last clear of the history is recorded.
        UserDefaults& settings;
        NotificationCenter& notifications;
        EncryptionManager& encryption;
        SecureStorageManager& payloadStore;
        const ClipHistory& clips;
        HistoryStoreWrites& storeWrites;
        // Whether the history is loaded and cut over, and whether its index awaits its key.
        const HistoryLoadProgress& load;
        // Clears and erasures under way replace the file: the check waits for them.
        const ErasureCounts& erasures;
        const RecentlyDeletedBin& recentlyDeleted;
        // history.sqlite; none when the history has no files.
        std::optional<std::filesystem::path> storeURL;
        // Whether the master key can be had now; always when absent.
        std::function<bool()> activeKeyAvailable;
        // The sync layer's record of clips the user deleted, with their versions; none when absent.
        std::function<std::map<std::string, std::int64_t>()> deletedVersions;
        SecurityAuditLogger* auditLogger = nullptr;
        // Where the integrity check runs; the history write queue when none.
        Executor* background = nullptr;
        // The copies an earlier run left in flight: their payload files never come back as clips;
        // nor do those of this run's copies, which have rows of their own to come.
        std::shared_ptr<CopyPayloadJournal> copyJournal = nullptr;
        // The clips taken out of the history on purpose: their payload files never come back as
        // clips. None (or one not complete yet): the payload files are judged by dates, as a
        // history kept without the record was.
        std::shared_ptr<ErasedClipRecord> erasedClips = nullptr;
    };

    // `store`: the store the history holds and writes, read at the time of each call; the
    // recovery answers what its writer tells of the store (HistoryStoreReports) from now on.
    HistoryStoreRecovery(HistoryStoreWriter& store, Collaborators collaborators);
    ~HistoryStoreRecovery() override;
    HistoryStoreRecovery(const HistoryStoreRecovery&) = delete;
    HistoryStoreRecovery& operator=(const HistoryStoreRecovery&) = delete;

    // Where the history is loaded again and a damaged store replaced; until attached, neither happens.
    void loadThrough(Load& load) { load_ = &load; }

    Published<std::optional<HistoryStoreAttention>> historyStoreAttention{std::nullopt};
    // The user has seen the notice: a set-aside damaged file, or clips that do not open,
    // stop being shown.
    void acknowledgeHistoryStoreAttention();
    // Whether the user is told that history.sqlite is unavailable.
    bool showsHistoryStoreUnavailable() const;
    void clearHistoryStoreAttention() { historyStoreAttention.set(std::nullopt); }

    // An open of history.sqlite failed (logged, quietly while retrying), or succeeded.
    void historyStoreOpenFailed(std::exception_ptr failure) override;
    void historyStoreOpened() override { lastHistoryStoreOpenFailure_ = nullptr; }
    // Why the last open of history.sqlite failed; none once one succeeds.
    const std::exception_ptr& lastHistoryStoreOpenFailure() const { return lastHistoryStoreOpenFailure_; }

    // history.sqlite could not be opened or read at launch: a damaged file is
    // set aside (true: read again), one the disk refuses is opened again later.
    Task<bool> handleUnreadableHistoryStore(const std::exception_ptr& failure);
    // Tells of a damaged store set aside earlier, with the rows the launch restored
    // from set-aside copies (each counted by where its row came from) and the clips
    // whose rows it read but whose payload files are gone; false when none was.
    bool raiseDamagedStoreSetAside(const std::vector<ClipboardHistoryMetadata>& restored);
    // Tells of the rows the launch read left unopened, unless a notice of the store is
    // shown already.
    void raiseClipsThatDoNotOpen(std::int64_t count);
    // Tells of the rows the launch read whose payload files are gone, unless a notice of
    // the store is shown already.
    void raiseClipsWithoutContent(std::int64_t count);
    // The rows held without their content are `left` now (some have it again or have gone, or a
    // paste found another one without its file): the notice of them counts them, and goes once
    // none is. A notice of anything else stays as it is, and none is raised anew.
    void noteClipsWithoutContentLeft(std::int64_t left);
    // The rows that did not open were erased (a total clear, the erasure of all data): the
    // notice of them goes, since there is nothing left to tell of. Any other notice stays.
    void noteClipsThatDoNotOpenErased();
    // Before the launch first opens history.sqlite: notes whether the file is
    // missing or of zero bytes, which is what a crash in the middle of its
    // replacement, or a cleaning tool, leaves. Only the first call looks.
    void noteHistoryStoreFileBeforeLaunch();
    // After the launch read: payload files that no row names are what rows lost leave,
    // whatever history.sqlite holds (missing, empty, a valid file without rows or
    // without its table, an older copy put back). The row of each payload file the
    // key opens that nothing in `heldIDs` or `storeIDs` names (what the read restored,
    // drained or found in the store) is made again, whatever its date, as the repair of a
    // damaged file makes them, and carried by a set-aside copy the launch reads (true: read
    // again; the user is told how many came back once they landed, and of the payload files
    // that did not open). Payloads of clips named in the record of erased clips, removed,
    // kept in Recently Deleted, of copies cut short and of import batches that never settled
    // stay out. Until the record is complete the dates an earlier version judged by still
    // leave payloads out, and what they leave out is named in it, which completes it. Never
    // while history.json is still to be drained into a new store.
    Task<bool> rebuildEmptiedHistoryStore(std::unordered_set<std::string> heldIDs, std::optional<HeldStoreIDs> storeIDs,
                                          bool legacyIndexPresent);
    // The rows of the store that opened and whose payload files the folder did not hold, as
    // the last of those checks read it (none when it read nothing: a record or a listing that
    // agreed with the store), taken once.
    std::vector<std::string> takeRowsFoundWithoutTheirFiles() { return std::exchange(rowsFoundWithoutTheirFiles_, {}); }
    // The launch's load has ended: the payload folder as its sweep read it goes (the check has
    // used it or will not), and once the history is loaded the copies made before are no longer
    // told from lost rows by the copy journal (the history holds them).
    void launchLoadEnded();
    // A write found history.sqlite damaged: it is set aside (once a session)
    // and every clip held is written into a new one.
    void noteHistoryStoreWriteFailure(const std::exception_ptr& failure) override;
    // Once a launch, historyStoreIntegrityCheckDelay after the launch load has
    // settled: SQLite's integrity check of history.sqlite off the main thread.
    // A file that fails it is set aside and replaced, as one a write found damaged.
    void scheduleHistoryStoreIntegrityCheck();

    // A retry of a history.sqlite the disk refused is due.
    bool reopenIsDue() const override { return historyStoreReopenTimer_.has_value(); }
    // Opens history.sqlite again and, when it opens, loads the history;
    // answers whether the history is loaded.
    Task<bool> reopenHistoryStoreAndLoad() override;

private:
    // Sets the damaged history.sqlite aside with a copy of what is left of it;
    // while no history is loaded, the rows it lost are made again from the
    // clips' payload files.
    Task<bool> setAsideDamagedHistoryStore();
    void replaceDamagedHistoryStore();
    void scheduleHistoryStoreReopen();
    Task<void> checkHistoryStoreIntegrity();
    void raiseHistoryStoreAttention(HistoryStoreAttention attention);
    bool keyAvailable() const;

    HistoryStoreWriter& store_;
    const Collaborators collaborators_;
    Load* load_ = nullptr;
    const Logger logger_{"ClipboardManager"};
    std::exception_ptr lastHistoryStoreOpenFailure_;
    // A retry of a history.sqlite the disk refused; set while one is due.
    std::optional<TimerHandle> historyStoreReopenTimer_;
    bool historyStoreReopenInFlight_ = false;
    // Set while retrying: a failed open is then not logged again.
    bool quietHistoryStoreOpen_ = false;
    std::optional<HistoryStoreAttention> damagedStoreSetAside_;
    // Of the rows the set-aside copy carries: those read from the damaged file, those made from payload files.
    std::unordered_set<std::string> damagedStoreReadableIDs_;
    std::unordered_set<std::string> damagedStoreRebuiltIDs_;
    // Of those made from payload files, the ones whose files did not hold the clip's dates.
    std::unordered_set<std::string> damagedStoreUndatedIDs_;
    // See takeRowsFoundWithoutTheirFiles.
    std::vector<std::string> rowsFoundWithoutTheirFiles_;
    // history.sqlite was missing or of zero bytes when the launch first looked; none before it looked.
    std::optional<bool> storeFoundEmpty_;
    // The idle integrity check of history.sqlite was scheduled this launch.
    bool historyStoreIntegrityCheckScheduled_ = false;
    std::optional<TimerHandle> historyStoreIntegrityCheckTimer_;
    // history.sqlite was set aside this session (never twice).
    bool damagedStoreReplaced_ = false;
    // Lets tasks and timers that outlive the component see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
