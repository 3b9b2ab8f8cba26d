#include "app/history/transfer/ClipboardHistoryTransfer.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistorySyncIngest.hpp"
#include "app/history/HistoryImportFiling.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/history/ImportPreparationGate.hpp"
#include "app/history/ImportedClip.hpp"
#include "app/history/transfer/HistoryImportDestination.hpp"
#include "app/model/ClipboardSyncPayload.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FreedMemory.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ForEachOnThreads.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#include <sched.h>

namespace velmora {

namespace {

const Logger transferLogger{"ClipboardHistoryTransfer"};

// Letter case ignored: ASCII at once (clip ids are UUIDs), anything else by Unicode case folding.
bool transferIDsMatch(std::string_view a, std::string_view b) {
    if (a.size() == b.size()) {
        bool ascii = true;
        bool equal = true;
        for (std::size_t i = 0; i < a.size() && equal; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            if (x >= 0x80 || y >= 0x80) {
                ascii = false;
                break;
            }
            equal = (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
        }
        if (ascii) return equal;
    } else {
        const auto isASCII = [](std::string_view text) {
            return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        };
        if (isASCII(a) && isASCII(b)) return false;
    }
    return Text::caseInsensitiveCompare(a, b) == 0;
}

std::string transferUpperASCII(std::string_view id) {
    std::string upper(id);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return upper;
}

bool transferIsASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A clip sealed (unless sealing failed) and read ahead of its filing.
struct SealedImportClip final : PreparedImportClip {
    // The sealed payload's file text; none when sealing failed.
    std::optional<std::string> sealedFile;
    std::int64_t payloadBytes = 0;
    ImportedClipAnalysis analysis;
};

// The most threads that make the clips of one batch ready at once, the caller's
// included, and the fewest clips worth one more of them. One of the cores the
// process may run on is left to the main thread and the history's writers,
// which file the batch before.
constexpr std::size_t mostPreparingThreads = 8;
constexpr std::size_t clipsPerPreparingThread = 16;

// The cores this process may run on.
std::size_t preparingCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs `work` on every clip, spread over the machine's cores (bounded): each
// clip is worked on once, by one thread, and its result stays in its place. The
// first error any thread met is thrown once every thread has stopped.
template <typename Work>
void prepareOnCores(std::vector<HistoryImportClip>& clips, const Work& work) {
    const std::size_t cores = preparingCores();
    const std::size_t threads = std::min({cores > 1 ? cores - 1 : 1, mostPreparingThreads,
                                          (clips.size() + clipsPerPreparingThread - 1) / clipsPerPreparingThread});
    forEachOnThreads(clips.size(), threads, [&clips, &work](std::size_t i) { work(clips[i]); });
}

// The payload carries the clip's own dates, as a copy's does, for a row lost with
// history.sqlite to come back with them.
void withRowDates(ClipboardData& data, const HistoryImportRow& row) {
    data.capturedAt = row.createdAt;
    data.contentModifiedAt = row.modifiedAt;
}

} // namespace

ClipboardHistoryTransfer::ClipboardHistoryTransfer(History history, EncryptionManager& encryption)
    : history_(history), filing_(history.filing), encryption_(encryption),
      preparationGate_(history.filing.importPreparationGate()) {}

std::vector<HistoryExportRow> ClipboardHistoryTransfer::exportRows() const {
    std::vector<HistoryExportRow> rows;
    rows.reserve(history_.clips.items().size() + history_.clips.unloadedRows().size());
    for (const VelmoraItem& item : history_.clips.items()) {
        HistoryExportRow row;
        row.id = item.id;
        row.createdAt = item.timestamp;
        row.pinned = item.isPinned;
        row.pinnedAt = item.pinnedAt;
        row.kind = item.kind;
        row.modifiedAt = item.contentModifiedAt;
        if (item.metadata) {
            row.category = item.metadata->category;
            row.sourceApp = item.metadata->sourceApplication;
        }
        row.title = item.title;
        row.linkTitle = item.linkTitle;
        row.note = item.note;
        rows.push_back(std::move(row));
    }
    for (const ClipboardHistoryMetadata& stored : history_.clips.unloadedRows()) {
        HistoryExportRow row;
        row.id = stored.id;
        row.createdAt = stored.timestamp;
        row.pinned = stored.isPinned;
        row.pinnedAt = stored.pinnedAt;
        row.kind = stored.kind;
        row.modifiedAt = stored.contentModifiedAt;
        row.category = stored.category;
        row.sourceApp = stored.sourceApplication();
        rows.push_back(std::move(row));
    }
    return rows;
}

Task<ClipboardData> ClipboardHistoryTransfer::exportPayload(std::string id) {
    auto reading = history_.copyBack.retrieveClipboardData(std::move(id));
    co_return co_await std::move(reading);
}

void ClipboardHistoryTransfer::HeldIndex::note(const std::string& id, const std::string& checksum) {
    if (!checksum.empty()) checksums.insert(checksum);
    if (transferIsASCII(id)) {
        asciiIDs.insert(transferUpperASCII(id));
    } else {
        otherIDs.push_back(id);
    }
}

bool ClipboardHistoryTransfer::heldIndexIsCurrent() const {
    return held_ && held_->listRevision == history_.clips.listRevision() &&
           held_->unloadedRowsChanges == history_.clips.unloadedRowsChanges() &&
           held_->withoutContent == history_.clips.idsWithoutContent();
}

const ClipboardHistoryTransfer::HeldIndex& ClipboardHistoryTransfer::heldIndex() const {
    if (heldIndexIsCurrent()) return *held_;
    held_.reset();
    HeldIndex index;
    // A row whose content is gone holds its id, not its content: a clip of that content under
    // another id is no repeat of it.
    index.withoutContent = history_.clips.idsWithoutContent();
    static const std::string noChecksum;
    const auto contentOf = [&index](const std::string& id, const std::string& checksum) -> const std::string& {
        return !index.withoutContent->empty() && index.withoutContent->contains(id) ? noChecksum : checksum;
    };
    for (const VelmoraItem& item : history_.clips.items()) index.note(item.id, contentOf(item.id, item.checksum));
    for (const ClipboardHistoryMetadata& stored : history_.clips.unloadedRows()) {
        const std::string id = stored.id;
        index.note(id, contentOf(id, stored.checksum));
    }
    index.listRevision = history_.clips.listRevision();
    index.unloadedRowsChanges = history_.clips.unloadedRowsChanges();
    held_.emplace(std::move(index));
    return *held_;
}

void ClipboardHistoryTransfer::noteListed(const ImportedBatchListing& listing) {
    // Kept only when the index stood for the list just before and the batch is all that changed.
    if (!held_ || held_->listRevision != listing.listRevisionBefore ||
        held_->unloadedRowsChanges != listing.unloadedRowsChangesBefore || listing.removedAny) {
        held_.reset();
        return;
    }
    for (const auto& [id, checksum] : listing.listed) held_->note(id, checksum);
    held_->listRevision = history_.clips.listRevision();
    held_->unloadedRowsChanges = history_.clips.unloadedRowsChanges();
}

bool ClipboardHistoryTransfer::importHolds(const std::string& id, const std::string& contentHash) const {
    if (hashesInFlight_.contains(contentHash) || (transferIsASCII(id) && idsInFlight_.contains(transferUpperASCII(id)))) {
        return true;
    }
    const HeldIndex& index = heldIndex();
    if (index.checksums.contains(contentHash)) return true;
    if (transferIsASCII(id)) {
        if (index.asciiIDs.contains(transferUpperASCII(id))) return true;
        // An ASCII id matches a stored non-ASCII one only by Unicode case folding.
        return std::any_of(index.otherIDs.begin(), index.otherIDs.end(),
                           [&id](const std::string& other) { return transferIDsMatch(other, id); });
    }
    // Rare: the full compare over the history.
    for (const VelmoraItem& item : history_.clips.items()) {
        if (transferIDsMatch(item.id, id)) return true;
    }
    for (const ClipboardHistoryMetadata& stored : history_.clips.unloadedRows()) {
        if (transferIDsMatch(stored.id.unpacked(), id)) return true;
    }
    return false;
}

bool ClipboardHistoryTransfer::importRestoresContent(const std::string& id, const std::string& contentHash) const {
    return filing_.restoresContent(id, contentHash);
}

std::optional<EncryptedData> ClipboardHistoryTransfer::sealForImport(const std::string& id, const ClipboardData& data,
                                                                     std::int64_t& payloadBytes) const {
    try {
        const std::string encoded = data.encode();
        payloadBytes = static_cast<std::int64_t>(encoded.size());
        return encryption_.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        transferLogger.error("Imported clip {} was not kept: its payload could not be sealed ({})",
                             {pub(id), pub(currentExceptionTypeName())});
        return std::nullopt;
    }
}

Task<bool> ClipboardHistoryTransfer::importItem(std::string id, ClipboardData data, HistoryImportRow row) {
    withRowDates(data, row);
    std::int64_t payloadBytes = 0;
    std::optional<EncryptedData> sealed = sealForImport(id, data, payloadBytes);
    if (!sealed) co_return false;
    SyncItemMutableState state;
    state.isPinned = row.pinned;
    if (row.pinned) state.pinnedAt = row.pinnedAt;
    state.category = row.category;
    state.kind = row.kind;
    std::vector<std::string> contentTypes;
    for (ClipboardContentType type : data.contentTypes.members()) contentTypes.emplace_back(rawValue(type));
    auto ingesting = history_.syncIngest.ingestSyncedItem(id, std::move(*sealed), 1, row.createdAt,
                                                            std::move(contentTypes), std::move(state));
    co_await std::move(ingesting);
    for (const VelmoraItem& item : history_.clips.items()) {
        if (item.id == id) co_return true;
    }
    co_return false;
}

std::optional<ImportedClip> ClipboardHistoryTransfer::sealedForFiling(HistoryImportClip& clip) const {
    ImportedClip sealedClip;
    if (auto* prepared = dynamic_cast<SealedImportClip*>(clip.prepared.get())) {
        if (!prepared->sealedFile) return std::nullopt;
        sealedClip.sealedFile = std::move(prepared->sealedFile);
        sealedClip.payloadBytes = prepared->payloadBytes;
        sealedClip.analysis = std::move(prepared->analysis);
    } else {
        withRowDates(clip.data, clip.row);
        std::optional<EncryptedData> sealed = sealForImport(clip.id, clip.data, sealedClip.payloadBytes);
        if (!sealed) return std::nullopt;
        sealedClip.sealed = std::move(*sealed);
    }
    sealedClip.id = std::move(clip.id);
    return sealedClip;
}

Task<std::vector<bool>> ClipboardHistoryTransfer::restoreImportedContent(std::vector<HistoryImportClip> clips) {
    std::vector<bool> restored(clips.size(), false);
    std::vector<ImportedClip> sealedClips;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        std::optional<ImportedClip> sealedClip = sealedForFiling(clips[i]);
        if (!sealedClip) continue;
        sealedClips.push_back(std::move(*sealedClip));
        positions.push_back(i);
    }
    if (sealedClips.empty()) co_return restored;
    auto restoring = filing_.restoreImportedContent(std::move(sealedClips));
    const std::vector<bool> back = co_await std::move(restoring);
    for (std::size_t k = 0; k < positions.size() && k < back.size(); ++k) restored[positions[k]] = back[k];
    // Clips that paste again change what the history shows: told at the import's end.
    if (std::find(back.begin(), back.end(), true) != back.end()) history_.syncIngest.importChangedHistory();
    co_return restored;
}

void ClipboardHistoryTransfer::prepareImport(std::vector<HistoryImportClip>& clips) const {
    const bool prepared = preparationGate_->runOpen([&] {
        prepareOnCores(clips, [this](HistoryImportClip& clip) {
            withRowDates(clip.data, clip.row);
            auto ready = std::make_shared<SealedImportClip>();
            if (std::optional<EncryptedData> sealed = sealForImport(clip.id, clip.data, ready->payloadBytes)) {
                ready->sealedFile = SecureStorageManager::payloadFileText(*sealed);
            }
            if (ready->sealedFile) {
                std::optional<std::string> knownHash;
                if (!clip.contentHash.empty()) knownHash = clip.contentHash;
                ready->analysis = filing_.analyseImportedClip(clip.data, clip.row.category, std::move(knownHash));
            }
            clip.prepared = std::move(ready);
        });
    });
    // The history has gone (the app is quitting): nothing more is read ahead for it.
    if (!prepared) throw CancelledError();
}

Task<std::vector<bool>> ClipboardHistoryTransfer::importBatch(std::vector<HistoryImportClip> clips) {
    std::vector<bool> kept(clips.size(), false);
    std::vector<ImportedClip> sealedClips;
    std::vector<std::size_t> positions;
    sealedClips.reserve(clips.size());
    for (std::size_t i = 0; i < clips.size(); ++i) {
        HistoryImportClip& clip = clips[i];
        std::optional<ImportedClip> sealed = sealedForFiling(clip);
        if (!sealed) continue;
        ImportedClip& sealedClip = *sealed;
        sealedClip.data = std::move(clip.data);
        sealedClip.createdAt = clip.row.createdAt;
        sealedClip.pinned = clip.row.pinned;
        if (clip.row.pinned) sealedClip.pinnedAt = clip.row.pinnedAt;
        sealedClip.kind = clip.row.kind;
        sealedClip.category = std::move(clip.row.category);
        sealedClip.modifiedAt = clip.row.modifiedAt;
        sealedClip.sourceApplication = std::move(clip.row.sourceApp);
        sealedClips.push_back(std::move(sealedClip));
        positions.push_back(i);
    }
    // Until the batch is listed, another batch filed meanwhile finds its clips here.
    std::vector<std::pair<std::string, std::string>> inFlight;
    inFlight.reserve(sealedClips.size());
    for (ImportedClip& clip : sealedClips) {
        if (!clip.analysis) clip.analysis = filing_.analyseImportedClip(clip.data, clip.category);
        inFlight.emplace_back(transferUpperASCII(clip.id), clip.analysis->contentHash);
        idsInFlight_.insert(inFlight.back().first);
        hashesInFlight_.insert(inFlight.back().second);
    }
    auto filing = filing_.fileImportedClips(std::move(sealedClips),
                                            [this](const ImportedBatchListing& listing) { noteListed(listing); });
    std::vector<bool> filed;
    // A batch the history refused is no longer in flight either; the refusal goes on to the import.
    std::exception_ptr refused;
    try {
        filed = co_await std::move(filing);
    } catch (...) {
        refused = std::current_exception();
    }
    for (const auto& [id, hash] : inFlight) {
        idsInFlight_.erase(idsInFlight_.find(id));
        hashesInFlight_.erase(hashesInFlight_.find(hash));
    }
    if (refused) std::rethrow_exception(refused);
    for (std::size_t k = 0; k < filed.size() && k < positions.size(); ++k) kept[positions[k]] = filed[k];
    co_return kept;
}

Task<void> ClipboardHistoryTransfer::finishImport() {
    auto finishing = filing_.finishImportWrites();
    co_await std::move(finishing);
    // What the history held is looked up again by the next import: the index of every id and
    // content hash goes with this one, and with the batches' items, files and rows its pages go
    // back to the system.
    held_.reset();
    handFreedMemoryBack();
    HistorySyncIngest& ingest = history_.syncIngest;
    if (!ingest.passChangedHistory) co_return;
    ingest.passChangedHistory = false;
    // No reason: unlike sync's own ingest ("peerSync"), the imported clips are a
    // change made on this computer, which sync passes on.
    history_.changes.historyDidChange({HistoryChangeReason::unstated});
}

} // namespace velmora
