#include "app/history/HistoryImportFiling.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipMetadataTable.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryLaunchLoad.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryStoreWrites.hpp"
#include "app/history/HistoryWriteLink.hpp"
#include "app/history/CopyPayloadJournal.hpp"
#include "app/history/ImportBatchJournal.hpp"
#include "app/history/ImportOutOfSpace.hpp"
#include "app/history/ImportPreparationGate.hpp"
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/BrowserCopyHeuristic.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "core/history/HistoryStore.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace velmora {

namespace {

// What an import says when the history takes none of a batch it was given.
constexpr const char* importCannotWriteHistory = "Velmora couldn't write to your history.";

// On the history's file queue: the journal first, then the payload files,
// written and then flushed together on `flushes` (the history's file queue
// itself when the filing has no flush thread), so the next batch's files are
// written while these wait on the disk. Answers the batch's place in the
// journal once its files are durable; on failure nothing of the batch stays on
// disk and there is none. `write` writes the files of the clips `ids` together.
Task<std::optional<std::uint64_t>> placeImportedPayloads(
    Executor& queue, Executor& flushes, Executor& main, std::shared_ptr<ImportJournalBatches> journal,
    std::vector<std::string> ids, std::function<SecureStorageManager::PlacedPayloadFiles()> write, Logger logger,
    std::shared_ptr<bool> outOfSpace) {
    co_await resumeOn(queue);
    std::optional<std::uint64_t> batch;
    std::optional<SecureStorageManager::PlacedPayloadFiles> written;
    const std::size_t count = ids.size();
    try {
        batch = journal->open(std::move(ids));
        try {
            written = write();
        } catch (...) {
            journal->close(*batch);
            throw;
        }
    } catch (...) {
        *outOfSpace = ImportOutOfSpace::isOutOfSpace(std::current_exception());
        logger.error("A batch of {} clips was not kept: its payload files could not be written ({})",
                     {pub(count), pub(currentExceptionTypeName())});
    }
    if (!written) {
        co_await resumeOn(main);
        co_return std::nullopt;
    }
    co_await resumeOn(flushes);
    bool flushed = false;
    try {
        SecureStorageManager::flushPlacedPayloadFiles(*written);
        flushed = true;
    } catch (...) {
        *outOfSpace = ImportOutOfSpace::isOutOfSpace(std::current_exception());
        logger.error("A batch of {} clips was not kept: its payload files could not be flushed ({})",
                     {pub(count), pub(currentExceptionTypeName())});
    }
    if (!flushed) {
        // The files are gone again; the journal is the file queue's.
        co_await resumeOn(queue);
        journal->close(*batch);
        co_await resumeOn(main);
        co_return std::nullopt;
    }
    co_await resumeOn(main);
    co_return batch;
}

// On the history's file queue: removes the batch's payload files (when its rows
// did not land) and takes the batch out of the journal.
Task<void> settleImportedPayloads(Executor& queue, Executor& main, std::filesystem::path payloadFolder,
                                  std::shared_ptr<ImportJournalBatches> journal, std::uint64_t batch,
                                  std::vector<std::string> unkeptIDs) {
    co_await resumeOn(queue);
    for (const std::string& id : unkeptIDs) {
        std::error_code error;
        std::filesystem::remove(SecureStorageManager::payloadFileIn(payloadFolder, id), error);
    }
    journal->close(batch);
    co_await resumeOn(main);
}

// In the history's write chain, behind the writes before: the database checkpoints at its ordinary
// pace again, and its log is checkpointed and flushed now.
Task<void> resumeCheckpointsAfter(std::shared_ptr<HistoryWriteLink> previous, std::shared_ptr<HistoryStore> database,
                                  std::shared_ptr<HistoryWriteLink> done, Logger logger) {
    co_await HistoryWriteLink::after(std::move(previous));
    try {
        auto resuming = database->resumeCheckpoints();
        co_await std::move(resuming);
    } catch (...) {
        // Each batch's commit is in the log already; the next write or launch checkpoints it.
        logger.error("history.sqlite was not checkpointed at the end of an import ({})",
                     {pub(currentExceptionTypeName())});
    }
    done->finish();
}

// Marks a batch's ids as being filed, for as long as the batch is under way however it ends:
// another batch filed meanwhile passes over them until they are listed or given up.
// The last batch to end finishes `settled`, when a quit waits on it.
class BatchIDsInFlight {
public:
    BatchIDsInFlight(std::weak_ptr<bool> alive, int& count, std::unordered_set<std::string>& ids,
                     std::unordered_set<std::string> batch, std::shared_ptr<HistoryWriteLink>& settled)
        : alive_(std::move(alive)), count_(count), ids_(ids), batch_(std::move(batch)), settled_(settled) {
        ++count_;
        ids_.insert(batch_.begin(), batch_.end());
    }
    ~BatchIDsInFlight() {
        if (!alive_.lock()) return;
        --count_;
        for (const std::string& id : batch_) ids_.erase(id);
        if (count_ == 0 && settled_) {
            const std::shared_ptr<HistoryWriteLink> settled = std::move(settled_);
            settled->finish();
        }
    }
    BatchIDsInFlight(const BatchIDsInFlight&) = delete;
    BatchIDsInFlight& operator=(const BatchIDsInFlight&) = delete;

private:
    std::weak_ptr<bool> alive_;
    int& count_;
    std::unordered_set<std::string>& ids_;
    std::unordered_set<std::string> batch_;
    std::shared_ptr<HistoryWriteLink>& settled_;
};

} // namespace

