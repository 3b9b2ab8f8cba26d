#pragma once

#include "app/history/HistoryInsertResult.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/ImportPreparationGate.hpp"
#include "app/history/ImportedClip.hpp"
#include "app/history/ImportListingReports.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class ClipHistory;
class ClipMetadataTable;
class ClipboardHistoryPolicy;
class CopyPayloadJournal;
class Executor;
class HistoryLaunchLoad;
class HistoryRemoval;
class HistoryStore;
class HistoryStoreWrites;
class HistoryWriteLink;
class ImportJournalBatches;
class SecureStorageManager;
struct ClipboardPreview;

// What listing a batch of imported clips changed in the clip list, told the moment it is listed.
struct ImportedBatchListing {
    // The clip list's revisions (ClipHistory::listRevision and unloadedRowsChanges) just before
    // the batch was listed.
    std::uint64_t listRevisionBefore = 0;
    std::uint64_t unloadedRowsChangesBefore = 0;
    // The clips the history holds now, each as its id and its content's hash.
    std::vector<std::pair<std::string, std::string>> listed;
    // Whether listing them changed more than that: took a clip out under the item cap, or changed
    // the unloaded rows.
    bool removedAny = false;
};

// Clips filed together, as one batch: an import's, and the new clips a sync
// pass brings. The ids go into the import journal in the data folder first,
// then the payload files are written and flushed together on the history's file
// queue, then the rows land in history.sqlite in one transaction in line with
// the other writes, and only then are the clips listed; nothing of a batch that
// fails is kept. It owns the batches under way (their ids and the journal's
// batches), the gate an import's reader makes clips ready through, and where an
// imported image goes to have its text recognised. Main executor only, except
// analyseImportedClip and the gate.
class HistoryImportFiling {
public:
    // What the filing reaches in the history that owns it, read at the time of each call.
    class History {
    public:
        virtual ~History() = default;
        // Where history.sqlite lives (the journal sits beside it); none: the history has no files.
        virtual std::optional<std::filesystem::path> historyStoreURL() const = 0;
        // Whether the history takes writes now (loaded, no erasure or move under way, the store open).
        virtual bool writeGateOpen() = 0;
        // The move of the history into history.sqlite while one runs.
        virtual std::shared_ptr<HistoryWriteLink> historyStoreCutOverTask() const = 0;
        // The open history database; none while closed.
        virtual std::shared_ptr<HistoryRowStore> historyStore() const = 0;
        // A write found history.sqlite failing (damaged, say): the history deals with it.
        virtual void noteHistoryStoreWriteFailure(const std::exception_ptr& failure) = 0;
        virtual ClipboardHistoryPolicy historyPolicy() const = 0;
        virtual bool holdsHistoryRowInMemory(const std::string& id) const = 0;
        // Lists an imported clip whose row has landed as `landed`: no row write is queued for it,
        // and it is not filed as a new copy (it keeps the category and dates its archive gave it).
        virtual HistoryInsertResult insertLandedIntoHistory(const VelmoraItem& item, const HistoryRowWrite& landed) = 0;
        // Keeps clips whose rows have landed as stored rows only, unlisted, and moves the loaded
        // clips `unloadIDs` to the stored rows: what a launch leaves past its window.
        virtual void keepAsStoredRows(const std::vector<std::pair<ClipboardHistoryMetadata, HistoryRowWrite>>& landedRows,
                                      const std::unordered_set<std::string>& unloadIDs) = 0;
        // At an import's end: the stored rows its batches kept, the same rows in the same order,
        // are taken from the header table's chunks, as a launch takes them, so the history holds
        // no second list of them.
        virtual void shareStoredRowsWithHeaderTable() = 0;
        // The checksum of history.sqlite's row of this id, as its header rows hold it; none when
        // the store holds no such row.
        virtual std::optional<std::string> storedChecksum(const std::string& id) const = 0;
        // Rows whose content was gone have it again: the notice of them counts those still held without it.
        virtual void recountClipsWithoutContent() = 0;
        // The list preview of a payload. Called from any thread.
        virtual ClipboardPreview previewOf(const ClipboardData& data) const = 0;
        // Where new clips put their metadata.
        virtual ClipMetadataTable& clipMetadataTable() = 0;
    };

    // What the filing is handed directly.
    struct Collaborators {
        Executor& main;
        // The serial queue of the history's own files: the journal and the payload files of a batch.
        Executor& historyWriteQueue;
        SecureStorageManager& payloadStore;
        ClipHistory& clips;
        HistoryStoreWrites& writes;
        // Its loaded flag and the cut-over to history.sqlite a first write starts.
        HistoryLaunchLoad& launchLoad;
        // Its count of clears and erasures under way (a batch does not land during one), and
        // the removal of what the item cap evicts.
        HistoryRemoval& removal;
        // The copies an earlier run left in flight, swept with a killed import's files.
        std::shared_ptr<CopyPayloadJournal> copyJournal = nullptr;
    };

