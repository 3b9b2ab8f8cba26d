#include "app/history/HistoryStoreRecovery.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/CopyPayloadJournal.hpp"
#include "app/history/ErasedClipRecord.hpp"
#include "app/history/ErasureInFlight.hpp"
#include "app/history/HeldIDIndex.hpp"
#include "app/history/HistoryIndexCodec.hpp"
#include "app/history/HistoryNotices.hpp"
#include "app/history/HistoryRowStore.hpp"
#include "app/history/HistoryStoreRepair.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/HistoryStoreWrites.hpp"
#include "app/history/ImportBatchJournal.hpp"
#include "app/history/PayloadFolderAgreement.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/history/RecentlyDeletedBin.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreSalvage.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Whether the record of erased clips names every clip taken out of the history since the payload
// files were last judged: false for a history an earlier version kept without one.
bool erasuresOnRecord(const HistoryStoreRecovery::Collaborators& with) {
    return with.erasedClips && with.erasedClips->complete();
}

// Whether every payload file in the folder has its row: one the store holds (`storeIDs`), one
// the launch held otherwise (`heldIDs`), or a copy of this run (in flight, or settled since the
// launch began, its row landed after the read or waiting for the load).
// A launch that finds the folder and the store as the last reading that found them agreeing
// recorded them (PayloadFolderAgreement) reads nothing more; nor does one whose temporaries'
// sweep read the folder as it still stands and found a file for exactly the store's rows
// (SecureStorageManager::takeLaunchListing). Otherwise each name is asked as
// the folder is read, against the rows as the read left them, without a copy of either (a long
// history holds many); when every one had its row in the store, and every opened row its file,
// that is recorded. The opened rows the folder holds no file for are put in
// `rowsWithoutTheirFiles` (a record or a listing that agrees names none). False too when the
// folder could not be read. With a complete record of erased clips, the ids it named that have a
// row again or whose payload file is gone are let go, as the full judgement does.
bool everyPayloadFileHasItsRow(const HistoryStoreRecovery::Collaborators& with, const std::filesystem::path& dataFolder,
                               const std::unordered_set<std::string>& heldIDs, const HeldStoreIDs& storeIDs,
                               std::vector<std::string>& rowsWithoutTheirFiles) {
    // The store's ids are digested first (those the launch read opened, by the read when it
    // did): a record that still names the folder and the store as they stand ends the check
    // there, without an index of the ids.
    PayloadFolderAgreement::StoreDigest digest;
    if (storeIDs.entriesDigest) {
        digest = *storeIDs.entriesDigest;
    } else if (storeIDs.entries) {
        digest = HeldStoreIDs::digestOf(*storeIDs.entries);
    }
    for (const auto& id : storeIDs.unopened) digest.add(id);
    const PayloadFolderAgreement agreement(dataFolder, with.payloadStore.encryptedDataDirectory());
    const std::optional<PayloadFolderAgreement::Stamp> before = agreement.now(digest);
    if (before && agreement.recorded(*before)) return true;
    // The launch's sweep read the folder at the launch's start. While the folder stands as it
    // was read, and it held a payload file for exactly the store's rows (their ids digested
    // alike), every file has its row: neither the folder nor the store's ids are read again.
    if (const std::optional<SecureStorageManager::LaunchListing> listed = with.payloadStore.takeLaunchListing();
        listed && before && listed->folder == before->folder && listed->identifiers == digest) {
        if (const std::shared_ptr<ErasedClipRecord>& record = with.erasedClips) {
            const std::unordered_set<std::string> named = record->erasedIDs();
            // An id named has its row again exactly when its payload file is there: either way
            // it is let go, as below.
            (void)record->letGo([&named](const std::string& id) { return named.contains(id); });
        }
        agreement.record(*before, digest, with.clock.wallNow());
        return true;
    }
    const std::size_t stored = storeIDs.entries ? storeIDs.entries->size() : 0;
    HeldIDIndex inStore(stored + storeIDs.unopened.size());
    // The rows that opened come first in the index; whether each has its file is marked as
    // the folder is read.
    if (storeIDs.entries) {
        for (const auto& entry : *storeIDs.entries) inStore.add(entry.row.id.unpacked());
    }
    const std::size_t opened = inStore.size();
    for (const auto& id : storeIDs.unopened) inStore.add(id);
    std::vector<bool> fileFound(opened, false);
    const CopyPayloadJournal* copies = with.copyJournal.get();
    bool lacking = false;
    bool outsideTheStore = false;
    const auto hasItsRow = [&](std::string_view id) {
        if (const std::optional<std::size_t> entry = inStore.entryOf(id)) {
            if (*entry < opened) fileFound[*entry] = true;
            return true;
        }
        outsideTheStore = true;
        const std::string named(id);
        if (heldIDs.contains(named) || (copies && copies->copiedThisRun(named))) return true;
        lacking = true;
        return false;
    };
    const bool read = with.payloadStore.eachStoredClipIdentifier(hasItsRow);
    if (!read || lacking) return false;
    for (std::size_t entry = 0; entry < opened; ++entry) {
        if (!fileFound[entry]) rowsWithoutTheirFiles.emplace_back(inStore.idAt(entry));
    }
    if (const std::shared_ptr<ErasedClipRecord>& record = with.erasedClips) {
        const std::unordered_set<std::string> named = record->erasedIDs();
        SecureStorageManager& payloads = with.payloadStore;
        (void)record->letGo([&](const std::string& id) {
            return named.contains(id) &&
                   (inStore.contains(id) || heldIDs.contains(id) || !payloads.payloadIsStored(id));
        });
    }
    // A row without its file keeps the folder from being recorded: each launch reads it again
    // and tells of every such row, until none is left.
    if (before && !outsideTheStore && rowsWithoutTheirFiles.empty()) {
        agreement.record(*before, digest, with.clock.wallNow());
    } else {
        agreement.forget();
    }
    return true;
}