HistoryImportFiling::HistoryImportFiling(History& history, Collaborators collaborators)
    : history_(history), collaborators_(collaborators),
      importPreparationGate_(std::make_shared<ImportPreparationGate>()) {}

HistoryImportFiling::~HistoryImportFiling() { importPreparationGate_->close(); }

void HistoryImportFiling::writeListedCategory(const std::string& category, const std::string& id) {
    if (listingReports_ != nullptr) {
        listingReports_->writeArrivedCategory(category, id);
    } else {
        logger_.error("The category of imported item {} was not written: no category writer", {pub(id)});
    }
}

std::shared_ptr<ImportJournalBatches> HistoryImportFiling::journalBatchesAt(const std::filesystem::path& journal) {
    if (!importJournal_ || importJournal_->journal() != journal) {
        importJournal_ = std::make_shared<ImportJournalBatches>(journal);
    }
    return importJournal_;
}

std::optional<std::filesystem::path> HistoryImportFiling::importJournalPath() const {
    const std::optional<std::filesystem::path> url = history_.historyStoreURL();
    if (!url) return std::nullopt;
    return ImportBatchJournal::pathIn(url->parent_path());
}

ImportedClipAnalysis HistoryImportFiling::analyseImportedClip(const ClipboardData& data,
                                                              const std::optional<std::string>& category,
                                                              std::optional<std::string> contentHash) const {
    const std::string scanText = data.text.value_or(std::string());
    ImportedClipAnalysis analysis;
    // Read first: a text the registry learns during the scan moves it.
    analysis.registryGeneration = HeuristicSecretRegistry::shared().generation();
    // As for a synced clip: the scanner's bounded entry points see only the start of a long
    // text, so what lies past the bound is scanned too. This is the check the clip's overview
    // is flagged by, made here once and carried to the row.
    const bool textFinding =
        SecretScanner::firstContentFinding(scanText) || SecretScanner::registryFinding(scanText) ||
        (SecretScanner::isLongerThanBound(scanText) && SecretScanner::containsSecretBeyondBound(scanText));
    if (data.text) analysis.textHoldsSecret = textFinding;
    analysis.holdsSecret = data.hasSensitiveData == true || textFinding ||
                           (data.text && data.copiedFromBrowser.wrappedValue() == true &&
                            BrowserCopyHeuristic::isPasswordShaped(*data.text));
    analysis.category = category ? CategoryDiscoveryEngine::validatedSyncedCategory(*category) : std::nullopt;
    analysis.contentHash = contentHash ? std::move(*contentHash) : ContentClassifier::calculateContentHash(data);
    analysis.preview = history_.previewOf(data);
    analysis.language = CodeLanguageDetector::detectLanguage(scanText);
    return analysis;
}

VelmoraItem HistoryImportFiling::importedItem(ImportedClip& clip) const {
    const ClipboardData& data = clip.data;
    if (!clip.analysis) {
        clip.analysis = analyseImportedClip(data, clip.category);
    } else if (!clip.analysis->holdsSecret && data.text) {
        // Read ahead of filing, a clip may have missed a secret the history has learned since;
        // while the registry has learned nothing, there is none to miss.
        const std::uint64_t generation = HeuristicSecretRegistry::shared().generation();
        if (generation != clip.analysis->registryGeneration) {
            if (SecretScanner::registryFinding(*data.text)) {
                clip.analysis->holdsSecret = true;
                clip.analysis->textHoldsSecret = true;
            }
            clip.analysis->registryGeneration = generation;
        }
    }
    const ImportedClipAnalysis& analysis = *clip.analysis;
    const std::string& hash = analysis.contentHash;
    VelmoraItem item;
    item.id = clip.id;
    item.preview = analysis.preview;
    item.contentTypes = data.contentTypes;
    item.timestamp = clip.createdAt;
    item.size = clip.payloadBytes;
    item.isSecure = true;
    item.accessCount = 0;
    item.checksum = hash;
    item.isPinned = clip.pinned;
    if (clip.pinned) item.pinnedAt = clip.pinnedAt.value_or(clip.createdAt);
    item.kind = clip.kind;
    item.metadata = ClipboardMetadata(clip.id, std::string(rawValue(data.primaryContentType())), item.timestamp,
                                      item.size, hash, 0, std::nullopt, clip.sourceApplication, std::nullopt,
                                      analysis.category, analysis.language, analysis.holdsSecret,
                                      data.originDeviceID.wrappedValue());
    item.contentHash = hash;
    item.content = data.text ? *data.text : item.preview.text;
    item.syncRevision = 1;
    item.contentModifiedAt = clip.modifiedAt.value_or(clip.createdAt);
    item.title = data.title;
    item.linkTitle = data.linkTitle;
    item.note = data.note;
    item.contentRuleCategory = data.contentRuleCategory.label();
    return item;
}

