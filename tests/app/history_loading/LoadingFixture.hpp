#pragma once

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/HeaderTableIndex.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/HistoryComponents.hpp"
#include "app/history/HistoryStoreRowWriter.hpp"
#include "core/history/HistoryStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

class NullSearchIndex : public HistorySearchIndex {
public:
    // With a gate, each indexing waits for the gate's executor to run it
    // (as the real index waits for the background), and counts meanwhile.
    Task<void> indexItem(VelmoraItem item, std::function<bool()> stillWanted) override {
        if (gate != nullptr) {
            ++inFlight;
            mostInFlight = std::max(mostInFlight, inFlight);
            co_await resumeOn(*gate);
            --inFlight;
        }
        if (stillWanted()) indexed.push_back(item.id);
        co_return;
    }
    Executor* gate = nullptr;
    std::size_t inFlight = 0;
    std::size_t mostInFlight = 0;
    Task<void> removeFromIndex(std::string) override { co_return; }
    Task<void> invalidateCachedResults(std::string) override { co_return; }
    std::vector<std::string> indexed;
};

class NullCompanions : public ClipCompanions {
public:
    void cancelRecognitions(const std::string&) override {}
    void removeFromPasteStack(const std::string&) override {}
    void removeHoverCaches(const std::string&) override {}
    void deleteClipboardMetadata(const std::string&) override {}
    void itemCaptured(const VelmoraItem&) override {}
    void pinCreated() override {}
};

class NullLedgers : public SyncDeletionRecorder {
public:
    bool deletionPropagates() override { return false; }
    void recordTombstone(const std::string&) override {}
    void recordUserDeletion(const std::string& id, std::int64_t version) override { deletions.emplace_back(id, version); }
    void removeSyncIssue(const std::string&) override {}
    std::vector<std::pair<std::string, std::int64_t>> deletions;
};

// A key provider whose key is made of one repeated byte; no key when absent.
class ByteKeyProvider : public EncryptionKeyProvider {
public:
    KeyMaterial currentKeyMaterial() override {
        if (!fill) throw EncryptionError(EncryptionError::Code::keyNotAvailable);
        return {key(), "key-" + std::to_string(*fill)};
    }
    std::optional<SymmetricKey> getEncryptionKey(const std::string&) override {
        if (!fill) return std::nullopt;
        return key();
    }
    SymmetricKey key() const {
        std::array<std::uint8_t, 32> bytes{};
        bytes.fill(*fill);
        return SymmetricKey(std::span<const std::uint8_t>(bytes));
    }
    std::optional<std::uint8_t> fill = 7;
};

// What a test gives a manager of the loading fixture beyond the fixture's own parts.
struct GivenToManager {
    // Stands in front of the store's opener.
    HistoryRowStoreOpener* through = nullptr;
    // In place of the fixture's loading collaborators.
    std::optional<HistoryComponents::LoadingCollaborators> loading = std::nullopt;
    HistoryComponents::OperationServices operations = {};
    // In place of the fixture's payload store: one set up afresh, as a launch sets its own up.
    SecureStorageManager* storage = nullptr;
};

// Managers over the real payload store and history database in one
// temporary folder; every executor driven by hand.
class LoadingFixture : public ::testing::Test {
protected:
    LoadingFixture() { Logger::setMinimumLevel(LogLevel::fault); }
    ~LoadingFixture() override {
        useHistory(nullptr);
        runAll();
        Logger::setMinimumLevel(LogLevel::info);
    }

    // A history (its components and manager) over this fixture's folders.
    std::unique_ptr<HistoryComponents> make(bool shouldLoadHistory, GivenToManager given = {}) {
        HistoryComponents::Inputs dependencies{main,
                                               writeQueue,
                                               clock,
                                               *settings,
                                               center,
                                               encryption,
                                               given.storage != nullptr ? *given.storage : storage,
                                               given.through != nullptr ? *given.through : opener,
                                               std::make_unique<HeaderTableIndex>(),
                                               search,
                                               companions,
                                               ledgers,
                                               folder / "history.json",
                                               shouldLoadHistory};
        if (given.loading) {
            dependencies.loading = std::move(*given.loading);
        } else {
            dependencies.loading.activeKeyAvailable = [this] { return keyAvailable; };
            dependencies.loading.background = &background;
            if (launchReadsOnAPool) dependencies.loading.concurrent = &readPool;
        }
        dependencies.operations = std::move(given.operations);
        auto made = std::make_unique<HistoryComponents>(std::move(dependencies));
        runAll();
        return made;
    }