// What the rows a history lost are made again from, before it is loaded: every payload file
// but those of this run's copies (their rows are to come), less those of the clips taken out of
// the history on purpose (the record of erased clips, the user's deletions) or kept in Recently
// Deleted. Until the record is complete, those sealed before the last clear stay out too, as an
// earlier version judged them. Read on main; the bin's own file is added on the write queue.
HistoryStoreRepair::PayloadFiles payloadFilesBeforeTheLoad(const HistoryStoreRecovery::Collaborators& with) {
    HistoryStoreRepair::PayloadFiles files;
    files.list = [&storage = with.payloadStore, copies = with.copyJournal] {
        std::optional<std::vector<std::string>> listed = storage.storedClipIdentifiersIfListed();
        if (listed && copies) {
            std::erase_if(*listed, [&copies](const std::string& id) { return copies->copiedThisRun(id); });
        }
        return listed;
    };
    files.open = [&storage = with.payloadStore, &encryption = with.encryption](const std::string& id) {
        const EncryptedData sealed = storage.readStoredPayload(id);
        return std::pair<Date, Bytes>(sealed.timestamp, encryption.decrypt(sealed));
    };
    if (with.deletedVersions) {
        for (const auto& [id, version] : with.deletedVersions()) files.removed.insert(id);
    }
    for (const auto& id : RecentlyDeletedRow::recentlyDeletedIDs(with.recentlyDeleted.rows.get()))
        files.removed.insert(id);
    if (with.erasedClips) files.removed.merge(with.erasedClips->erasedIDs());
    if (!erasuresOnRecord(with)) files.lastClearedAt = HistoryClearRecord::load(with.settings);
    // A copy killed before its row landed was never saved: its file is swept after the load.
    if (with.copyJournal) {
        for (const auto& id : with.copyJournal->leftByEarlierRun()) files.removed.insert(id);
    }
    return files;
}

// The clips kept in Recently Deleted own their payload files: none comes back as a history row.
// False when the bin's file is there and does not read: then every payload is left alone.
bool addKeptInRecentlyDeletedFile(HistoryStoreRepair::PayloadFiles& files,
                                  const HistoryStoreRecovery::Collaborators& with, const Logger& logger) {
    const std::optional<std::filesystem::path>& binFile = with.recentlyDeleted.fileURL();
    EncryptionManager& encryption = with.encryption;
    const HistoryIndexCodec::Opener binOpener = [&encryption](const EncryptedData& envelope) {
        return encryption.decrypt(envelope);
    };
    try {
        if (binFile && std::filesystem::exists(std::filesystem::symlink_status(*binFile))) {
            const auto bytes = QuarantinedIndexRecovery::readWholeFile(*binFile);
            if (!bytes) throw std::runtime_error("recently-deleted.json could not be read");
            for (const auto& id :
                 RecentlyDeletedRow::recentlyDeletedIDs(RecentlyDeletedFile::decode(*bytes, binOpener))) {
                files.removed.insert(id);
            }
        }
    } catch (...) {
        logger.error("Recently Deleted could not be read ({}); no clip is made again from its payload file",
                     {pub(currentExceptionTypeName())});
        return false;
    }
    return true;
}

} // namespace