HistoryImportFiling::ImportWindow HistoryImportFiling::importWindow(const std::vector<VelmoraItem>& items,
                                                                  const ClipboardHistoryPolicy& policy) const {
    ImportWindow window;
    window.storedOnly.assign(items.size(), false);
    if (policy.configuration.maxHistoryItems >= 1) return window;
    // The clips a launch loads whatever their number (pinned, authored) stay listed; of the others
    // the window keeps the newest, as many as a launch loads, or as many as are listed already
    // when they are more (clips of this session the user has before them), never more.
    std::vector<std::pair<const VelmoraItem*, std::optional<std::size_t>>> candidates;
    for (const VelmoraItem& clip : collaborators_.clips.items()) {
        if (!ClipboardHistoryPolicy::isDurable(clip)) candidates.emplace_back(&clip, std::nullopt);
    }
    const std::size_t keep =
        std::max(static_cast<std::size_t>(ClipboardHistoryPolicy::freeLoadWindow), candidates.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (!ClipboardHistoryPolicy::isDurable(items[k])) candidates.emplace_back(&items[k], k);
    }
    if (candidates.size() <= keep) return window;
    const auto at = candidates.begin() + static_cast<std::ptrdiff_t>(keep);
    std::nth_element(candidates.begin(), at, candidates.end(),
                     [&policy](const auto& a, const auto& b) { return policy.precedes(*a.first, *b.first); });
    for (auto past = at; past != candidates.end(); ++past) {
        if (past->second) {
            window.storedOnly[*past->second] = true;
        } else {
            window.unloadIDs.insert(past->first->id);
        }
    }
    return window;
}

