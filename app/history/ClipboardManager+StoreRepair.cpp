/*
 * Handles a history.sqlite that does not open, fails a write or fails its integrity check. A
 * failure that shows damage leads to setAsideDamagedHistoryStore, which moves the file away and
 * keeps what can be read of it; one that may pass leads to a timed reopening.
 * damagedStoreReplaced_ is the shared mark that keeps the write and check routes from starting a
 * second replacement. The user learns of it through a HistoryStoreAttention, whose texts are built
 * here. A weak pointer to alive_ tells a coroutine back on main_ whether the manager still exists.
 */
#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/HistoryIndexCodec.hpp"
#include "app/history/HistoryNotices.hpp"
#include "app/history/HistoryStoreRepair.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreSalvage.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

std::string ClipboardManager::HistoryStoreAttention::title() const {
    switch (kind) {
    case Kind::damagedFileSetAside: return "Velmora repaired its clipboard history";
    case Kind::unavailable: return "Velmora can't open its clipboard history";
    }
    return "Velmora";
}

namespace {

std::string clipCount(std::int64_t count) { return count == 1 ? "1 clip" : std::to_string(count) + " clips"; }

// "3 from the damaged file and 6 from the clips' payload files": where the recovered clips came from.
std::string recoverySources(const ClipboardManager::HistoryStoreAttention& attention, const char* lastJoin) {
    // A source that gave no clips is left out, so the list can be empty; callers deal with a total
    // of zero before they use it.
    std::vector<std::string> parts;
    if (attention.fromDamagedFile > 0)
        parts.push_back(std::to_string(attention.fromDamagedFile) + " from the damaged file");
    if (attention.fromPayloadFiles > 0) {
        parts.push_back(std::to_string(attention.fromPayloadFiles) + " from the clips' payload files");
    }
    if (attention.fromMemory > 0) parts.push_back(std::to_string(attention.fromMemory) + " from this session's memory");
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The caller picks the last separator. Counts of 3, 6 and 2 with " and " read "3 from the
        // damaged file, 6 from the clips' payload files and 2 from this session's memory"; the
        // tooltip passes ", " throughout.
        if (i > 0) joined += i + 1 == parts.size() ? lastJoin : ", ";
        joined += parts[i];
    }
    return joined;
}

// The one source all recovered clips came from, as the sentence names it; none when several.
std::optional<std::string> soleSource(const ClipboardManager::HistoryStoreAttention& attention) {
    // Each comparison adds 0 or 1. Counts of 3, 0 and 2 give 2 sources, so there is no sole one;
    // 0, 6 and 0 give 1, named below as the payload files.
    const int sources = (attention.fromDamagedFile > 0) + (attention.fromPayloadFiles > 0) + (attention.fromMemory > 0);
    if (sources != 1) return std::nullopt;
    if (attention.fromDamagedFile > 0) return "from it";
    if (attention.fromPayloadFiles > 0) return "from the clips' payload files";
    return "from this session's memory";
}

} // namespace

std::string ClipboardManager::HistoryStoreAttention::message() const {
    switch (kind) {
    case Kind::damagedFileSetAside: {
        const std::string kept = "history.sqlite was damaged and could not be read. Velmora kept it as " +
                                 setAsideName + " in its data folder";
        const std::int64_t total = recoveredClips();
        if (total == 0) {
            return kept + " and started a new history; no clip could be recovered from it or from the clips' payload "
                          "files. New copies are saved again.";
        }
        // With one source the sentence names it in passing; with several, the list after the colon
        // gives a count for each.
        if (const auto source = soleSource(*this)) {
            return kept + ", recovered " + clipCount(total) + " " + *source +
                   " into a new history, and saves new copies again.";
        }
        return kept + " and recovered " + clipCount(total) + " into a new history: " + recoverySources(*this, " and ") +
               ". New copies are saved again.";
    }
    case Kind::unavailable:
        return "history.sqlite can't be opened: the disk is full or failing. Your saved clips stay on disk but "
               "aren't shown, and new copies aren't saved. Free some disk space; Velmora opens the history again "
               "by itself.";
    }
    return {};
}

