/*
 * Test doubles for the paste, audit, image, metadata and load-state collaborators of a history
 * manager, and a fixture that builds the manager on them. The doubles record calls in public
 * fields or answer with values a test has set, so a test acts through `manager` or `parts` and
 * then reads the doubles. While a manager is built, `arrange` hands over services that point at
 * the fixture's own members. Changing a double's field takes effect at once, whereas swapping a
 * service or loading collaborator needs `rebuildWith`.
 */
#pragma once

#include "app/history/ClipMetadataTable.hpp"
#include "app/history/ClipboardAuthoringError.hpp"
#include "app/history/ClipboardWriteRelay.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "tests/app/history/ManagerFixture.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

class RecordingPasteRequester : public PasteRequester {
public:
    void requestPaste(PasteRoute route) override { routes.push_back(std::string(rawValue(route))); }
    std::vector<std::string> routes;
};

class RecordingPasteFeedback : public PasteFeedback {
public:
    void playFailureHaptic() override { ++haptics; }
    void postFailedConfirmation() override { ++failedConfirmations; }
    // Both overloads raise the same counter, but only this one adds to `reasons`. One plain
    // failure and one with a reason give a count of 2 and a single reason, so the two cannot be
    // matched by index.
    void postFailedConfirmation(const std::string& title, const std::string& reason) override {
        ++failedConfirmations;
        reasons.push_back(title + " — " + reason);
    }
    int haptics = 0;
    int failedConfirmations = 0;
    // What the failed confirmations that gave a reason said.
    std::vector<std::string> reasons;
};

class ListPasteStack : public PasteStackSource {
public:
    std::optional<Entry> popNext() override {
        if (entries.empty()) return std::nullopt;
        // The front of the list is the next entry to paste, so a test fills `entries` in the order
        // it expects the pastes.
        Entry next = entries.front();
        entries.erase(entries.begin());
        return next;
    }
    void removeAll() override { entries.clear(); }
    std::vector<Entry> entries;
};

// Decodes any bytes that start with "IMG" as an image, and counts the forms it makes and on which
// threads.
class FakeImageEncoder : public PasteboardImageEncoder {
public:
    bool decodes(const Bytes& image) override {
        return image.size() >= 3 && image[0] == 'I' && image[1] == 'M' && image[2] == 'G';
    }
    std::optional<Bytes> encode(const Bytes& image, Format format) override {
        {
            std::lock_guard lock(mutex_);
            // Recorded before the bytes are checked, so an attempt on bytes that do not decode is
            // listed too. The lock covers only the list, which lets encodes on several threads
            // overlap.
            encodedOn_.push_back(std::this_thread::get_id());
        }
        if (!decodes(image)) return std::nullopt;
        return format == Format::png ? Bytes{'P', 'N', 'G'} : Bytes{'T', 'I', 'F'};
    }
    // The threads each form was made on, in order.
    std::vector<std::thread::id> encodedOn() const {
        // Returns a copy taken under the lock, so the caller can read it while other threads go on
        // encoding.
        std::lock_guard lock(mutex_);
        return encodedOn_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> encodedOn_;
};

// Flattens the different audit calls into one list, so a test can check their order across kinds.
// Numbers are stored as decimal text and must be compared as strings, such as "1".
class RecordingAudit : public HistoryOperationAudit {
public:
    struct Entry {
        std::string kind;
        Details details;
    };
    void systemEvent(const std::string& action, const Details& details) override {
        Details all = details;
        // The action joins the details under its own key and replaces a detail the caller already
        // named "action".
        all["action"] = action;
        entries.push_back({"system", all});
    }
    // The first argument is dropped, so a test can see the details of a compliance event but not
    // that string.
    void complianceEvent(const std::string&, const Details& details) override {
        entries.push_back({"compliance", details});
    }
    void retentionSweep(const std::string& sweep, std::int64_t itemCount, std::int64_t bytesFreed,
                        const std::string& policyValue) override {
        entries.push_back({"sweep",
                           {{"sweep", sweep},
                            {"itemCount", std::to_string(itemCount)},
                            {"bytesFreed", std::to_string(bytesFreed)},
                            {"policyValue", policyValue}}});
    }
    // A missing revision is recorded as "-1", which keeps the key present for `at("revision")`.
    void contentReplacement(const std::string& itemId, std::optional<std::int64_t> revision,
                            std::int64_t sizeBytes) override {
        entries.push_back({"replacement",
                           {{"itemId", itemId},
                            {"revision", std::to_string(revision.value_or(-1))},
                            {"sizeBytes", std::to_string(sizeBytes)}}});
    }
    // sync edit merge
    void peerContentReplacement(const std::string& itemId, std::int64_t revision, std::int64_t sizeBytes) override {
        entries.push_back({"peerReplacement",
                           {{"itemId", itemId},
                            {"revision", std::to_string(revision)},
                            {"sizeBytes", std::to_string(sizeBytes)}}});
    }
    std::vector<Entry> entries;
};

class RecordingClipMetadataTable : public ClipMetadataTable {
public:
    void storeClipboardMetadata(const ClipboardMetadata& metadata, const std::string& id) override {
        // A second store for the same id replaces the first, so the map shows the latest metadata
        // and not how often it was written.
        stored.insert_or_assign(id, metadata);
    }
    std::map<std::string, ClipboardMetadata> stored;
};

// Answers from its fields, which a test sets before the call it wants to steer. The deferred write
// is a flag that can be raised and lowered again, while the other notes are counters that only go
// up.
class FakeLoadState : public HistoryLoadState {
public:
    bool historyIndexAwaitsKey() override { return awaitsKey; }
    std::optional<std::set<std::string>> launchHeldStoreIDs() override { return heldIDs; }
    void noteDeferredHistoryWrite() override { deferredWriteOwed = true; }
    void clearDeferredHistoryWrite() override { deferredWriteOwed = false; }
    void markHistoryLoaded() override { ++markedLoaded; }
    std::map<std::string, std::int64_t> storedClipVersions() override { return stored; }
    std::int64_t rowsLeftUnopened() const override { return 0; }
    void unopenedRowsErased() override {}
    void removeQuarantinedHistoryIndexes() override { ++quarantineRemovals; }
    Task<HistoryErasureOutcome> eraseHistoryIndexBeforeTheMergeRuns() override {
        ++preMergeErasures;
        // The body is a coroutine, so this exception goes to the task's promise instead of leaving
        // the call directly. The attempt has already been counted by then.
        if (failPreMergeErasure) throw std::runtime_error("index erasure failed");
        co_return HistoryErasureOutcome{};
    }
    bool awaitsKey = false;
    std::optional<std::set<std::string>> heldIDs;
    bool deferredWriteOwed = false;
    int markedLoaded = 0;
    std::map<std::string, std::int64_t> stored;
    int quarantineRemovals = 0;
    int preMergeErasures = 0;
    bool failPreMergeErasure = false;
};

// A manager with every user-operation service in place.
class OperationsFixture : public ManagerFixture {
protected:
    void arrange(HistoryComponents::Inputs& dependencies) override {
        // `given_` is copied, not moved from, and it replaces the services as a whole. A test that
        // wants to change one of them starts from `services()` and edits the result.
        dependencies.operations = given_ ? *given_ : services();
        if (givenLoading_) dependencies.loading = *givenLoading_;
    }