Task<std::vector<bool>> HistoryImportFiling::fileImportedClips(
    std::vector<ImportedClip> clips, std::function<void(const ImportedBatchListing&)> listed) {
    co_await resumeOn(collaborators_.main);
    std::vector<bool> kept(clips.size(), false);
    if (clips.empty()) co_return kept;
    if (importsStopped_) throw CancelledError();
    // Until finishImportWrites: those who read figures over the whole history wait for its end.
    importUnderWay_ = true;
    std::weak_ptr<bool> alive = alive_;
    const std::optional<std::filesystem::path> journal = importJournalPath();
    // The first write moves the history into history.sqlite; a move under way is waited for.
    HistoryLaunchLoad& launchLoad = collaborators_.launchLoad;
    if (launchLoad.cutsOverOnFirstWrite() && launchLoad.isHistoryLoaded() && !launchLoad.isHistoryStoreCutOver()) {
        launchLoad.cutOverToHistoryStore();
    }
    if (auto running = history_.historyStoreCutOverTask()) {
        HistoryWriteLink::Awaiter moving = HistoryWriteLink::after(std::move(running));
        co_await moving;
        co_await resumeOn(collaborators_.main);
        if (!alive.lock()) co_return kept;
    }
    if (!journal || !history_.writeGateOpen()) {
        logger_.error("An import batch of {} clips was not kept: history.sqlite is not open for writing",
                      {pub(clips.size())});
        throw std::runtime_error(importCannotWriteHistory);
    }

    // An unpinned captured clip older than every clip kept at Maximum items is not taken.
    const ClipboardHistoryPolicy policy = history_.historyPolicy();
    std::optional<VelmoraItem> floor;
    if (const std::int64_t limit = policy.configuration.maxHistoryItems; limit >= 1) {
        // The policy's order among unpinned clips, later date first, then id: the clip at the limit.
        std::vector<std::pair<Date, const VelmoraItem*>> candidates;
        for (const VelmoraItem& clip : collaborators_.clips.items()) {
            if (!ClipboardHistoryPolicy::isDurable(clip)) candidates.emplace_back(policy.effectiveDate(clip), &clip);
        }
        if (static_cast<std::int64_t>(candidates.size()) >= limit) {
            const auto at = candidates.begin() + (limit - 1);
            std::nth_element(candidates.begin(), at, candidates.end(), [](const auto& a, const auto& b) {
                if (a.first != b.first) return a.first > b.first;
                return a.second->id < b.second->id;
            });
            floor = *at->second;
        }
    }
    std::vector<std::size_t> taken;
    std::vector<VelmoraItem> gathered;
    std::vector<std::optional<TextScan>> scans;
    std::unordered_set<std::string> batchIDs;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        ImportedClip& clip = clips[i];
        const bool durable = clip.pinned || clip.kind == ClipboardItemKind::authored;
        if (!durable && floor && policy.arrivalIsTrimmed(clip.id, clip.createdAt, floor)) continue;
        if (history_.holdsHistoryRowInMemory(clip.id) || importIDsInFlight_.contains(clip.id) ||
            !batchIDs.insert(clip.id).second) {
            continue;
        }
        gathered.push_back(importedItem(clip));
        taken.push_back(i);
        // The row's overview is flagged by the same check over the same text: the scan made for
        // the clip stands for it.
        std::optional<TextScan> scan;
        if (clip.analysis->textHoldsSecret && gathered.back().content == *clip.data.text) {
            scan = TextScan{*clip.analysis->textHoldsSecret, clip.analysis->registryGeneration};
        }
        scans.push_back(scan);
    }
    if (gathered.empty()) co_return kept;
    // The batch's clips, shared with the write of their rows rather than copied into it.
    const auto batch = std::make_shared<const std::vector<VelmoraItem>>(std::move(gathered));
    const std::vector<VelmoraItem>& items = *batch;
    // A quit asked meanwhile: this batch is not begun, and the import ends with those before it.
    if (importsStopped_) throw CancelledError();

    const BatchIDsInFlight inFlight(alive, importBatchesInFlight_, importIDsInFlight_, std::move(batchIDs),
                                    batchesSettled_);
    const std::shared_ptr<ImportJournalBatches> journalBatches = journalBatchesAt(*journal);
    // Each file's text was made ahead with its seal; one that was not is made here.
    auto files = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    std::vector<std::string> fileIDs;
    files->reserve(taken.size());
    fileIDs.reserve(taken.size());
    for (const std::size_t i : taken) {
        ImportedClip& clip = clips[i];
        files->emplace_back(clip.id, clip.sealedFile ? std::move(*clip.sealedFile)
                                                     : SecureStorageManager::payloadFileText(clip.sealed));
        clip.sealedFile.reset();
        fileIDs.push_back(clip.id);
    }
    const auto placingRanOutOfSpace = std::make_shared<bool>(false);
    auto placing = placeImportedPayloads(
        collaborators_.historyWriteQueue, payloadFlushes(), collaborators_.main, journalBatches, std::move(fileIDs),
        [folder = collaborators_.payloadStore.encryptedDataDirectory(), files = std::move(files)] {
            return SecureStorageManager::placePayloadFilesTogether(folder, *files);
        },
        logger_, placingRanOutOfSpace);
    const std::optional<std::uint64_t> placed = co_await std::move(placing);
    if (!alive.lock()) co_return kept;
    collaborators_.writes.noteWriteEnded();
    if (!placed && *placingRanOutOfSpace) throw ImportOutOfSpace();
    if (!placed) throw std::runtime_error("Velmora couldn't write the clips' files to your history folder.");
    if (importsStopped_) {
        // A quit came while the files were written: the batch stops before its rows, and its files go
        // with it, so the quit waits only for the batch whose rows were landing.
        std::vector<std::string> unkept;
        unkept.reserve(items.size());
        for (const VelmoraItem& item : items) unkept.push_back(item.id);
        auto settling = settleImportedPayloads(collaborators_.historyWriteQueue, collaborators_.main,
                                               collaborators_.payloadStore.encryptedDataDirectory(), journalBatches,
                                               *placed, std::move(unkept));
        co_await std::move(settling);
        if (alive.lock()) collaborators_.writes.noteWriteEnded();
        throw CancelledError();
    }

    Task<std::optional<std::vector<HistoryRowWrite>>> landing = landRowsTogether(batch, std::move(scans), true);
    std::optional<std::vector<HistoryRowWrite>> rowsLanded = co_await std::move(landing);
    const auto landed = std::make_shared<std::optional<std::vector<HistoryRowWrite>>>(std::move(rowsLanded));
    if (!alive.lock()) co_return kept;

    // Why the history took none of the batch, when it refused it as a whole: the import ends there.
    std::optional<std::string> refusal;
    bool outOfSpace = false;
    bool stoppedAtQuit = false;
    std::vector<std::string> unkept;
    if (!*landed || (*landed)->size() != items.size()) {
        for (const VelmoraItem& item : items) unkept.push_back(item.id);
        if (importsStopped_) {
            stoppedAtQuit = true;
        } else if (std::exchange(importRowsRanOutOfSpace_, false)) {
            outOfSpace = true;
        } else {
            refusal = collaborators_.removal.erasuresInFlight() > 0
                          ? "Your history was cleared while the file was being imported."
                          : importCannotWriteHistory;
        }
    } else {
        ClipHistory& clipList = collaborators_.clips;
        ImportedBatchListing listing;
        listing.listRevisionBefore = clipList.listRevision();
        listing.unloadedRowsChangesBefore = clipList.unloadedRowsChanges();
        // The clips past what a launch would load stay stored rows only: an import of any size
        // holds in memory what the next launch would.
        const ImportWindow window = importWindow(items, history_.historyPolicy());
        std::vector<std::pair<ClipboardHistoryMetadata, HistoryRowWrite>> storedOnly;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const VelmoraItem& item = items[k];
            const ImportedClip& clip = clips[taken[k]];
            if (item.metadata->hasSensitiveData == true && clip.data.text && !clip.data.text->empty()) {
                HeuristicSecretRegistry::shared().registerText(*clip.data.text);
            }
            if (window.storedOnly[k]) {
                storedOnly.emplace_back(ClipboardHistoryMetadata::fromItem(item), (**landed)[k]);
                if (item.metadata->category) {
                    writeListedCategory(*item.metadata->category, item.id);
                }
                kept[taken[k]] = true;
                if (listed) listing.listed.emplace_back(item.id, item.checksum);
                // Its text is recognised and stored all the same, for the search of the stored clips.
                if (clip.data.image && !clip.data.ocrResult && importedImageRecognizer_) {
                    importedImageRecognizer_(item.id, *clip.data.image);
                }
                continue;
            }
            history_.clipMetadataTable().storeClipboardMetadata(*item.metadata, item.id);
            const HistoryInsertResult inserted = history_.insertLandedIntoHistory(item, (**landed)[k]);
            listing.removedAny = listing.removedAny || !inserted.evicted.empty();
            collaborators_.removal.removeEvictedItemData(inserted);
            if (item.metadata->category) {
                writeListedCategory(*item.metadata->category, item.id);
            }
            kept[taken[k]] = clipList.holdsLoaded(item.id);
            if (kept[taken[k]] && listed) listing.listed.emplace_back(item.id, item.checksum);
            if (kept[taken[k]] && clip.data.image && !clip.data.ocrResult && importedImageRecognizer_) {
                importedImageRecognizer_(item.id, *clip.data.image);
            }
        }
        // Moving clips between the loaded and the stored ones changes what the history holds in neither.
        listing.removedAny = listing.removedAny || clipList.unloadedRowsChanges() != listing.unloadedRowsChangesBefore;
        history_.keepAsStoredRows(storedOnly, window.unloadIDs);
        if (listed) listed(listing);
        if (listingReports_ != nullptr) listingReports_->importChangedHistory();
        logger_.info("Import batch landed in history.sqlite and listed: {} clips",
                     {pub(std::count(kept.begin(), kept.end(), true))});
    }
    auto settling = settleImportedPayloads(collaborators_.historyWriteQueue, collaborators_.main,
                                           collaborators_.payloadStore.encryptedDataDirectory(), journalBatches,
                                           *placed, std::move(unkept));
    co_await std::move(settling);
    if (alive.lock()) collaborators_.writes.noteWriteEnded();
    if (stoppedAtQuit) throw CancelledError();
    if (outOfSpace) throw ImportOutOfSpace();
    if (refusal) throw std::runtime_error(*refusal);
    co_return kept;
}