std::string ClipboardManager::HistoryStoreAttention::toolTip() const {
    switch (kind) {
    case Kind::damagedFileSetAside: {
        const std::int64_t total = recoveredClips();
        // With nothing recovered the brackets go too, or the text would show an empty pair.
        const std::string sources = total == 0 ? std::string() : " (" + recoverySources(*this, ", ") + ")";
        return "Velmora — history.sqlite was damaged: " + clipCount(total) + " recovered" + sources +
               ", the damaged file kept as " + setAsideName;
    }
    case Kind::unavailable: return "Velmora — the clipboard history can't be opened (disk full?); copies aren't saved";
    }
    return "Velmora";
}

void ClipboardManager::raiseHistoryStoreAttention(HistoryStoreAttention attention) {
    // Each failed reopening raises the same notice again: an equal one is neither logged nor
    // posted a second time.
    if (historyStoreAttention.get() == attention) return;
    // The notice names files and counts, never a clip's content.
    logger_.notice("History notice: {}", {pub(attention.message())});
    historyStoreAttention.set(std::move(attention));
    notificationCenter_.post(HistoryNotices::historyStoreAttentionRaised);
}

// Only the repair notice can be dismissed, since it reports something finished. The unavailable
// notice describes a state that still holds, so it stays.
void ClipboardManager::acknowledgeHistoryStoreAttention() {
    const auto& attention = historyStoreAttention.get();
    if (!attention || attention->kind != HistoryStoreAttention::Kind::damagedFileSetAside) return;
    historyStoreAttention.set(std::nullopt);
}