    // A new manager over the same folder with `given` in place of the fixture's services.
    void rebuildWith(HistoryComponents::OperationServices given, bool shouldLoadHistory = false) {
        given_ = std::move(given);
        build(shouldLoadHistory);
        // Cleared once the manager is built, so a later plain `build` goes back to the fixture's
        // own services.
        given_.reset();
    }
    // A new manager over the same folder with `loading` as its loading collaborators.
    void rebuildWith(HistoryComponents::LoadingCollaborators loading, bool shouldLoadHistory = false) {
        givenLoading_ = std::move(loading);
        build(shouldLoadHistory);
        givenLoading_.reset();
    }

    // The services every manager of the fixture is built with, for a test to change one first.
    HistoryComponents::OperationServices services() {
        HistoryComponents::OperationServices services;
        services.clipboard = &clipboard;
        services.background = &background;
        services.pasteRequester = &requester;
        services.pasteFeedback = &feedback;
        services.pasteStack = &stack;
        services.imageEncoder = &images;
        services.audit = &audit;
        services.loadState = &loadState;
        services.clipMetadata = &metadataTable;
        services.editDeviceID = [] { return std::string("DEVICE-1"); };
        services.userName = [] { return std::string("tester"); };
        // A coroutine lambda reads its captures through the lambda object, so the stored function
        // has to stay alive until the task has run the increment.
        services.clearSearchIndex = [this]() -> Task<void> {
            ++searchIndexClears;
            co_return;
        };
        services.removeCategoryData = [this] { ++categoryRemovals; };
        services.clearOriginDeviceNames = [this] { ++originNameClears; };
        return services;
    }

    // Writes only the encrypted payload file for `id`; neither the history nor the bin learns of
    // it. Storing again under the same id replaces the payload, which tests use to change what a
    // row or clip holds.
    void storeData(const std::string& id, const ClipboardData& data) {
        const std::string encoded = data.encode();
        auto sealed =
            encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
        await(storage.performDirectWrite(sealed, id));
    }