bool HistoryImportFiling::restoresContent(const std::string& id, const std::string& contentHash) const {
    // Rare: only a row found without its content is looked up.
    const ClipHistory& clips = collaborators_.clips;
    if (!clips.lacksContent(id)) return false;
    if (const auto at = clips.indexOf(id)) return clips.items()[static_cast<std::size_t>(*at)].checksum == contentHash;
    if (const auto at = clips.unloadedIndexOf(id)) return clips.unloadedRows()[*at].checksum == contentHash;
    // A row found without its payload at the launch is held by history.sqlite's header rows alone.
    return history_.storedChecksum(id) == contentHash;
}

Task<std::vector<bool>> HistoryImportFiling::restoreImportedContent(std::vector<ImportedClip> clips) {
    co_await resumeOn(collaborators_.main);
    std::vector<bool> restored(clips.size(), false);
    std::weak_ptr<bool> alive = alive_;
    // Only a row still held without its content takes it back, and none while a clear or an
    // erasure is under way: a file written for a row that is going would outlive it.
    const auto takesContentBack = [this](const std::string& id) {
        return collaborators_.clips.lacksContent(id) && history_.holdsHistoryRowInMemory(id) &&
               collaborators_.removal.erasuresInFlight() == 0;
    };
    auto files = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        ImportedClip& clip = clips[i];
        if (!takesContentBack(clip.id)) continue;
        files->emplace_back(clip.id, clip.sealedFile ? std::move(*clip.sealedFile)
                                                     : SecureStorageManager::payloadFileText(clip.sealed));
        positions.push_back(i);
    }
    if (positions.empty()) co_return restored;
    // Until finishImportWrites: the files on disk change, and the import's end is told to those
    // who read figures over the whole history.
    importUnderWay_ = true;
    const std::filesystem::path folder = collaborators_.payloadStore.encryptedDataDirectory();
    Executor& queue = collaborators_.historyWriteQueue;
    Executor& main = collaborators_.main;
    const Logger logger = logger_;
    co_await resumeOn(queue);
    bool wrote = false;
    try {
        SecureStorageManager::writePayloadFilesTogether(folder, *files);
        wrote = true;
    } catch (...) {
        logger.error("The content of {} clips whose payload files were gone was not put back: the files could not "
                     "be written ({})",
                     {pub(files->size()), pub(currentExceptionTypeName())});
    }
    co_await resumeOn(main);
    if (!wrote) co_return restored;
    // A row deleted while its file was written has its file taken out again, in line after the
    // deletion's own removal of the files.
    std::vector<std::string> back;
    std::vector<std::string> unkept;
    const bool filingLives = alive.lock() != nullptr;
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::string& id = (*files)[k].first;
        if (filingLives && takesContentBack(id)) {
            back.push_back(id);
            restored[positions[k]] = true;
        } else if (!filingLives || !history_.holdsHistoryRowInMemory(id)) {
            unkept.push_back(id);
        }
    }
    if (!unkept.empty()) {
        co_await resumeOn(queue);
        for (const std::string& id : unkept) {
            std::error_code error;
            std::filesystem::remove(SecureStorageManager::payloadFileIn(folder, id), error);
        }
        co_await resumeOn(main);
        if (!alive.lock()) co_return std::vector<bool>(clips.size(), false);
    }
    if (back.empty()) co_return restored;
    noteContentBack(back);
    logger.notice("Put back the content of {} clips whose payload files were gone", {pub(back.size())});
    co_return restored;
}