// Returns true only when the damaged file was set aside, so that the caller can go on with a new
// one. Any other failure leaves the file where it is: one that may pass gets another try by timer,
// the rest get none from here.
Task<bool> ClipboardManager::handleUnreadableHistoryStore(const std::exception_ptr& failure) {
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

// Runs in three legs: on main_ it detaches the store and gathers what the repair needs, on the
// write queue it reads the bin file and moves the database, and back on main_ it records the
// outcome. False means that no file was set aside.
Task<bool> ClipboardManager::setAsideDamagedHistoryStore() {
    std::weak_ptr<bool> alive = alive_;
    const auto url = getHistoryStoreURL();
    if (!url) co_return false;
    // Checked before the mark is set or the store detached, so a missing key changes nothing here.
    if (!keyAvailable()) {
        logger_.error("history.sqlite is damaged and the key is not available to read what is left of it; left it in "
                      "place");
        co_return false;
    }
    // The damaged database is let go before its files move.
    damagedStoreReplaced_ = true;
    // The member is emptied before the wait for close, so nothing that runs on main_ meanwhile can
    // reach the closing store through it.
    if (auto store = std::move(historyStore_)) {
        historyStore_.reset();
        writes_.storeDetached();
        Task<void> closing = store->close();
        co_await std::move(closing);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return false;
    }
    const Date at = now();
    const HistoryStoreEnvelope::OpenFunction open = envelopeOpener();
    // The repair runs off main_, so it gets callbacks that hold the encryption and storage
    // managers themselves and do not go through this object.
    const HistoryStoreRepair::Seal seal = [&encryption = encryptionManager_](std::span<const std::uint8_t> plaintext) {
        return encryption.encrypt(plaintext, HistoryIndexCodec::sealedLabel());
    };
    // Before the history is loaded nothing here holds the rows the file lost:
    // they are made again from the clips' payload files. Once it is loaded,
    // every clip is held in memory, and a payload without a row is a removed
    // clip whose erasure did not finish.
    std::optional<HistoryStoreRepair::PayloadFiles> payloads;
    std::optional<std::filesystem::path> binFile;
    if (!isHistoryLoaded_) {
        HistoryStoreRepair::PayloadFiles files;
        files.list = [&storage = storageManager_] { return storage.storedClipIdentifiersIfListed(); };
        // Gives the repair the payload's own timestamp beside its decrypted bytes, as the lost row
        // can no longer supply a date.
        files.open = [&storage = storageManager_, &encryption = encryptionManager_](const std::string& id) {
            const EncryptedData sealed = storage.readStoredPayload(id);
            return std::pair<Date, Bytes>(sealed.timestamp, encryption.decrypt(sealed));
        };
        // Three things keep a removed clip from coming back through its payload: the IDs with a
        // deletion version, the IDs in the bin, and the time of the last clear.
        if (loading_.deletedVersions) {
            for (const auto& [id, version] : loading_.deletedVersions()) files.removed.insert(id);
        }
        for (const auto& id : RecentlyDeletedRow::recentlyDeletedIDs(recentlyDeletedRows.get()))
            files.removed.insert(id);
        files.lastClearedAt = HistoryClearRecord::load(settings_);
        payloads = std::move(files);
        binFile = recentlyDeletedBin_.fileURL();
    }
    // Made here, while still on main_, because the bin file is decoded on the write queue.
    const HistoryIndexCodec::Opener binOpener = indexOpener();
    // On the history write queue: the set-aside copy is one of the history's files.
    co_await resumeOn(historyWriteQueue_);
    std::optional<HistoryStoreRepair::Outcome> outcome;
    std::string failure;
    try {
        // The clips kept in Recently Deleted own their payload files: none comes back as a history row.
        // A bin that is there and does not read leaves every payload alone.
        if (payloads && binFile && std::filesystem::exists(std::filesystem::symlink_status(*binFile))) {
            const auto bytes = QuarantinedIndexRecovery::readWholeFile(*binFile);
            if (!bytes) throw std::runtime_error("recently-deleted.json could not be read");
            for (const auto& id :
                 RecentlyDeletedRow::recentlyDeletedIDs(RecentlyDeletedFile::decode(*bytes, binOpener))) {
                payloads->removed.insert(id);
            }
        }
    } catch (...) {
        logger_.error("Recently Deleted could not be read ({}); no clip is made again from its payload file",
                      {pub(currentExceptionTypeName())});
        // Only the rebuilding from payload files is given up; the repair below still runs and
        // saves the rows that open in the damaged file.
        payloads.reset();
    }
    // An exception leaves outcome empty, and its text is carried back to be logged on main_.
    try {
        outcome = HistoryStoreRepair::setAsideDamaged(*url, at, open, seal, payloads);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_await resumeOn(main_);
    if (!alive.lock()) co_return false;
    if (!outcome) {
        logger_.error("history.sqlite is damaged and could not be set aside ({}); left it in place, unread",
                      {pub(failure)});
        co_return false;
    }
    const std::string name = outcome->setAside.filename().string();
    logger_.error("history.sqlite was damaged: moved it aside to {} (kept, not deleted); {} of its clip rows still "
                  "open and {} rows it lost are made again from their clips' payload files, all restored from {}; "
                  "{} records that look like rows did not open and stay only there",
                  {pub(name), pub(outcome->readableRows), pub(outcome->rebuiltIDs.size()),
                   pub(outcome->recoveryCopy ? outcome->recoveryCopy->filename().string() : std::string("no copy")),
                   pub(outcome->unopenedRows)});
    if (outcome->payloadFolderUnlisted) {
        logger_.error("The payload folder could not be listed: no lost row of history.sqlite is made again from its "
                      "clip's payload file");
    }
    if (outcome->unopenedPayloads > 0 || outcome->payloadsLeftAlone > 0) {
        logger_.error("{} payload files without a row did not open, and {} belong to removed or cleared clips: they "
                      "stay on disk and are not shown",
                      {pub(outcome->unopenedPayloads), pub(outcome->payloadsLeftAlone)});
    }
    audit("setAsideDamagedStore", name);
    HistoryStoreAttention repaired;
    repaired.kind = HistoryStoreAttention::Kind::damagedFileSetAside;
    repaired.setAsideName = name;
    // The notice is held back, not raised: its counts are still unset, and the code that fills the
    // new store completes them. The two ID sets wait beside it for the same reason, to tell which
    // source a clip came from.
    damagedStoreSetAside_ = std::move(repaired);
    damagedStoreReadableIDs_ = std::move(outcome->readableIDs);
    damagedStoreRebuiltIDs_ = std::move(outcome->rebuiltIDs);
    co_return true;
}

// Called with a failed write. The mark is set before the replacement is asked for, so when several
// queued writes fail on the same damage only the first one starts it.
void ClipboardManager::noteHistoryStoreWriteFailure(const std::exception_ptr& failure) {
    if (!HistoryStoreSalvage::showsDamage(failure) || damagedStoreReplaced_) return;
    damagedStoreReplaced_ = true;
    logger_.error("history.sqlite turned out damaged while writing to it; it is set aside and replaced");
    // The replacement waits for the chain, the write that failed with it.
    replaceDamagedHistoryStore();
}

void ClipboardManager::replaceDamagedHistoryStore() {
    // Before the cut-over is done, or while its task runs, the store is not this function's to
    // replace.
    if (historyStoreCutOverTask_ || !isHistoryStoreCutOver_) return;
    launchLoad_.replaceHistoryStore([this]() -> Task<void> {
        // Taken before the first wait: the frame reaches the manager, not this closure.
        ClipboardManager& manager = *this;
        Executor& main = manager.main_;
        std::weak_ptr<bool> alive = manager.alive_;
        Task<bool> settingAside = manager.setAsideDamagedHistoryStore();
        const bool setAside = co_await std::move(settingAside);
        co_await resumeOn(main);
        if (!alive.lock() || !setAside) co_return;
        // The rows only the damaged file held come back from the copy at the next launch.
        if (auto repaired = std::move(manager.damagedStoreSetAside_)) {
            manager.damagedStoreSetAside_.reset();
            // Every clip the new file receives is one this session held.
            repaired->fromMemory =
                static_cast<std::int64_t>(manager.history_.items().size() + manager.history_.unloadedRows().size());
            // Memory supplies every clip here, so the sets that sort clips by file or payload are
            // dropped. With 40 clips loaded and 260 rows not yet loaded, fromMemory is 300.
            manager.damagedStoreReadableIDs_.clear();
            manager.damagedStoreRebuiltIDs_.clear();
            manager.raiseHistoryStoreAttention(std::move(*repaired));
        }
    });
}

// Plans one check per session, as the flag is not lowered again here. A call before the history is
// loaded leaves the flag alone, so a later call can still plan the check.
void ClipboardManager::scheduleHistoryStoreIntegrityCheck() {
    if (historyStoreIntegrityCheckScheduled_ || !isHistoryLoaded_ || !getHistoryStoreURL()) return;
    historyStoreIntegrityCheckScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    historyStoreIntegrityCheckTimer_ = main_.postAfter(historyStoreIntegrityCheckDelay, [this, alive] {
        if (!alive.lock()) return;
        // The handle is dropped first because the check may store a new timer in it when it has to
        // wait.
        historyStoreIntegrityCheckTimer_.reset();
        spawn(main_, checkHistoryStoreIntegrity());
    });
}

Task<void> ClipboardManager::checkHistoryStoreIntegrity() {
    std::weak_ptr<bool> alive = alive_;
    const auto url = getHistoryStoreURL();
    // These end the check for good: no file to check, one already being replaced, or no open
    // store. The conditions after them only put it off by another delay.
    if (!url || damagedStoreReplaced_ || !isHistoryStoreCutOver_ || !historyStore_) co_return;
    // A clear or an erasure replaces the file, and a damaged file is only set
    // aside with the key that reads what is left of it: the check waits.
    if (erasuresInFlight_ != 0 || historyStoreCutOverTask_ || !keyAvailable()) {
        historyStoreIntegrityCheckTimer_ = main_.postAfter(historyStoreIntegrityCheckDelay, [this, alive] {
            if (!alive.lock()) return;
            historyStoreIntegrityCheckTimer_.reset();
            spawn(main_, checkHistoryStoreIntegrity());
        });
        co_return;
    }
    // The check reads every page: on its own connection, off the main thread, beside the store's writes.
    Executor& main = main_;
    Executor& background = loading_.background != nullptr ? *loading_.background : historyWriteQueue_;
    co_await resumeOn(background);
    std::vector<std::string> problems;
    std::exception_ptr failure;
    try {
        problems = HistoryStore::integrityProblems(*url);
    } catch (...) {
        // Kept and not judged here: a damaged page can stop the check with an exception, which is
        // a finding and not just a failed check.
        failure = std::current_exception();
    }
    co_await resumeOn(main);
    if (!alive.lock()) co_return;
    // An error that shows no damage says nothing about the file's state, so the store stays in
    // use.
    if (failure && !HistoryStoreSalvage::showsDamage(failure)) {
        logger_.error("history.sqlite could not be checked for damage ({}); it is checked again at the next launch",
                      {pub(exceptionTypeName(failure))});
        co_return;
    }
    if (!failure && problems.empty()) {
        logger_.info("history.sqlite passed its integrity check");
        co_return;
    }
    // From here the file is damaged: either the check threw on it or problems has at least one
    // entry, which is why front() may be read.
    if (failure) {
        logger_.error("history.sqlite failed its integrity check: the check stopped at a damaged page; it is set "
                      "aside and replaced");
    } else {
        logger_.error("history.sqlite failed its integrity check ({} problems, the first: {}); it is set aside and "
                      "replaced",
                      {pub(problems.size()), pub(problems.front())});
    }
    // A write may have hit the same damage while the check was running; its replacement is then
    // already under way.
    if (damagedStoreReplaced_) co_return;
    damagedStoreReplaced_ = true;
    replaceDamagedHistoryStore();
}

// Can be called after every failed try: the equal notice is dropped, and a timer that is already
// waiting is kept, so tries do not pile up.
void ClipboardManager::scheduleHistoryStoreReopen() {
    HistoryStoreAttention unavailable;
    unavailable.kind = HistoryStoreAttention::Kind::unavailable;
    raiseHistoryStoreAttention(unavailable);
    if (historyStoreReopenTimer_) return;
    logger_.error("history.sqlite is tried again every {} s and at the next copy", {pub(historyStoreReopenInterval.count())});
    std::weak_ptr<bool> alive = alive_;
    historyStoreReopenTimer_ = main_.postAfter(historyStoreReopenInterval, [this, alive] {
        if (!alive.lock()) return;
        // An empty handle lets the try that starts now schedule the next one; with the old handle
        // left in place, scheduleHistoryStoreReopen would return early and the tries would stop.
        historyStoreReopenTimer_.reset();
        spawn(main_, reopenHistoryStoreAndLoad());
    });
}

// Tries the file once more and loads the history if that helps; the result says whether the
// history is loaded. It applies only while the index was left unread and is not waiting for a key.
Task<bool> ClipboardManager::reopenHistoryStoreAndLoad() {
    std::weak_ptr<bool> alive = alive_;
    if (isHistoryLoaded_ || !historyIndexLeftUnread_ || launchLoad_.historyIndexAwaitsKey()) co_return isHistoryLoaded_;
    // The timer and a new copy can both ask for a try; the second caller gets false while the
    // first is still waiting for the load.
    if (historyStoreReopenInFlight_) co_return false;
    historyStoreReopenInFlight_ = true;
    if (historyStoreReopenTimer_) {
        // This try takes the place of the planned one, and clearing the handle makes room for a
        // new plan if it fails.
        historyStoreReopenTimer_->cancel();
        historyStoreReopenTimer_.reset();
    }
    // The flag covers this one trial opening and is lowered again before the load starts.
    quietHistoryStoreOpen_ = true;
    const bool opens = openHistoryStoreIfNeeded(false) != nullptr;
    quietHistoryStoreOpen_ = false;
    // A file found damaged now is set aside by the load.
    if (opens || HistoryStoreSalvage::showsDamage(lastHistoryStoreOpenFailure_)) {
        if (opens) logger_.notice("history.sqlite opens again; loading the history");
        Task<void> loading = launchLoad_.loadClipboardHistory();
        co_await std::move(loading);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return false;
    } else if (HistoryStoreSalvage::mayPass(lastHistoryStoreOpenFailure_)) {
        scheduleHistoryStoreReopen();
    } else {
        logger_.error("history.sqlite is left unread and is not tried again this session");
    }
    // A load that failed again has asked for the next try itself when one may help.
    historyStoreReopenInFlight_ = false;
    co_return isHistoryLoaded_;
}

} // namespace velmora
