/*
 * Builds a history over real encryption, payload storage and a SQLite database in a temporary
 * folder, with recorders in place of its other collaborators. The manager's row writes pass
 * through an observing store, which logs them or fails them on request, and then reach the real
 * row store. The executors are driven by hand, so a test acts, drains them, and then reads the
 * recorders, the database or the payload files. The write log and the failure switches belong to
 * the fixture and are shared by reference, so they span the stores opened during a test.
 */
#pragma once

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreFailure.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/RecordingCopyOutcomes.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// Records what the search index is asked.
class RecordingSearchIndex : public HistorySearchIndex {
public:
    // stillWanted is asked before anything is recorded, so a clip given up in the meantime leaves
    // no entry in indexed.
    Task<void> indexItem(VelmoraItem item, std::function<bool()> stillWanted) override {
        if (stillWanted()) indexed.push_back(item.id);
        co_return;
    }
    Task<void> removeFromIndex(std::string id) override {
        removed.push_back(id);
        co_return;
    }
    Task<void> invalidateCachedResults(std::string) override { co_return; }
    std::vector<std::string> indexed;
    std::vector<std::string> removed;
};

// Turns calls about a clip into lines such as "cancel A" or "hover A" in one shared list, so a
// test can check the order across different kinds of call. Pins are counted apart and have no
// place in that order.
class RecordingCompanions : public ClipCompanions {
public:
    void cancelRecognitions(const std::string& id) override { events.push_back("cancel " + id); }
    void removeFromPasteStack(const std::string& id) override { events.push_back("stack " + id); }
    void removeHoverCaches(const std::string& id) override { events.push_back("hover " + id); }
    void deleteClipboardMetadata(const std::string& id) override { events.push_back("metadata " + id); }
    void itemCaptured(const VelmoraItem& item) override { events.push_back("captured " + item.id); }
    void pinCreated() override { ++pinsCreated; }
    std::vector<std::string> events;
    int pinsCreated = 0;
};

// Tombstones and user deletions go to separate lists, so the order between the two kinds cannot be
// read here. Recording does not look at propagates: the flag is just the answer given to the
// caller, and acting on it is left to the caller.
class RecordingLedgers : public SyncDeletionRecorder {
public:
    bool deletionPropagates() override { return propagates; }
    void recordTombstone(const std::string& id) override { tombstones.push_back(id); }
    void recordUserDeletion(const std::string& id, std::int64_t version) override {
        deletions.emplace_back(id, version);
    }
    void removeSyncIssue(const std::string&) override {}
    bool propagates = false;
    std::vector<std::string> tombstones;
    std::vector<std::pair<std::string, std::int64_t>> deletions;
};

// The real store behind a seam that records the order of the writes that reach
// it and can be told to fail them.
class ObservedRowStore : public HistoryRowStore {
public:
    // The log and both switches are held by reference, so a test can flip a switch while the store
    // is open and the next write sees it. Their owner must outlive the store.
    ObservedRowStore(std::shared_ptr<HistoryRowStore> inner, std::vector<std::string>& log, bool& failWrites,
                     bool& failInsertsForSpace)
        : inner_(std::move(inner)), log_(log), failWrites_(failWrites), failInsertsForSpace_(failInsertsForSpace) {}
    Task<HistoryRowWrite> upsertRow(ClipboardHistoryMetadata row, std::optional<VelmoraItem> overviewOf) override {
        // The switch is checked before logging, so a write refused here leaves no line: the log
        // lists what was handed to the inner store.
        if (failWrites_) throw std::runtime_error("disk full");
        // The line is built before row is moved from on the way to the inner store.
        log_.push_back("upsert " + row.id + (row.isPinned ? " pinned" : ""));
        co_return co_await inner_->upsertRow(std::move(row), std::move(overviewOf));
    }
    Task<std::int64_t> deleteRows(std::vector<std::string> ids) override {
        if (failWrites_) throw std::runtime_error("disk full");
        // Sorting frees the log line from the caller's order: {"b", "a"} is logged as "delete a
        // b". The inner store receives the sorted ids too.
        std::sort(ids.begin(), ids.end());
        std::string line = "delete";
        for (const auto& id : ids) line += " " + id;
        log_.push_back(line);
        co_return co_await inner_->deleteRows(std::move(ids));
    }
    Task<std::vector<HistoryRowWrite>> insertRows(std::vector<ClipboardHistoryMetadata> rows,
                                                  std::shared_ptr<const std::vector<VelmoraItem>> overviewsOf,
                                                  std::vector<std::optional<bool>> overviewSecrets) override {
        if (failWrites_) throw std::runtime_error("disk full");
        // Throws the store's own failure type with SQLITE_FULL, where failWrites throws a plain
        // runtime_error; with both switches on, failWrites wins. Single upserts and deletions do
        // not look at this switch, so a test can fail batches alone.
        if (failInsertsForSpace_) throw HistoryStoreFailure::diskFull(SQLITE_FULL);
        std::string line = "insert";
        for (const auto& row : rows) line += " " + row.id;
        log_.push_back(line);
        auto inserting = inner_->insertRows(std::move(rows), std::move(overviewsOf), std::move(overviewSecrets));
        co_return co_await std::move(inserting);
    }
    Task<void> close() override { co_await inner_->close(); }
    // Hands out the inner store's database itself, so work done directly on it meets neither the
    // log nor the switches.
    std::shared_ptr<HistoryStore> database() override { return inner_->database(); }

private:
    std::shared_ptr<HistoryRowStore> inner_;
    std::vector<std::string>& log_;
    bool& failWrites_;
    bool& failInsertsForSpace_;
};