void HistoryImportFiling::noteContentBack(const std::vector<std::string>& ids) {
    ClipHistory& clips = collaborators_.clips;
    if (std::none_of(ids.begin(), ids.end(), [&clips](const std::string& id) { return clips.lacksContent(id); })) {
        return;
    }
    clips.noteContentBack(ids);
    history_.recountClipsWithoutContent();
}

Task<bool> HistoryImportFiling::fileNewClipsTogether(
    std::vector<VelmoraItem> items, std::vector<std::pair<std::string, EncryptedData>> payloads,
    std::function<void(std::size_t index, const std::optional<HistoryRowWrite>& landed)> list) {
    co_await resumeOn(collaborators_.main);
    if (items.empty()) co_return true;
    if (items.size() != payloads.size()) throw std::invalid_argument("a clip without its payload");
    std::weak_ptr<bool> alive = alive_;
    const std::optional<std::filesystem::path> journal = importJournalPath();
    // Only a history that lives in history.sqlite already takes clips together: the first
    // write, which moves it there, and the writes while it moves go one by one as before.
    if (!collaborators_.launchLoad.isHistoryStoreCutOver() || history_.historyStoreCutOverTask() || !journal ||
        !history_.writeGateOpen()) {
        co_return false;
    }
    std::unordered_set<std::string> batchIDs;
    for (const VelmoraItem& item : items) {
        if (history_.holdsHistoryRowInMemory(item.id) || importIDsInFlight_.contains(item.id) ||
            !batchIDs.insert(item.id).second) {
            co_return false;
        }
    }

    const BatchIDsInFlight inFlight(alive, importBatchesInFlight_, importIDsInFlight_, std::move(batchIDs),
                                    batchesSettled_);
    const std::shared_ptr<ImportJournalBatches> journalBatches = journalBatchesAt(*journal);
    std::vector<std::string> payloadIDs;
    payloadIDs.reserve(payloads.size());
    for (const auto& payload : payloads) payloadIDs.push_back(payload.first);
    auto sealedPayloads = std::make_shared<std::vector<std::pair<std::string, EncryptedData>>>(std::move(payloads));
    auto placing = placeImportedPayloads(
        collaborators_.historyWriteQueue, collaborators_.historyWriteQueue, collaborators_.main, journalBatches,
        std::move(payloadIDs),
        [folder = collaborators_.payloadStore.encryptedDataDirectory(), sealedPayloads = std::move(sealedPayloads)] {
            // Written and flushed in one step: a sync pass's few files are not worth a hop.
            SecureStorageManager::writePayloadsTogether(folder, *sealedPayloads);
            return SecureStorageManager::PlacedPayloadFiles{};
        },
        logger_, std::make_shared<bool>(false));
    const std::optional<std::uint64_t> placed = co_await std::move(placing);
    if (!alive.lock()) co_return false;
    if (!placed) throw std::runtime_error("Velmora couldn't write the clips' files to your history folder.");

    // The files are durable: the rows may land now.
    const std::size_t count = items.size();
    Task<std::optional<std::vector<HistoryRowWrite>>> landing =
        landRowsTogether(std::make_shared<const std::vector<VelmoraItem>>(std::move(items)));
    std::optional<std::vector<HistoryRowWrite>> rowsLanded = co_await std::move(landing);
    const auto landed = std::make_shared<std::optional<std::vector<HistoryRowWrite>>>(std::move(rowsLanded));
    if (!alive.lock()) co_return false;
    const bool together = *landed && (*landed)->size() == count;
    if (!together) {
        logger_.notice("The rows of {} arrived clips did not land together; each is written on its own",
                       {pub(count)});
    }
    for (std::size_t k = 0; k < count; ++k) {
        list(k, together ? std::optional<HistoryRowWrite>((**landed)[k]) : std::nullopt);
    }
    // Every file stays: its row landed, or is queued behind a clip that is listed.
    auto settling =
        settleImportedPayloads(collaborators_.historyWriteQueue, collaborators_.main,
                               collaborators_.payloadStore.encryptedDataDirectory(), journalBatches, *placed, {});
    co_await std::move(settling);
    co_return true;
}