HistoryStoreRecovery::HistoryStoreRecovery(HistoryStoreWriter& store, Collaborators collaborators)
    : store_(store), collaborators_(std::move(collaborators)) {
    store_.reportStoreTo(*this);
}

HistoryStoreRecovery::~HistoryStoreRecovery() = default;

bool HistoryStoreRecovery::keyAvailable() const {
    return collaborators_.activeKeyAvailable ? collaborators_.activeKeyAvailable() : true;
}

void HistoryStoreRecovery::raiseHistoryStoreAttention(HistoryStoreAttention attention) {
    if (historyStoreAttention.get() == attention) return;
    // The notice names files and counts, never a clip's content.
    logger_.notice("History notice: {}", {pub(attention.message())});
    historyStoreAttention.set(std::move(attention));
    collaborators_.notifications.post(HistoryNotices::historyStoreAttentionRaised);
}

void HistoryStoreRecovery::acknowledgeHistoryStoreAttention() {
    const auto& attention = historyStoreAttention.get();
    if (!attention || attention->kind == HistoryStoreAttention::Kind::unavailable) return;
    historyStoreAttention.set(std::nullopt);
}

void HistoryStoreRecovery::raiseClipsThatDoNotOpen(std::int64_t count) {
    if (count < 1 || historyStoreAttention.get()) return;
    HistoryStoreAttention attention;
    attention.kind = HistoryStoreAttention::Kind::clipsDoNotOpen;
    attention.unopenedClips = count;
    raiseHistoryStoreAttention(std::move(attention));
}

void HistoryStoreRecovery::raiseClipsWithoutContent(std::int64_t count) {
    if (count < 1 || historyStoreAttention.get()) return;
    HistoryStoreAttention attention;
    attention.kind = HistoryStoreAttention::Kind::clipsWithoutContent;
    attention.unopenedClips = count;
    raiseHistoryStoreAttention(std::move(attention));
}

void HistoryStoreRecovery::noteClipsWithoutContentLeft(std::int64_t left) {
    const auto& shown = historyStoreAttention.get();
    if (!shown || shown->kind != HistoryStoreAttention::Kind::clipsWithoutContent) return;
    if (left == shown->unopenedClips) return;
    if (left < 1) {
        logger_.notice("No clip of the history is without its content any more");
        historyStoreAttention.set(std::nullopt);
    } else {
        HistoryStoreAttention attention = *shown;
        attention.unopenedClips = left;
        logger_.notice("History notice now: {}", {pub(attention.message())});
        historyStoreAttention.set(std::move(attention));
    }
    collaborators_.notifications.post(HistoryNotices::historyStoreAttentionRecounted);
}

void HistoryStoreRecovery::noteClipsThatDoNotOpenErased() {
    const auto& shown = historyStoreAttention.get();
    if (!shown || shown->kind != HistoryStoreAttention::Kind::clipsDoNotOpen) return;
    logger_.notice("The clips that did not open were erased: their notice goes");
    historyStoreAttention.set(std::nullopt);
    collaborators_.notifications.post(HistoryNotices::historyStoreAttentionRecounted);
}

bool HistoryStoreRecovery::showsHistoryStoreUnavailable() const {
    const auto& attention = historyStoreAttention.get();
    return attention && attention->kind == HistoryStoreAttention::Kind::unavailable;
}

void HistoryStoreRecovery::historyStoreOpenFailed(std::exception_ptr failure) {
    lastHistoryStoreOpenFailure_ = std::move(failure);
    if (quietHistoryStoreOpen_) {
        logger_.debug("history.sqlite still does not open ({})", {pub(exceptionTypeName(lastHistoryStoreOpenFailure_))});
    } else {
        logger_.error("Could not open history.sqlite ({})", {pub(exceptionTypeName(lastHistoryStoreOpenFailure_))});
    }
}