// Wraps the row stores it opens in an observing store. They all share one log, so the order of
// writes holds across a history that is closed and opened again.
class ObservedOpener : public HistoryRowStoreOpener {
public:
    ObservedOpener(HistoryRowStoreOpener& inner, std::vector<std::string>& log, bool& failWrites,
                   bool& failInsertsForSpace)
        : inner_(inner), log_(log), failWrites_(failWrites), failInsertsForSpace_(failInsertsForSpace) {}
    std::shared_ptr<HistoryRowStore> open(const std::filesystem::path& url) override {
        // Counted before the refusal, so a refused attempt counts as an open too.
        ++opens;
        if (refuseOpen) throw std::runtime_error("cannot open");
        return std::make_shared<ObservedRowStore>(inner_.open(url), log_, failWrites_, failInsertsForSpace_);
    }
    void destroyFiles(const std::filesystem::path& url) override { inner_.destroyFiles(url); }
    bool refuseOpen = false;
    int opens = 0;

private:
    HistoryRowStoreOpener& inner_;
    std::vector<std::string>& log_;
    bool& failWrites_;
    bool& failInsertsForSpace_;
};

// A history (its components and manager) over the real payload store and history database in a temporary
// folder, with every executor driven by hand.
class ManagerFixture : public ::testing::Test {
protected:
    // The level is set on the logger as a whole, not on this fixture, so the destructor has to put
    // it back. It puts back info, whatever level was in force before.
    ManagerFixture() { Logger::setMinimumLevel(LogLevel::fault); }
    ~ManagerFixture() override { Logger::setMinimumLevel(LogLevel::info); }

    void SetUp() override { build(false); }