Task<std::optional<std::vector<HistoryRowWrite>>> HistoryImportFiling::landRowsTogether(
    std::shared_ptr<const std::vector<VelmoraItem>> items, std::vector<std::optional<TextScan>> scans, bool importing) {
    // The main executor outlives the filing: the wait below may end after it.
    Executor& main = collaborators_.main;
    std::vector<ClipboardHistoryMetadata> rows;
    rows.reserve(items->size());
    for (const VelmoraItem& item : *items) rows.push_back(ClipboardHistoryMetadata::fromItem(item));
    auto landed = std::make_shared<std::optional<std::vector<HistoryRowWrite>>>();
    if (!history_.writeGateOpen()) co_return std::nullopt;
    auto done = std::make_shared<HistoryWriteLink>();
    auto store = history_.historyStore();
    // Started once: the batch's rows move into the write, and its clips are shared with it.
    collaborators_.writes.start([this, importing, store, rows = std::move(rows), items = std::move(items),
                                 scans = std::move(scans), landed, done](std::shared_ptr<HistoryWriteLink> previous) mutable {
        return runImportedRows(std::move(previous), importing, store, std::move(rows), std::move(items),
                               std::move(scans), landed, done);
    });
    HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(done);
    co_await waiting;
    co_await resumeOn(main);
    co_return *landed;
}

Task<void> HistoryImportFiling::runImportedRows(std::shared_ptr<HistoryWriteLink> previous, bool importing,
                                                std::shared_ptr<HistoryRowStore> store,
                                                std::vector<ClipboardHistoryMetadata> rows,
                                                std::shared_ptr<const std::vector<VelmoraItem>> items,
                                                std::vector<std::optional<TextScan>> scans,
                                                std::shared_ptr<std::optional<std::vector<HistoryRowWrite>>> landed,
                                                std::shared_ptr<HistoryWriteLink> done) {
    std::weak_ptr<bool> alive = alive_;
    co_await HistoryWriteLink::after(std::move(previous));
    // An import's batch whose turn comes after a quit stopped the imports writes nothing: the quit
    // waits only for the batch whose rows were being written.
    const bool stoppedAtQuit = importing && alive.lock() && importsStopped_;
    if (alive.lock() && !stoppedAtQuit && history_.historyStore() == store &&
        collaborators_.removal.erasuresInFlight() == 0) {
        // Each overview's flag from its clip's scan: a secret found stays one (the registry only
        // learns), and nothing found stands while the registry has learned nothing since.
        std::vector<std::optional<bool>> secrets;
        if (!scans.empty()) {
            const std::uint64_t generation = HeuristicSecretRegistry::shared().generation();
            secrets.reserve(scans.size());
            for (std::size_t k = 0; k < scans.size(); ++k) {
                std::optional<bool> secret;
                if (const std::optional<TextScan>& scan = scans[k]) {
                    secret = scan->found || (scan->registryGeneration != generation &&
                                             SecretScanner::registryFinding((*items)[k].content).has_value());
                }
                secrets.push_back(secret);
            }
        }
        std::exception_ptr failure;
        try {
            // The first batch of an import defers the database's checkpoints until the import ends.
            std::shared_ptr<HistoryStore> database = importing ? store->database() : nullptr;
            if (database && checkpointsDeferredOn_.lock() != database) {
                checkpointsDeferredOn_ = database;
                auto deferring = database->deferCheckpoints();
                co_await std::move(deferring);
            }
            auto inserting = store->insertRows(std::move(rows), std::move(items), std::move(secrets));
            *landed = co_await std::move(inserting);
        } catch (...) {
            failure = std::current_exception();
            logger_.error("Failed to insert an import batch into history.sqlite: {}",
                          {pub(currentExceptionTypeName())});
        }
        if (alive.lock() && failure) {
            if (importing && ImportOutOfSpace::isOutOfSpace(failure)) importRowsRanOutOfSpace_ = true;
            history_.noteHistoryStoreWriteFailure(failure);
        }
    }
    done->finish();
}

Task<void> HistoryImportFiling::finishImportWrites() {
    co_await resumeOn(collaborators_.main);
    const bool filedABatch = std::exchange(importUnderWay_, false);
    if (filedABatch) history_.shareStoredRowsWithHeaderTable();
    std::shared_ptr<HistoryStore> database = checkpointsDeferredOn_.lock();
    checkpointsDeferredOn_.reset();
    if (!database) {
        // No log to fold in; the import's end is still told to those who waited for it.
        if (filedABatch) finishedImports.set(finishedImports.get() + 1);
        co_return;
    }
    // The main executor outlives the filing: the wait below may end after it.
    Executor& main = collaborators_.main;
    auto done = std::make_shared<HistoryWriteLink>();
    collaborators_.writes.start([database, done, logger = logger_](std::shared_ptr<HistoryWriteLink> previous) {
        return resumeCheckpointsAfter(std::move(previous), database, done, logger);
    });
    std::weak_ptr<bool> alive = alive_;
    HistoryWriteLink::Awaiter waiting = HistoryWriteLink::after(done);
    co_await waiting;
    co_await resumeOn(main);
    if (alive.lock()) finishedImports.set(finishedImports.get() + 1);
}