    static ClipboardData textData(const std::string& text) {
        ClipboardData data;
        data.text = text;
        data.contentTypes.insert(ClipboardContentType::text);
        return data;
    }

    // A text clip whose payload holds `text`, inserted into the history.
    VelmoraItem addText(const std::string& id, double timestamp, const std::string& text) {
        VelmoraItem item = clip(id, timestamp);
        item.content = text;
        // The payload is on disk before the clip enters the history, so work started by the
        // insertion can already read it. `runAll` then finishes what the insertion queued. The
        // returned item is the local copy and does not show changes the manager makes to its own.
        storeData(id, textData(text));
        manager->insertIntoHistory(item);
        runAll();
        return item;
    }

    ClipboardData payload(const std::string& id) { return await(parts->copyBack().retrieveClipboardData(id)); }

    std::optional<std::string> pasteboardText() const { return pasteboard.string(PasteboardTypes::plainTextUTF8); }

    // Answers null when the id is not in the history. Look the clip up again after a change to the
    // history instead of holding on to the pointer.
    const VelmoraItem* loaded(const std::string& id) const {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return &item;
        }
        return nullptr;
    }

    // Edits the text of `id` while the clip is deleted, right before the edit's new
    // payload file replaces the old one; runs everything and answers whether the
    // delete ran, and the finished edit.
    struct EditDuringDelete {
        bool deleted = false;
        JoinHandle<VelmoraItem> edit;
    };
    // The clip must be loaded, because the hook dereferences `loaded(id)`. The returned edit may
    // have failed, in which case the exception comes out of its `result()`.
    EditDuringDelete editWhileDeleting(const std::string& id, const std::string& newText) {
        std::optional<JoinHandle<HistoryClipDeletion::Result>> removal;
        storage.setBeforeReplaceHookForTesting([this, &removal, id] {
            // `removal` is set before the loop below runs, so the hook does nothing if it fires
            // again while the delete is running or later in the edit. Without this check a second
            // call would look up a clip that is already gone.
            if (removal) return;
            removal = spawn(main, parts->removal().deleteClip(*loaded(id)));
            // Runs the main-queue work of the delete here, inside the hook, while the edit is held
            // just before its replacement.
            main.runUntilIdle();
        });
        auto edit = spawn(main, parts->snippets().updateItemContent(id, newText, std::nullopt,
                                                                    HistorySnippets::CategoryEdit::keepCurrent(), true,
                                                                    std::nullopt));
        runAll();
        // The hook refers to the local `removal`, so it must be taken out before this function
        // returns.
        storage.setBeforeReplaceHookForTesting(nullptr);
        return {removal.has_value(), std::move(edit)};
    }

    // Puts something that cannot be erased (a folder) where the payload file of `identifier` goes.
    void makeUnerasable(const std::string& identifier) {
        // The inner "held" folder makes the outer one non-empty, and a plain file removal fails on
        // a non-empty folder. Call this while no payload file has that name, since a folder cannot
        // be created over a file.
        std::filesystem::create_directories(storage.encryptedDataDirectory() / (identifier + ".enc") / "held");
    }

    // The storage count the manager keeps with each change equals a fresh count of its clips.
    void expectStorageCountInStep() {
        // Reads the running count first, then has the manager adopt a copy of its own list, which
        // makes it count from the start. The manager's list is replaced along the way, so pointers
        // from `loaded` should not be used afterwards.
        const std::int64_t kept = manager->countableStorageBytes();
        manager->adoptLoadedItems(std::vector<VelmoraItem>(manager->clipboardItems().begin(),
                                                           manager->clipboardItems().end()));
        EXPECT_EQ(kept, manager->countableStorageBytes());
    }

    MemoryPasteboard pasteboard;
    std::vector<std::int64_t> adopted;
    // Bound to `pasteboard`, which must stay declared above it because members are initialised in
    // declaration order. The counts the relay reports end up in `adopted`.
    ClipboardWriteRelay clipboard{pasteboard, [this](std::int64_t count) { adopted.push_back(count); }};
    RecordingPasteRequester requester;
    RecordingPasteFeedback feedback;
    ListPasteStack stack;
    FakeImageEncoder images;
    RecordingAudit audit;
    FakeLoadState loadState;
    RecordingClipMetadataTable metadataTable;
    int searchIndexClears = 0;
    int categoryRemovals = 0;
    int originNameClears = 0;

private:
    // Both overrides hold a value only during `rebuildWith`; empty means that `arrange` uses
    // `services()` and leaves the loading inputs as they were.
    std::optional<HistoryComponents::OperationServices> given_;
    std::optional<HistoryComponents::LoadingCollaborators> givenLoading_;
};

} // namespace velmora::testing