    // Can be called again within a test. The folder, settings, executors and recorders are kept,
    // so the new history starts from what the earlier one left on disk, and the logs go on
    // growing.
    void build(bool shouldLoadHistory) {
        // The pointer leads into parts, so it is cleared before they are destroyed; the old
        // history is gone before the new one opens the same files.
        manager = nullptr;
        parts.reset();
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               storage,
                                               opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               search,
                                               companions,
                                               ledgers,
                                               folder / "history.json",
                                               shouldLoadHistory};
        // Runs before the default below, so a listener set by a derived fixture is kept and
        // copyOutcomes then hears nothing.
        arrange(dependencies);
        if (dependencies.operations.copyOutcomeListener == nullptr) {
            dependencies.operations.copyOutcomeListener = &copyOutcomes;
        }
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        // Connected before the executors run, so changes told by the queued start-up work are
        // recorded as well.
        hearHistoryChanges();
        runAll();
    }

    // Hears the changes the manager just made tells on its road; build() calls it, and so does a
    // test that makes a history of its own.
    void hearHistoryChanges() { changeConnection_ = manager->historyChanges().connect(changeRecorder_); }
    // The reason of each change the history told, in order ("" for a change that gave none).
    const std::vector<std::string>& historyChangeReasons() const { return changeReasons_; }

    // What a fixture gives every manager it builds beyond the parts below: its
    // services and collaborators. None here.
    virtual void arrange(HistoryComponents::Inputs& dependencies) { (void)dependencies; }

    // Runs every executor until none has work left.
    void runAll() { ManualExecutor::runUntilAllIdle({&main, &background, &writeQueue, &storeQueue}); }

    template <typename T>
    T await(Task<T> task) {
        // The task shares the executors with whatever was queued before, so that work runs too.
        // The task must be able to finish on these executors, since the result is read as soon as
        // they are idle.
        auto handle = spawn(main, std::move(task));
        runAll();
        return handle.result();
    }

    // Seals the text "payload of <id>" with the fixture's own encryption and writes it straight to
    // the payload store, without going through the manager.
    void storePayload(const std::string& id) {
        const std::string text = "payload of " + id;
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        await(storage.performDirectWrite(sealed, id));
    }
    bool hasPayload(const std::string& id) const { return storage.payloadIsStored(id); }

    // Makes a clip whose payload is already stored. The clip is not in the history yet; the test
    // inserts it.
    VelmoraItem capture(const std::string& id, double timestamp) {
        VelmoraItem item = clip(id, timestamp);
        storePayload(id);
        return item;
    }

    // Reads the database file rather than the manager's list, so it shows just the writes that
    // have landed; drain the executors first.
    std::vector<std::string> storedIDs() const { return HistoryStore::readClipIDs(folder / "history.sqlite"); }

    // Opens the sealed row with the id it was asked for and the fixture's encryption. An id with
    // no row throws, which fails the test instead of handing back an empty row.
    ClipboardHistoryMetadata storedRow(const std::string& id) {
        for (const auto& row : HistoryStore::readClipMetaRows(folder / "history.sqlite")) {
            if (row.id != id) continue;
            return HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(
                       row.meta, id, HistoryStoreEnvelope::metaLabel,
                       [this](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
                           return encryption.openHistoryEnvelope(blob, aad);
                       })
                .row;
        }
        throw std::runtime_error("row not stored: " + id);
    }

    // posted_ is filled by the observer for refused clipboard operations alone, so another name
    // gives an empty list. A posting without a reason still adds an empty string, so the length
    // equals the number of postings.
    std::vector<std::string> notifications(const std::string& name) const {
        std::vector<std::string> reasons;
        for (const auto& posted : posted_) {
            if (posted.name == name) reasons.push_back(posted.userInfo.value("reason", std::string()));
        }
        return reasons;
    }

    // Members are built in this order and destroyed in reverse. The clock therefore comes before
    // its executors, the log and switches before the opener that refers to them, and the history's
    // parts after everything they were given.
    TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor writeQueue{clock};
    ManualExecutor storeQueue{clock};
    ManualExecutor background{clock};
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    std::vector<Notification> posted_;
    std::vector<std::string> changeReasons_;
    HistoryChangeCallback changeRecorder_{[this](const HistoryChange& change) {
        changeReasons_.push_back(change.reason == HistoryChangeReason::unstated
                                     ? std::string()
                                     : std::string(historyChangeReasonName(change.reason)));
    }};
    ObservationToken changeConnection_;
    ObservationToken refusals = center.addObserver(CopyOutcomes::clipboardOperationRefused,
                                                   [this](const Notification& n) { posted_.push_back(n); });
    // What the history told of the copies.
    RecordingCopyOutcomes copyOutcomes;
    FixedKeyProvider keys;
    EncryptionManager encryption{keys};
    SecureStorageManager storage{folder / "EncryptedData", main, background};
    // Row work gets an executor of its own, storeQueue, so a test can hold it back while the
    // others run.
    HistoryStoreRowWriterOpener realOpener{keys, encryption, ClipSecretCheck::holdsSecret, &storeQueue};
    std::vector<std::string> writeLog;
    bool failWrites = false;
    // Batch inserts are refused as a full disk refuses them.
    bool failInsertsForSpace = false;
    ObservedOpener opener{realOpener, writeLog, failWrites, failInsertsForSpace};
    RecordingSearchIndex search;
    RecordingCompanions companions;
    RecordingLedgers ledgers;
    // The history's components and the manager among them.
    std::unique_ptr<HistoryComponents> parts;
    // Owned by parts and valid until they are reset.
    ClipboardManager* manager = nullptr;
};

} // namespace velmora::testing