bool HistoryStoreRecovery::raiseDamagedStoreSetAside(const std::vector<ClipboardHistoryMetadata>& restored) {
    auto repaired = std::move(damagedStoreSetAside_);
    damagedStoreSetAside_.reset();
    const auto readable = std::exchange(damagedStoreReadableIDs_, {});
    const auto rebuilt = std::exchange(damagedStoreRebuiltIDs_, {});
    const auto undated = std::exchange(damagedStoreUndatedIDs_, {});
    if (!repaired) return false;
    // Only the rows that landed count, each by the source its row came from.
    std::unordered_set<std::string> landed;
    for (const auto& row : restored) {
        landed.insert(row.id);
        if (rebuilt.contains(row.id)) {
            ++repaired->fromPayloadFiles;
            if (undated.contains(row.id)) ++repaired->undatedFromPayloadFiles;
        } else if (readable.contains(row.id)) {
            ++repaired->fromDamagedFile;
        }
    }
    // A row read from the damaged file that did not land is a clip lost with its payload
    // file, unless the user had deleted it.
    std::unordered_set<std::string> deleted;
    if (collaborators_.deletedVersions) {
        for (const auto& [id, version] : collaborators_.deletedVersions()) deleted.insert(id);
    }
    for (const auto& id : readable) {
        if (landed.contains(id) || deleted.contains(id) || collaborators_.payloadStore.payloadIsStored(id)) continue;
        ++repaired->withoutPayload;
    }
    // A store found empty is told of only when clips came back into it.
    if (repaired->kind == HistoryStoreAttention::Kind::emptyStoreRebuilt && repaired->fromPayloadFiles == 0 &&
        repaired->broughtEveryPayloadBack()) {
        return false;
    }
    if (repaired->withoutPayload > 0) {
        logger_.error("{} clip rows read from the damaged history.sqlite have no payload file and could not be "
                      "recovered",
                      {pub(repaired->withoutPayload)});
    }
    raiseHistoryStoreAttention(std::move(*repaired));
    return true;
}

Task<bool> HistoryStoreRecovery::handleUnreadableHistoryStore(const std::exception_ptr& failure) {
    if (HistoryStoreSalvage::showsDamage(failure)) {
        Task<bool> settingAside = setAsideDamagedHistoryStore();
        co_return co_await std::move(settingAside);
    }
    if (HistoryStoreSalvage::mayPass(failure)) {
        scheduleHistoryStoreReopen();
        co_return false;
    }
    logger_.error("history.sqlite is left unread and is not tried again this session");
    co_return false;
}