    // Makes `made` the fixture's history (none: the fixture's history goes), and hears the changes
    // it tells on its road from then on.
    void useHistory(std::unique_ptr<HistoryComponents> made) {
        manager = nullptr;
        changeConnection_.cancel();
        parts = std::move(made);
        if (!parts) return;
        manager = &parts->manager();
        changeConnection_ = manager->historyChanges().connect(changeRecorder_);
    }
    // The reason of each change the fixture's histories told, in order ("" for a change that gave none).
    const std::vector<std::string>& historyChangeReasons() const { return changeReasons_; }

    void runAll() { ManualExecutor::runUntilAllIdle({&main, &background, &writeQueue, &storeQueue, &readPool}); }

    template <typename T>
    T await(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        runAll();
        return handle.result();
    }

    void load() {
        auto handle = spawn(main, parts->launchLoad().loadClipboardHistory());
        runAll();
        handle.result();
    }

    // Seals a ClipboardData payload holding `text` under the clip's id.
    void storePayload(const std::string& id, const std::string& text) {
        ClipboardData data;
        data.text = text;
        data.contentTypes = {ClipboardContentType::text};
        data.title = "title of " + id;
        data.note = "note of " + id;
        const std::string json = data.encode();
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        await(storage.performDirectWrite(sealed, id));
    }

    // A clip with a payload, its fields all set.
    VelmoraItem fullClip(const std::string& id, double timestamp) {
        VelmoraItem item = clip(id, timestamp, 100);
        item.content = "text of " + id;
        item.preview.text = item.content;
        item.accessCount = 3;
        item.lastAccessed = Date(timestamp + 5);
        item.syncRevision = 4;
        item.contentModifiedAt = Date(timestamp + 1);
        item.metadata = ClipboardMetadata(id, "text", Date(timestamp), 100, item.checksum, 3, Date(timestamp + 5),
                                          "Editor", "org.example.editor", "work", std::nullopt, std::nullopt,
                                          "6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
        storePayload(id, item.content);
        return item;
    }

    std::vector<std::string> storedIDs() const { return HistoryStore::readClipIDs(folder / "history.sqlite"); }

    // `count` clips ("c1000", "c1001", …) in the history store, the first
    // `pinned` of them pinned, then loaded by a new manager: the launch loads
    // the pinned ones and the newest 500, the rest stay header rows.
    void storeHistory(int count, int pinned = 0) {
        std::vector<VelmoraItem> written;
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = fullClip("c" + std::to_string(1000 + i), 100 + i);
            if (i < pinned) {
                item.isPinned = true;
                item.pinnedAt = Date(10 + i);
            }
            written.push_back(item);
        }
        writeHistory(written);
        useHistory(make(true));
        load();
    }

    // Writes clips through a manager that does not load, then closes it.
    void writeHistory(const std::vector<VelmoraItem>& items) {
        auto writer = make(false);
        for (const auto& item : items) writer->manager().insertIntoHistory(item);
        (void)await(writer->storeWriter().saveClipboardHistoryDurably(std::nullopt));
        writer.reset();
        runAll();
    }

    TemporaryFolder folder;
    ManualClock clock;
    ManualExecutor main{clock};
    ManualExecutor writeQueue{clock};
    ManualExecutor storeQueue{clock};
    ManualExecutor background{clock};
    // Stands for the launch read's pool when `launchReadsOnAPool` is set before make().
    ManualExecutor readPool{clock};
    bool launchReadsOnAPool = false;
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    ByteKeyProvider keys;
    EncryptionManager encryption{keys};
    SecureStorageManager storage{folder / "EncryptedData", main, background};
    HistoryStoreRowWriterOpener opener{keys, encryption, ClipSecretCheck::holdsSecret, &storeQueue};
    NullSearchIndex search;
    NullCompanions companions;
    NullLedgers ledgers;
    bool keyAvailable = true;
    // The history's components and the manager among them.
    std::vector<std::string> changeReasons_;
    HistoryChangeCallback changeRecorder_{[this](const HistoryChange& change) {
        changeReasons_.push_back(change.reason == HistoryChangeReason::unstated
                                     ? std::string()
                                     : std::string(historyChangeReasonName(change.reason)));
    }};
    ObservationToken changeConnection_;
    std::unique_ptr<HistoryComponents> parts;
    ClipboardManager* manager = nullptr;
};

} // namespace velmora::testing
