#pragma once

#include "app/history/transfer/HistoryExportSource.hpp"
#include "app/history/transfer/HistoryImportDestination.hpp"
#include "app/history/transfer/ImportStringSet.hpp"
#include "app/model/envelope/EncryptedData.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velmora {

class ClipHistory;
class ClipboardCopyBack;
class EncryptionManager;
class HistoryChangeListener;
class HistoryImportFiling;
class HistorySyncIngest;
class ImportPreparationGate;
struct ImportedBatchListing;
struct ImportedClip;

// The history's side of an export and an import, over the history's components:
// the rows (ClipHistory) and payloads (ClipboardCopyBack) an export reads, and the
// filing of imported clips together (HistoryImportFiling), or one by one the way
// the sync ingest files a clip from another computer (HistorySyncIngest). Lives on
// the main executor with the history.
class ClipboardHistoryTransfer final : public HistoryExportSource, public HistoryImportDestination {
public:
    // The history's components the transfer works over, all of one history, and the road it
    // tells its changes on; they outlive the transfer.
    struct History {
        const ClipHistory& clips;
        ClipboardCopyBack& copyBack;
        HistorySyncIngest& syncIngest;
        HistoryImportFiling& filing;
        HistoryChangeListener& changes;
    };
    // `encryption` is the history's own: the encryption its payloads are sealed with.
    ClipboardHistoryTransfer(History history, EncryptionManager& encryption);

    std::vector<HistoryExportRow> exportRows() const override;
    Task<ClipboardData> exportPayload(std::string id) override;

    bool importHolds(const std::string& id, const std::string& contentHash) const override;
    bool importRestoresContent(const std::string& id, const std::string& contentHash) const override;
    // Seals every payload not sealed yet and hands the clips to the filing, which writes their
    // payload files for the rows of the same id.
    Task<std::vector<bool>> restoreImportedContent(std::vector<HistoryImportClip> clips) override;
    // Seals the payload and hands it to the sync ingest as version 1, dated by
    // the row; answers whether the loaded clips hold the id afterwards (the
    // ingest may decline an old clip, the limits may push it out again).
    Task<bool> importItem(std::string id, ClipboardData data, HistoryImportRow row) override;
    // Seals each payload, makes its file's text and reads what its content
    // says, on the caller's thread and, with cores to spare, on more (one fewer
    // than the cores the process may run on, at most 8 in all), each clip on one
    // of them: only the history's encryption and the filing's content readers
    // are used. Throws CancelledError once the filing has gone.
    void prepareImport(std::vector<HistoryImportClip>& clips) const override;
    // Seals every payload not sealed yet and hands the clips to the filing as
    // one batch: their payload files and rows land together, and only then are
    // they listed.
    Task<std::vector<bool>> importBatch(std::vector<HistoryImportClip> clips) override;
    // Tells the history's change road, with no reason, when the import changed the history, and has the
    // history database checkpointed at its ordinary pace again (the batches deferred it).
    Task<void> finishImport() override;

private:
    // What the history held when it was last looked at: the content hashes and
    // the ids (ASCII letters in upper case; others kept apart for the full
    // compare), as of the clip list's revisions it names. Built on the first
    // look after any other change of the clip list, so a batch of looks reads
    // the history once, not once a clip; a batch the import lists is added to
    // it as it is listed, when listing it changed nothing else.
    // Its strings are on memory of their own, which goes back whole with the index.
    struct HeldIndex {
        ImportStringSet checksums;
        ImportStringSet asciiIDs;
        std::vector<std::string> otherIDs;
        std::uint64_t listRevision = 0;
        std::uint64_t unloadedRowsChanges = 0;
        // The rows found without their content when it was built: their checksums are left out.
        std::shared_ptr<const std::unordered_set<std::string>> withoutContent;
        void note(const std::string& id, const std::string& checksum);
    };
    const HeldIndex& heldIndex() const;
    // Whether the index describes the clip list as it is now.
    bool heldIndexIsCurrent() const;
    void noteListed(const ImportedBatchListing& listing);
    std::optional<EncryptedData> sealForImport(const std::string& id, const ClipboardData& data,
                                               std::int64_t& payloadBytes) const;
    // The clip as the filing takes it: its id and its payload sealed (the file text made ahead
    // when the clip was prepared); none when sealing failed.
    std::optional<ImportedClip> sealedForFiling(HistoryImportClip& clip) const;

    History history_;
    HistoryImportFiling& filing_;
    EncryptionManager& encryption_;
    // The filing's: clips are made ready only while it is open.
    std::shared_ptr<ImportPreparationGate> preparationGate_;
    mutable std::optional<HeldIndex> held_;
    // The ids (ASCII letters in upper case) and content hashes of the clips of
    // the batches being filed: held from the moment they are handed over.
    std::unordered_multiset<std::string> idsInFlight_;
    std::unordered_multiset<std::string> hashesInFlight_;
};

} // namespace velmora