    HistoryImportFiling(History& history, Collaborators collaborators);
    // Where a listed batch's categories go and its change of the history is told; the sync
    // ingest, built over the filing, attaches itself. Until attached, an imported clip's
    // category is not written (that is logged) and an import's change is not announced.
    void reportListingsTo(ImportListingReports& reports) { listingReports_ = &reports; }
    // Closes the gate: an import's reader finishes the batch it is making ready and begins no other.
    ~HistoryImportFiling();
    HistoryImportFiling(const HistoryImportFiling&) = delete;
    HistoryImportFiling& operator=(const HistoryImportFiling&) = delete;

    // Files the clips as one batch: first the ids go into the import journal
    // in the data folder, then their payload files are written and flushed
    // together, then their rows land in history.sqlite in one transaction (in
    // line with the other writes), and only then are the clips listed. When
    // any step fails nothing of the batch is kept: the files written are
    // removed and no clip is listed. Answers, per clip, whether the history
    // holds it afterwards (a clip older than every clip kept at Maximum items,
    // or one the history already holds, is not taken). Throws, with the text
    // to show, when the history took none of the batch. `listed`, when given, is
    // told on main, as the batch is listed, what listing it changed.
    Task<std::vector<bool>> fileImportedClips(std::vector<ImportedClip> clips,
                                              std::function<void(const ImportedBatchListing&)> listed = {});
    // Puts the content of imported clips back into the rows of the same id whose content was
    // found gone: their payload files are written and flushed on the history's file queue, and
    // the rows read as whole clips again. A clip whose row has gone meanwhile, or has its content
    // already, is left out, as is every clip while a clear or an erasure is under way. Answers,
    // per clip, whether its row has its content again; never throws.
    Task<std::vector<bool>> restoreImportedContent(std::vector<ImportedClip> clips);
    // Whether the history holds a row of this id whose content was found gone and whose checksum
    // is `contentHash`: the clip restoreImportedContent puts back.
    bool restoresContent(const std::string& id, const std::string& contentHash) const;
    // Payload files were written again for these clips, on whatever road (an import, a sync
    // arrival): those of them whose content was found gone paste again, and the notice of lost
    // content counts only the rows still held without it. Main executor.
    void noteContentBack(const std::vector<std::string>& ids);
    // What an imported clip's content says of it (secret or not, its hash,
    // preview and language, and its category when it is one a clip may carry).
    // Reads nothing of the history: safe on any thread. `contentHash`, when
    // given, is the hash of `data` the caller worked out already.
    ImportedClipAnalysis analyseImportedClip(const ClipboardData& data, const std::optional<std::string>& category,
                                             std::optional<std::string> contentHash = std::nullopt) const;
    // Closed as the filing goes: an import reads its clips ahead only through it.
    const std::shared_ptr<ImportPreparationGate>& importPreparationGate() const { return importPreparationGate_; }
    // After the history is loaded: removes the payload files an import killed
    // mid-batch left without a row, and the journal, and those of the copies an
    // earlier run was killed in the middle of (CopyPayloadJournal). Answers how many went.
    // The sweep may be started for later (the launch posts it to main): a filing gone by the
    // time it runs is left alone.
    Task<std::size_t> sweepInterruptedImport() { return sweepInterruptedImportWhile(alive_); }
    // At a quit: no import batch begins from now on (one handed over later is refused as
    // cancelled, so the import ends there with the batches it filed, each whole: rows and files),
    // and one whose rows are not being written yet stops before them and removes its files; the
    // task ends once the batch whose rows were being written has been listed and the others have
    // been given up.
    // Main executor; stops at once, before the task is awaited.
    Task<void> stopImportsForQuit();
    // Where an imported image whose payload carries no recognised text goes to
    // have it recognised, once its clip is listed (the capture's recognition).
    // None: imported images are not recognised.
    void setImportedImageRecognizer(std::function<void(std::string id, Bytes image)> recognizer) {
        importedImageRecognizer_ = std::move(recognizer);
    }
    // Where an import batch's payload files are flushed once written: a serial executor of their
    // own, so that the history's file queue writes the next batch's files while the disk takes these
    // (a batch's rows still land only once its own files are durable). It must run every flush
    // posted to it before it goes. Unset: the files are flushed on the history's file queue.
    void setPayloadFlushExecutor(Executor& flushes) { payloadFlushes_ = &flushes; }
    // At the end of an import: the history database, whose checkpoints the import's batches
    // deferred, goes back to checkpointing at its ordinary pace, and its log is checkpointed and
    // flushed now, behind the writes before. Every batch landed is durable before this (each
    // commit flushes the log); a failure here is logged and changes nothing of what landed.
    // `finishedImports` counts up once the log is folded in: the database's files on disk have
    // then shrunk back, though no clip came or went. An import that filed a batch into a history
    // without that database counts it up too, at once.
    Task<void> finishImportWrites();
    Published<std::uint64_t> finishedImports{0};
    // From an import's first batch until its end (finishImportWrites): its batches keep listing
    // clips, and `finishedImports` will count up when it ends. Main executor.
    bool isImportUnderWay() const { return importUnderWay_; }
    // Files clips that arrived from another computer, which no row of the history holds yet, as an import
    // batch is filed: the ids go into the import journal, the payload files (`payloads`, in the order of
    // `items`) are written and flushed together off the main executor, and the rows land in one
    // transaction, in line with the other writes; only then is `list` called for each clip in order, with
    // its landed row (none: the rows could not be written together, so this clip's row is to be queued as
    // a capture's is). Answers false, having written nothing, when the history cannot take them together
    // now (not moved into history.sqlite yet or moving, not open for writing, or one of the ids held
    // meanwhile). Throws when the files could not be placed: none of them stays, and nothing is listed.
    Task<bool> fileNewClipsTogether(
        std::vector<VelmoraItem> items, std::vector<std::pair<std::string, EncryptedData>> payloads,
        std::function<void(std::size_t index, const std::optional<HistoryRowWrite>& landed)> list);

private:
    // What the secret scan of a clip's text found, and the registry's generation read before it.
    struct TextScan {
        bool found = false;
        std::uint64_t registryGeneration = 0;
    };
    // The rows of clips whose payload files are durable, in one transaction behind the writes
    // before them; none when the history took none of them (or takes no writes now).
    // `scans`, empty or one per clip: the scans of the clips' texts made already.
    // `importing`: an import's batch, which defers the database's checkpoints until the import ends.
    Task<std::optional<std::vector<HistoryRowWrite>>> landRowsTogether(std::shared_ptr<const std::vector<VelmoraItem>> items,
                                                                       std::vector<std::optional<TextScan>> scans = {},
                                                                       bool importing = false);
    Task<void> runImportedRows(std::shared_ptr<HistoryWriteLink> previous, bool importing,
                               std::shared_ptr<HistoryRowStore> store,
                               std::vector<ClipboardHistoryMetadata> rows,
                               std::shared_ptr<const std::vector<VelmoraItem>> items,
                               std::vector<std::optional<TextScan>> scans,
                               std::shared_ptr<std::optional<std::vector<HistoryRowWrite>>> landed,
                               std::shared_ptr<HistoryWriteLink> done);
    // The clip as the history lists it. Reads the clip's content when it was not read ahead,
    // and leaves in `clip.analysis` what the item was made from.
    VelmoraItem importedItem(ImportedClip& clip) const;
    // Which clips a launch would leave unloaded once the batch `items` is in the history: the
    // positions in `items` of those it lists in no window (`storedOnly`), and the loaded clips the
    // batch pushes out of it (`unloadIDs`). Only an unlimited history has a window to keep: a
    // limited one lists no more than its limit.
    struct ImportWindow {
        std::vector<bool> storedOnly;
        std::unordered_set<std::string> unloadIDs;
    };
    ImportWindow importWindow(const std::vector<VelmoraItem>& items, const ClipboardHistoryPolicy& policy) const;
    std::optional<std::filesystem::path> importJournalPath() const;
    // Files a listed clip's category through the listing's reports.
    void writeListedCategory(const std::string& category, const std::string& id);
    // The journal's batches for `journal`, made again when the history moved.
    std::shared_ptr<ImportJournalBatches> journalBatchesAt(const std::filesystem::path& journal);