Task<bool> HistoryStoreRecovery::setAsideDamagedHistoryStore() {
    std::weak_ptr<bool> alive = alive_;
    const std::optional<std::filesystem::path> url = collaborators_.storeURL;
    if (!url) co_return false;
    if (!keyAvailable()) {
        logger_.error("history.sqlite is damaged and the key is not available to read what is left of it; left it in "
                      "place");
        co_return false;
    }
    Executor& main = collaborators_.main;
    EncryptionManager& encryption = collaborators_.encryption;
    // The damaged database is let go before its files move.
    damagedStoreReplaced_ = true;
    if (auto store = store_.detachStore()) {
        collaborators_.storeWrites.storeDetached();
        Task<void> closing = store->close();
        co_await std::move(closing);
        co_await resumeOn(main);
        if (!alive.lock()) co_return false;
    }
    const Date at = Date::fromTimePoint(collaborators_.clock.wallNow());
    const HistoryStoreEnvelope::OpenFunction open = [&encryption](std::span<const std::uint8_t> blob,
                                                                  std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
    const HistoryStoreRepair::Seal seal = [&encryption](std::span<const std::uint8_t> plaintext) {
        return encryption.encrypt(plaintext, HistoryIndexCodec::sealedLabel());
    };
    // Before the history is loaded nothing here holds the rows the file lost:
    // they are made again from the clips' payload files. Once it is loaded,
    // every clip is held in memory, and a payload without a row is a removed
    // clip whose erasure did not finish.
    std::optional<HistoryStoreRepair::PayloadFiles> payloads;
    if (!collaborators_.load.isHistoryLoaded) payloads = payloadFilesBeforeTheLoad(collaborators_);
    // On the history write queue: the set-aside copy is one of the history's files.
    co_await resumeOn(collaborators_.historyWriteQueue);
    std::optional<HistoryStoreRepair::Outcome> outcome;
    std::string failure;
    if (payloads && !addKeptInRecentlyDeletedFile(*payloads, collaborators_, logger_)) payloads.reset();
    try {
        outcome = HistoryStoreRepair::setAsideDamaged(*url, at, open, seal, payloads);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_await resumeOn(main);
    if (!alive.lock()) co_return false;
    if (!outcome) {
        logger_.error("history.sqlite is damaged and could not be set aside ({}); left it in place, unread",
                      {pub(failure)});
        co_return false;
    }
    const std::string name = outcome->setAside.filename().string();
    logger_.error("history.sqlite was damaged: moved it aside to {} (kept, not deleted); {} of its clip rows still "
                  "open and {} rows it lost are made again from their clips' payload files, restored from {} where "
                  "their payload files are stored; {} records that look like rows did not open and stay only there",
                  {pub(name), pub(outcome->readableRows), pub(outcome->rebuiltIDs.size()),
                   pub(outcome->recoveryCopy ? outcome->recoveryCopy->filename().string() : std::string("no copy")),
                   pub(outcome->unopenedRows)});
    if (outcome->payloadFolderUnlisted) {
        logger_.error("The payload folder could not be listed: no lost row of history.sqlite is made again from its "
                      "clip's payload file");
    }
    if (outcome->unopenedPayloads > 0 || outcome->payloadsLeftAlone > 0) {
        logger_.error("{} payload files without a row did not open, and {} belong to removed clips or were left "
                      "out by their dates: they stay on disk and are not shown",
                      {pub(outcome->unopenedPayloads), pub(outcome->payloadsLeftAlone)});
    }
    if (collaborators_.auditLogger != nullptr) {
        collaborators_.auditLogger->logHistoryIndexQuarantine("setAsideDamagedStore", name);
    }
    HistoryStoreAttention repaired;
    repaired.kind = HistoryStoreAttention::Kind::damagedFileSetAside;
    repaired.setAsideName = name;
    repaired.unopenedPayloads = outcome->unopenedPayloads;
    repaired.payloadsLeftByDate = outcome->payloadsLeftByDate;
    damagedStoreSetAside_ = std::move(repaired);
    damagedStoreReadableIDs_ = std::move(outcome->readableIDs);
    damagedStoreRebuiltIDs_ = std::move(outcome->rebuiltIDs);
    damagedStoreUndatedIDs_ = std::move(outcome->undatedIDs);
    co_return true;
}

void HistoryStoreRecovery::noteHistoryStoreFileBeforeLaunch() {
    if (storeFoundEmpty_ || !collaborators_.storeURL) return;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(*collaborators_.storeURL, error);
    if (!std::filesystem::exists(status)) {
        // A folder that cannot be looked into says nothing of the file.
        storeFoundEmpty_ = !error || error == std::errc::no_such_file_or_directory;
        return;
    }
    storeFoundEmpty_ = std::filesystem::is_regular_file(status) &&
                       std::filesystem::file_size(*collaborators_.storeURL, error) == 0 && !error;
}

void HistoryStoreRecovery::launchLoadEnded() {
    collaborators_.payloadStore.letLaunchListingGo();
    if (collaborators_.load.isHistoryLoaded && collaborators_.copyJournal) collaborators_.copyJournal->historyLoaded();
}

Task<bool> HistoryStoreRecovery::rebuildEmptiedHistoryStore(std::unordered_set<std::string> heldIDs,
                                                           std::optional<HeldStoreIDs> storeIDs,
                                                           bool legacyIndexPresent) {
    std::weak_ptr<bool> alive = alive_;
    const bool foundEmpty = storeFoundEmpty_.value_or(false);
    // Once a launch: the read that follows finds the rows in the copy, not in the file.
    storeFoundEmpty_ = false;
    const std::optional<std::filesystem::path> url = collaborators_.storeURL;
    // Before history.json is drained there is no store yet: its rows are the ones the payloads belong to.
    if (!url || legacyIndexPresent || collaborators_.load.isHistoryLoaded || !keyAvailable()) {
        co_return false;
    }
    Executor& main = collaborators_.main;
    EncryptionManager& encryption = collaborators_.encryption;
    HistoryStoreRepair::PayloadFiles payloads = payloadFilesBeforeTheLoad(collaborators_);
    const Date at = Date::fromTimePoint(collaborators_.clock.wallNow());
    const HistoryStoreRepair::Seal seal = [&encryption](std::span<const std::uint8_t> plaintext) {
        return encryption.encrypt(plaintext, HistoryIndexCodec::sealedLabel());
    };
    // On the history write queue: the payloads are listed and read and the copy written beside the other files.
    co_await resumeOn(collaborators_.historyWriteQueue);
    std::optional<HistoryStoreRepair::RebuiltRows> rebuilt;
    std::string failure;
    // A store that holds its rows, beside a record that names every erasure (or no record):
    // when every payload file has its row there is nothing more to read or write.
    std::vector<std::string> withoutTheirFiles;
    if (!foundEmpty && storeIDs && (!collaborators_.erasedClips || erasuresOnRecord(collaborators_)) &&
        everyPayloadFileHasItsRow(collaborators_, url->parent_path(), heldIDs, *storeIDs, withoutTheirFiles)) {
        co_await resumeOn(main);
        if (alive.lock()) rowsFoundWithoutTheirFiles_ = std::move(withoutTheirFiles);
        co_return false;
    }
    // A record not complete yet that names nothing (the first launch over a history an earlier
    // version kept, or over a new one): when every payload file has its row, the dates have
    // nothing to judge, and the record is complete with nothing named, as the full judgement
    // below would leave it. The same reading of the folder decides, without a string of every id.
    if (const std::shared_ptr<ErasedClipRecord>& record = collaborators_.erasedClips;
        record && !foundEmpty && storeIDs && !erasuresOnRecord(collaborators_) && record->erasedIDs().empty() &&
        everyPayloadFileHasItsRow(collaborators_, url->parent_path(), heldIDs, *storeIDs, withoutTheirFiles)) {
        (void)record->completeWith({}, std::nullopt, heldIDs);
        co_await resumeOn(main);
        if (alive.lock()) rowsFoundWithoutTheirFiles_ = std::move(withoutTheirFiles);
        co_return false;
    }
    // The store's own ids are listed here, off the main thread: a long history holds many.
    if (storeIDs) {
        heldIDs.merge(storeIDs->all());
        // Only without a complete record of erasures (a history an earlier version kept): a store
        // that still holds rows is taken to have lost only those newer than its newest, and an
        // older payload without a row to be a clip whose erasure was cut short.
        if (!erasuresOnRecord(collaborators_) && !foundEmpty && storeIDs->entries) {
            for (const auto& entry : *storeIDs->entries) {
                if (!payloads.rowsHeldUntil || *payloads.rowsHeldUntil < entry.row.timestamp) {
                    payloads.rowsHeldUntil = entry.row.timestamp;
                }
            }
        }
    }
    const std::shared_ptr<const ClipHeaderTable::Entries> openedRows = storeIDs ? storeIDs->entries : nullptr;
    storeIDs.reset();
    // A payload file no row names, whatever history.sqlite holds (nothing, no table, an older
    // copy of itself), is what a lost row leaves. Only then is anything else read.
    // A copy of this run is not a lost row: the listing leaves it out.
    std::optional<std::vector<std::string>> listed = payloads.list ? payloads.list() : std::nullopt;
    const bool rowsLacking =
        !listed || std::any_of(listed->begin(), listed->end(), [&heldIDs](const std::string& id) {
            return !heldIDs.contains(id);
        });
    // The opened rows the folder holds no file for, from the same listing (a copy of this run
    // has its file, though the listing leaves it out).
    if (listed && openedRows) {
        HeldIDIndex inFolder(listed->size());
        for (const auto& id : *listed) inFolder.add(id);
        const CopyPayloadJournal* copies = collaborators_.copyJournal.get();
        for (const auto& entry : *openedRows) {
            const auto id = entry.row.id.unpacked();
            if (inFolder.contains(id)) continue;
            std::string named(id);
            if (copies == nullptr || !copies->copiedThisRun(named)) withoutTheirFiles.push_back(std::move(named));
        }
    }
    payloads.list = [&listed] { return listed; };
    // The batches of a killed import that never settled are the sweep's, after the load: their
    // rows may never have landed. A batch that settled was listed, and comes back as any clip;
    // so do the ids of a journal that names no batches, whose files are then the history's.
    if (const auto batches = ImportBatchJournal::readBatches(ImportBatchJournal::pathIn(url->parent_path()))) {
        payloads.removed.insert(batches->unsettled.begin(), batches->unsettled.end());
    }
    const std::shared_ptr<ErasedClipRecord>& record = collaborators_.erasedClips;
    if ((foundEmpty || rowsLacking) && addKeptInRecentlyDeletedFile(payloads, collaborators_, logger_)) {
        try {
            rebuilt = HistoryStoreRepair::rowsFromPayloadFiles(payloads, heldIDs);
            if (!rebuilt->rows.empty()) (void)HistoryStoreRepair::writeRowsCopy(url->parent_path(), at, rebuilt->rows, seal);
        } catch (const std::exception& error) {
            failure = error.what();
            rebuilt.reset();
        }
        // What the dates left out is named, and the record is complete from now on; the ids
        // whose payload files are gone are dropped.
        if (record && rebuilt && !rebuilt->unlisted) (void)record->completeWith(rebuilt->leftAloneIDs, listed, heldIDs);
    } else if (record && listed && !foundEmpty && !rowsLacking) {
        // Every payload file has its row: nothing is left for the dates to judge.
        (void)record->completeWith({}, listed, heldIDs);
    }
    co_await resumeOn(main);
    if (alive.lock()) rowsFoundWithoutTheirFiles_ = std::move(withoutTheirFiles);
    const std::string what = foundEmpty ? "history.sqlite was missing or empty" : "history.sqlite lacked rows";
    if (!alive.lock() || !rebuilt) {
        if (!failure.empty()) {
            logger_.error("{} and the rows made again from the clips' payload files could not be kept ({}); the "
                          "payload files stay on disk",
                          {pub(what), pub(failure)});
        }
        co_return false;
    }
    if (rebuilt->unlisted) {
        if (foundEmpty) {
            logger_.error("{} and the payload folder could not be listed: no clip is made again from its payload file",
                          {pub(what)});
        }
        co_return false;
    }
    if (rebuilt->unopened > 0 || (foundEmpty && rebuilt->leftAlone > 0)) {
        logger_.error("{}: {} payload files without a row did not open, and {} belong to removed clips or were left "
                      "out by their dates; they stay on disk and are not shown",
                      {pub(what), pub(rebuilt->unopened), pub(rebuilt->leftAlone)});
    }
    // Payload files that did not come back are told with those that did, or, beside a store
    // found empty, on their own: the user would otherwise find a history emptied without a word.
    const bool tellsTheRest = foundEmpty || !rebuilt->rows.empty();
    const std::int64_t unopened = tellsTheRest ? rebuilt->unopened : 0;
    const std::int64_t byDate = tellsTheRest ? rebuilt->leftByDate : 0;
    if (rebuilt->rows.empty() && unopened == 0 && byDate == 0) co_return false;
    if (!rebuilt->rows.empty()) {
        logger_.error("{} for {} clips' payload files: their rows are made again from them",
                      {pub(what), pub(rebuilt->rows.size())});
    }
    HistoryStoreAttention repaired;
    repaired.kind = HistoryStoreAttention::Kind::emptyStoreRebuilt;
    repaired.storeLackedRows = !foundEmpty;
    repaired.unopenedPayloads = unopened;
    repaired.payloadsLeftByDate = byDate;
    damagedStoreSetAside_ = std::move(repaired);
    damagedStoreReadableIDs_.clear();
    damagedStoreRebuiltIDs_.clear();
    for (const auto& row : rebuilt->rows) damagedStoreRebuiltIDs_.insert(row.id);
    damagedStoreUndatedIDs_ = std::move(rebuilt->undatedIDs);
    co_return !rebuilt->rows.empty();
}

void HistoryStoreRecovery::noteHistoryStoreWriteFailure(const std::exception_ptr& failure) {
    if (!HistoryStoreSalvage::showsDamage(failure) || damagedStoreReplaced_) return;
    damagedStoreReplaced_ = true;
    logger_.error("history.sqlite turned out damaged while writing to it; it is set aside and replaced");
    // The replacement waits for the chain, the write that failed with it.
    replaceDamagedHistoryStore();
}

void HistoryStoreRecovery::replaceDamagedHistoryStore() {
    if (!load_ || store_.cutOverTask() || !collaborators_.load.isHistoryStoreCutOver) return;
    load_->replaceHistoryStore([this]() -> Task<void> {
        // Taken before the first wait: the frame reaches the component, not this closure.
        HistoryStoreRecovery& recovery = *this;
        Executor& main = recovery.collaborators_.main;
        std::weak_ptr<bool> alive = recovery.alive_;
        Task<bool> settingAside = recovery.setAsideDamagedHistoryStore();
        const bool setAside = co_await std::move(settingAside);
        co_await resumeOn(main);
        if (!alive.lock() || !setAside) co_return;
        // The rows only the damaged file held come back from the copy at the next launch.
        if (auto repaired = std::move(recovery.damagedStoreSetAside_)) {
            recovery.damagedStoreSetAside_.reset();
            // Every clip the new file receives is one this session held.
            const ClipHistory& clips = recovery.collaborators_.clips;
            repaired->fromMemory = static_cast<std::int64_t>(clips.items().size() + clips.unloadedRows().size());
            recovery.damagedStoreReadableIDs_.clear();
            recovery.damagedStoreRebuiltIDs_.clear();
            recovery.damagedStoreUndatedIDs_.clear();
            recovery.raiseHistoryStoreAttention(std::move(*repaired));
        }
    });
}

void HistoryStoreRecovery::scheduleHistoryStoreIntegrityCheck() {
    if (historyStoreIntegrityCheckScheduled_ || !collaborators_.load.isHistoryLoaded ||
        !collaborators_.storeURL) {
        return;
    }
    historyStoreIntegrityCheckScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    historyStoreIntegrityCheckTimer_ =
        collaborators_.main.postAfter(historyStoreIntegrityCheckDelay, [this, alive] {
            if (!alive.lock()) return;
            historyStoreIntegrityCheckTimer_.reset();
            spawn(collaborators_.main, checkHistoryStoreIntegrity());
        });
}

Task<void> HistoryStoreRecovery::checkHistoryStoreIntegrity() {
    std::weak_ptr<bool> alive = alive_;
    const auto& url = collaborators_.storeURL;
    if (!url || damagedStoreReplaced_ || !collaborators_.load.isHistoryStoreCutOver ||
        store_.store() == nullptr) {
        co_return;
    }
    Executor& main = collaborators_.main;
    // A clear or an erasure replaces the file, and a damaged file is only set
    // aside with the key that reads what is left of it: the check waits.
    if (collaborators_.erasures.inFlight != 0 || store_.cutOverTask() || !keyAvailable()) {
        historyStoreIntegrityCheckTimer_ = main.postAfter(historyStoreIntegrityCheckDelay, [this, alive] {
            if (!alive.lock()) return;
            historyStoreIntegrityCheckTimer_.reset();
            spawn(collaborators_.main, checkHistoryStoreIntegrity());
        });
        co_return;
    }
    // The check reads every page: on its own connection, off the main thread, beside the store's writes.
    const std::filesystem::path database = *url;
    Executor& background =
        collaborators_.background != nullptr ? *collaborators_.background : collaborators_.historyWriteQueue;
    co_await resumeOn(background);
    std::vector<std::string> problems;
    std::exception_ptr failure;
    try {
        problems = HistoryStore::integrityProblems(database);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(main);
    if (!alive.lock()) co_return;
    if (failure && !HistoryStoreSalvage::showsDamage(failure)) {
        logger_.error("history.sqlite could not be checked for damage ({}); it is checked again at the next launch",
                      {pub(exceptionTypeName(failure))});
        co_return;
    }
    if (!failure && problems.empty()) {
        logger_.info("history.sqlite passed its integrity check");
        co_return;
    }
    if (failure) {
        logger_.error("history.sqlite failed its integrity check: the check stopped at a damaged page; it is set "
                      "aside and replaced");
    } else {
        logger_.error("history.sqlite failed its integrity check ({} problems, the first: {}); it is set aside and "
                      "replaced",
                      {pub(problems.size()), pub(problems.front())});
    }
    if (damagedStoreReplaced_) co_return;
    damagedStoreReplaced_ = true;
    replaceDamagedHistoryStore();
}

void HistoryStoreRecovery::scheduleHistoryStoreReopen() {
    HistoryStoreAttention unavailable;
    unavailable.kind = HistoryStoreAttention::Kind::unavailable;
    raiseHistoryStoreAttention(unavailable);
    if (historyStoreReopenTimer_) return;
    logger_.error("history.sqlite is tried again every {} s and at the next copy",
                  {pub(historyStoreReopenInterval.count())});
    std::weak_ptr<bool> alive = alive_;
    historyStoreReopenTimer_ = collaborators_.main.postAfter(historyStoreReopenInterval, [this, alive] {
        if (!alive.lock()) return;
        historyStoreReopenTimer_.reset();
        spawn(collaborators_.main, reopenHistoryStoreAndLoad());
    });
}

Task<bool> HistoryStoreRecovery::reopenHistoryStoreAndLoad() {
    std::weak_ptr<bool> alive = alive_;
    const HistoryLoadProgress& load = collaborators_.load;
    if (load.isHistoryLoaded || !store_.historyIndexLeftUnread() || load.historyIndexAwaitsKey || !load_) {
        co_return load.isHistoryLoaded;
    }
    if (historyStoreReopenInFlight_) co_return false;
    historyStoreReopenInFlight_ = true;
    if (historyStoreReopenTimer_) {
        historyStoreReopenTimer_->cancel();
        historyStoreReopenTimer_.reset();
    }
    quietHistoryStoreOpen_ = true;
    const bool opens = store_.openHistoryStoreIfNeeded(false) != nullptr;
    quietHistoryStoreOpen_ = false;
    // A file found damaged now is set aside by the load.
    if (opens || HistoryStoreSalvage::showsDamage(lastHistoryStoreOpenFailure_)) {
        if (opens) logger_.notice("history.sqlite opens again; loading the history");
        Task<void> loading = load_->loadClipboardHistory();
        co_await std::move(loading);
        co_await resumeOn(collaborators_.main);
        if (!alive.lock()) co_return false;
    } else if (HistoryStoreSalvage::mayPass(lastHistoryStoreOpenFailure_)) {
        scheduleHistoryStoreReopen();
    } else {
        logger_.error("history.sqlite is left unread and is not tried again this session");
    }
    // A load that failed again has asked for the next try itself when one may help.
    historyStoreReopenInFlight_ = false;
    co_return load.isHistoryLoaded;
}

} // namespace velmora