Task<void> HistoryImportFiling::stopImportsForQuit() {
    if (!importsStopped_ && importBatchesInFlight_ > 0) {
        logger_.info("The import under way stops at the quit: {} batches being filed end first",
                     {pub(importBatchesInFlight_)});
    }
    importsStopped_ = true;
    return importBatchesSettledWhile(alive_);
}

Task<void> HistoryImportFiling::importBatchesSettledWhile(std::weak_ptr<bool> alive) {
    if (!alive.lock()) co_return;
    co_await resumeOn(collaborators_.main);
    if (!alive.lock() || importBatchesInFlight_ == 0) co_return;
    if (!batchesSettled_) batchesSettled_ = std::make_shared<HistoryWriteLink>();
    // The filing holds the link; it ends this wait too if the filing goes first.
    HistoryWriteLink::Awaiter settling = HistoryWriteLink::after(batchesSettled_);
    co_await settling;
    if (alive.lock()) logger_.info("The import batches under way at the quit have ended");
}

Task<std::size_t> HistoryImportFiling::sweepInterruptedImportWhile(std::weak_ptr<bool> alive) {
    // Nothing of the filing is touched before it is known to be there.
    if (!alive.lock()) co_return 0;
    co_await resumeOn(collaborators_.main);
    if (!alive.lock()) co_return 0;
    const std::optional<std::filesystem::path> journal = importJournalPath();
    const bool importLeft = journal && importBatchesInFlight_ == 0 && ImportBatchJournal::read(*journal);
    const std::shared_ptr<CopyPayloadJournal> copies = collaborators_.copyJournal;
    const std::unordered_set<std::string> copiesLeft =
        copies ? copies->leftByEarlierRun() : std::unordered_set<std::string>{};
    if (!importLeft && copiesLeft.empty()) {
        if (copies) copies->earlierRunSwept();
        co_return 0;
    }
    // The ids come from the store's own connection, on its queue.
    std::shared_ptr<HistoryRowStore> store = history_.historyStore();
    std::shared_ptr<HistoryStore> database = store ? store->database() : nullptr;
    std::optional<std::unordered_set<std::string>> rowIDs;
    if (database) {
        try {
            auto reading = database->allClipMetaRows();
            const std::vector<HistoryStore::StoredMetaRow> rows = co_await std::move(reading);
            rowIDs.emplace();
            for (const auto& row : rows) rowIDs->insert(row.id);
        } catch (...) {
            logger_.error("The rows of history.sqlite could not be read to sweep an import or a copy cut short ({}); "
                          "their payload files are kept until the next launch",
                          {pub(currentExceptionTypeName())});
            rowIDs.reset();
        }
        co_await resumeOn(collaborators_.main);
        if (!alive.lock()) co_return 0;
    }
    const std::filesystem::path payloads = collaborators_.payloadStore.encryptedDataDirectory();
    const auto payloadFileOf = [&payloads](const std::string& id) {
        return SecureStorageManager::isValidIdentifier(id) ? SecureStorageManager::payloadFileIn(payloads, id)
                                                           : std::filesystem::path();
    };
    std::size_t removed = 0;
    if (importLeft && importBatchesInFlight_ == 0) {
        const ImportBatchJournal::SweepResult swept = ImportBatchJournal::sweep(
            *journal, payloadFileOf,
            [&rowIDs] {
                // Rows that cannot be read: the files may be all that is left of their clips, so none goes.
                if (!rowIDs) throw std::runtime_error("the rows of history.sqlite could not be read");
                return *rowIDs;
            },
            // A clip the history holds needs its file even before its row lands: one the launch made
            // again from its payload file, when history.sqlite was found empty or damaged.
            [this](const std::string& id) { return history_.holdsHistoryRowInMemory(id); });
        if (swept.found && rowIDs) {
            logger_.info("An import cut short left {} payload files without a row; they were removed",
                         {pub(swept.removed)});
        }
        removed += swept.removed;
    }
    // Without the rows, the lines stay for the next launch and so do the files.
    if (!copiesLeft.empty() && rowIDs) {
        std::size_t copiesRemoved = 0;
        for (const std::string& id : copiesLeft) {
            if (rowIDs->contains(id) || history_.holdsHistoryRowInMemory(id) || copies->inFlight(id)) continue;
            std::error_code error;
            if (std::filesystem::remove(payloadFileOf(id), error)) ++copiesRemoved;
        }
        copies->earlierRunSwept();
        if (copiesRemoved > 0) {
            logger_.info("{} copies cut short before their rows landed left payload files; they were removed",
                         {pub(copiesRemoved)});
        }
        removed += copiesRemoved;
    }
    co_return removed;
}

} // namespace velmora