    Executor& payloadFlushes() const {
        return payloadFlushes_ != nullptr ? *payloadFlushes_ : collaborators_.historyWriteQueue;
    }

    History& history_;
    const Collaborators collaborators_;
    Executor* payloadFlushes_ = nullptr;
    ImportListingReports* listingReports_ = nullptr;
    const Logger logger_{"ClipboardManager"};
    std::function<void(std::string id, Bytes image)> importedImageRecognizer_;
    // Import batches between their journal and its removal: the sweep leaves their files alone.
    int importBatchesInFlight_ = 0;
    // Set by a quit: no import batch begins after it.
    bool importsStopped_ = false;
    // An import has filed a batch and not ended yet; main only.
    bool importUnderWay_ = false;
    // Finished as the last batch in flight ends, while a quit waits for that; main only.
    std::shared_ptr<HistoryWriteLink> batchesSettled_;
    // The ids of the import batches being filed and not yet listed.
    std::unordered_set<std::string> importIDsInFlight_;
    // The import batches the journal names: made on main, used on the history's file queue only.
    std::shared_ptr<ImportJournalBatches> importJournal_;
    // The last import batch's rows were refused for want of space on the disk.
    bool importRowsRanOutOfSpace_ = false;
    std::shared_ptr<ImportPreparationGate> importPreparationGate_;
    // The database whose checkpoints an import deferred, until the import ends; main only.
    std::weak_ptr<HistoryStore> checkpointsDeferredOn_;
    // Lets a batch that outlives the filing see that it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Task<std::size_t> sweepInterruptedImportWhile(std::weak_ptr<bool> alive);
    Task<void> importBatchesSettledWhile(std::weak_ptr<bool> alive);
};

} // namespace velmora
