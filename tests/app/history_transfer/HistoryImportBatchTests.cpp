#include "tests/app/history_transfer/TransferFixture.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipSecretCheck.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/HistoryHeaderIndex.hpp"
#include "app/history/HistoryStoreAttention.hpp"
#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/HistoryNotices.hpp"
#include "app/history/HistoryRemoval.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/ImportBatchJournal.hpp"
#include "app/history/ImportedClip.hpp"
#include "app/history/ImportOutOfSpace.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "core/history/HistoryStoreEnvelopeRows.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/SerialQueue.hpp"
#include "tests/support/LogCapture.hpp"

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>

#include <signal.h>
#include <sys/resource.h>

namespace velmora::testing {
namespace {

class HistoryImportBatchTests : public TransferFixture {
protected:
    std::filesystem::path source = folder / "chosen.vxexport";
    std::filesystem::path journal = ImportBatchJournal::pathIn(folder.path());

    static std::string batchUUID(int n) {
        std::string digits = std::to_string(n);
        return "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
    }

    static std::string batchText(int n) { return "imported clip " + std::to_string(n) + " " + std::string(40, 'x'); }

    std::vector<ExportItem> texts(int count) {
        std::vector<ExportItem> items;
        for (int i = 1; i <= count; ++i) items.push_back(textItem(batchUUID(i), batchText(i), 700'000'000.0 + i));
        return items;
    }

    std::set<std::string> storedSet() const {
        const auto ids = storedIDs();
        return {ids.begin(), ids.end()};
    }

    std::vector<std::string> listedImports() const {
        std::vector<std::string> ids;
        for (const auto& item : manager->clipboardItems()) {
            if (item.id.rfind("00000000-0000-4000-8000-", 0) == 0) ids.push_back(item.id);
        }
        return ids;
    }

    std::vector<std::string> insertLines() const {
        std::vector<std::string> lines;
        for (const auto& line : writeLog) {
            if (line.rfind("insert", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

    // The ids of every clip listed.
    std::set<std::string> listedIDs() {
        runAll();
        std::set<std::string> ids;
        for (const auto& item : manager->clipboardItems()) ids.insert(item.id);
        return ids;
    }

    std::string textOf(const std::string& id) { return *await(parts->copyBack().retrieveClipboardData(id)).text; }

    // The imported clips whose payload file is on disk with neither a row nor a
    // line in the journal: what a kill at this instant would leave for good.
    std::vector<std::string> unsweepablePayloads() const {
        const std::set<std::string> stored = storedSet();
        std::set<std::string> named;
        if (const auto lines = ImportBatchJournal::read(journal)) named.insert(lines->begin(), lines->end());
        std::vector<std::string> lost;
        for (int n = 1; n <= 100; ++n) {
            const std::string id = batchUUID(n);
            if (hasPayload(id) && !stored.contains(id) && !named.contains(id)) lost.push_back(id);
        }
        return lost;
    }

    // What the next launch reads of a clip: its payload file, opened with the history's key.
    std::string storedTextOf(const std::string& id) {
        const Bytes plain = encryption.decrypt(storage.readStoredPayload(id));
        return *ClipboardData::decode(std::string(plain.begin(), plain.end())).text;
    }
};

TEST_F(HistoryImportBatchTests, EachBatchLandsInOneTransactionWithNoRowWrittenOnItsOwn) {
    writeArchive(source, texts(5));
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 2);
    EXPECT_EQ(awaitThreaded(running.importFile(source, std::nullopt, recordProgress(), {})),
              (HistoryImportSummary{5, 0, 0}));
    runAll();
    const std::string a = batchUUID(1), b = batchUUID(2), c = batchUUID(3), d = batchUUID(4), e = batchUUID(5);
    EXPECT_EQ(insertLines(),
              (std::vector<std::string>{"insert " + a + " " + b, "insert " + c + " " + d, "insert " + e}));
    for (const auto& line : writeLog) EXPECT_EQ(line.rfind("upsert", 0), std::string::npos) << line;
    EXPECT_EQ(storedSet(), (std::set<std::string>{a, b, c, d, e}));
    // Progress follows the batches.
    EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 5}, {4, 5}, {5, 5}}));
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(textOf(c), batchText(3));
}

// The batches leave the database's checkpoints for the end of the import: each commit is in the
// log, and the import reports done only once the log has been checkpointed into history.sqlite.
TEST_F(HistoryImportBatchTests, AnImportEndsWithEveryBatchCheckpointedIntoTheDatabase) {
    const std::filesystem::path log = folder / "history.sqlite-wal";
    writeArchive(source, texts(5));
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 2);
    // The import is under way from its first batch until its end, which is told once.
    HistoryImportFiling& filing = parts->importFiling();
    const std::uint64_t endsBefore = filing.finishedImports.get();
    std::vector<bool> underWay;
    const auto noteUnderWay = [&](std::int64_t, std::int64_t) { underWay.push_back(filing.isImportUnderWay()); };
    EXPECT_EQ(awaitThreaded(running.importFile(source, std::nullopt, noteUnderWay, {})),
              (HistoryImportSummary{5, 0, 0}));
    EXPECT_EQ(underWay, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(filing.isImportUnderWay());
    EXPECT_EQ(filing.finishedImports.get(), endsBefore + 1);
    EXPECT_EQ(insertLines().size(), 3u);
    ASSERT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    EXPECT_EQ(storedSet().size(), 5u);
    // A second import checkpoints at its end too.
    writeArchive(source, {textItem(batchUUID(6), batchText(6), 700'000'006.0)});
    auto again = importer(100'000, HistoryImporter::maxContentBytes, 2);
    EXPECT_EQ(awaitThreaded(again.importFile(source, std::nullopt, recordProgress(), {})),
              (HistoryImportSummary{1, 0, 0}));
    EXPECT_EQ(std::filesystem::file_size(log), 0u);
    EXPECT_TRUE(storedSet().contains(batchUUID(6)));
}

TEST_F(HistoryImportBatchTests, ABatchTheStoreRefusesLeavesNoRowNoPayloadAndNoListedClipAndSaysWhy) {
    writeArchive(source, texts(3));
    failWrites = true;
    std::exception_ptr failure;
    try {
        importArchive(source);
    } catch (...) {
        failure = std::current_exception();
    }
    runAll();
    failWrites = false;
    ASSERT_TRUE(failure) << "a history that takes nothing is not an import of clips too large to keep";
    EXPECT_EQ(exceptionDescription(failure), "Velmora couldn't write to your history.");
    EXPECT_TRUE(listedImports().empty());
    EXPECT_TRUE(storedSet().empty());
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(hasPayload(batchUUID(i))) << i;
    EXPECT_FALSE(std::filesystem::exists(journal));
    // The same archive then imports whole.
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{3, 0, 0}));
}

// A disk that fills up: the refusal names the disk, before any clip landed or after some did.
TEST_F(HistoryImportBatchTests, AnImportTheDiskRunsOutOfSpaceForSaysTheDiskIsFull) {
    writeArchive(source, texts(3));
    failInsertsForSpace = true;
    std::exception_ptr failure;
    try {
        importArchive(source);
    } catch (...) {
        failure = std::current_exception();
    }
    runAll();
    failInsertsForSpace = false;
    ASSERT_TRUE(failure);
    EXPECT_EQ(exceptionDescription(failure), ImportOutOfSpace().what());
    EXPECT_NE(std::string(ImportOutOfSpace().what()).find("The disk is full"), std::string::npos);
    EXPECT_TRUE(storedSet().empty());

    writeArchive(source, texts(5));
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 2);
    HistoryTransferProgress fillAfterFirst = [this](std::int64_t, std::int64_t) { failInsertsForSpace = true; };
    std::optional<HistoryImportError> stopped;
    try {
        awaitThreaded(running.importFile(source, std::nullopt, fillAfterFirst, {}));
    } catch (const HistoryImportError& error) {
        stopped = error;
    }
    runAll();
    failInsertsForSpace = false;
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->code(), HistoryImportError::Code::stoppedPartway);
    EXPECT_TRUE(stopped->stoppedOutOfSpace());
    EXPECT_EQ(static_cast<std::int64_t>(storedSet().size()), stopped->summary().added);
}

TEST_F(HistoryImportBatchTests, AStoreThatFailsPartwayStopsTheImportWithTheClipsBeforeItKept) {
    writeArchive(source, texts(5));
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 2);
    // The history stops taking writes once the first batch is in.
    HistoryTransferProgress failAfterFirst = [this](std::int64_t, std::int64_t) { failWrites = true; };
    std::optional<HistoryImportError> stopped;
    try {
        awaitThreaded(running.importFile(source, std::nullopt, failAfterFirst, {}));
    } catch (const HistoryImportError& error) {
        stopped = error;
    }
    runAll();
    failWrites = false;
    ASSERT_TRUE(stopped) << "the import must say it stopped, not count the rest as too large";
    EXPECT_EQ(stopped->code(), HistoryImportError::Code::stoppedPartway);
    EXPECT_FALSE(stopped->stoppedOutOfSpace()) << "a store that fails otherwise is not a full disk";
    const auto added = stopped->summary().added;
    EXPECT_GE(added, 2);
    EXPECT_LT(added, 5);
    EXPECT_EQ(static_cast<std::int64_t>(storedSet().size()), added);
    EXPECT_EQ(static_cast<std::int64_t>(listedImports().size()), added);
    EXPECT_TRUE(unsweepablePayloads().empty());
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{5 - added, added, 0})) << "the rest imports the next time";
}

TEST_F(HistoryImportBatchTests, EveryListedClipIsStoredAtEachStepSoAQuitMidImportKeepsThemAll) {
    writeArchive(source, texts(24));
    CancellationSource cancel;
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 5);
    auto handle = spawn(main, running.importFile(source, std::nullopt, {}, cancel.token()));
    bool quitAsked = false;
    bool quitAnswered = false;
    std::vector<std::string> listedAtQuit;
    // The reader is a real thread: when no executor has work, the next step is the reader's
    // hand-over, which is waited for (yielding) until the import ends or the deadline passes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!handle.isDone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import did not finish";
        const bool ran = main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne();
        const std::vector<std::string> listed = listedImports();
        if (ran) {
            // A kill now would leave no payload file the next launch cannot account for.
            const auto lost = unsweepablePayloads();
            ASSERT_TRUE(lost.empty()) << lost.front() << " has a payload file but no row and no journal line";
        }
        if (ran && !listed.empty()) {
            // Whatever the popup lists has its row and its payload file already.
            const std::set<std::string> stored = storedSet();
            for (const auto& id : listed) {
                ASSERT_TRUE(stored.contains(id)) << id << " listed before its row landed";
                ASSERT_TRUE(hasPayload(id)) << id;
            }
        }
        if (!quitAsked && listed.size() >= 10) {
            quitAsked = true;
            listedAtQuit = listed;
            // A quit that does not wait at all: the hold's time is up at once.
            const bool held = parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds(0), [&] {
                quitAnswered = true;
                const std::set<std::string> stored = storedSet();
                for (const auto& id : listedImports()) EXPECT_TRUE(stored.contains(id)) << id;
            });
            if (!held) quitAnswered = true;
            cancel.cancel();
        }
        if (!ran) std::this_thread::yield();
    }
    EXPECT_TRUE(quitAnswered);
    ASSERT_GE(listedAtQuit.size(), 10U);
    try {
        handle.result();
        ADD_FAILURE() << "the import was not stopped";
    } catch (const HistoryImportError& error) {
        EXPECT_EQ(error.code(), HistoryImportError::Code::stoppedPartway);
        // The batch in flight at the quit was finished, and nothing after it started.
        EXPECT_EQ(error.summary().added % 5, 0);
        EXPECT_LT(error.summary().added, 24);
    }
    runAll();

    // What the next launch reads holds every clip that was listed, byte for byte.
    const std::set<std::string> stored = storedSet();
    for (const auto& id : listedImports()) {
        ASSERT_TRUE(stored.contains(id)) << id;
        const int n = std::stoi(id.substr(id.size() - 12));
        EXPECT_EQ(storedTextOf(id), batchText(n)) << id;
    }
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// A quit while an import runs stops it at its next batch: the batch whose rows are being written
// lands whole (rows and payload files), none after it writes anything that stays, and the quit is
// answered as soon as they have ended, not when its allowance runs out. (The next launch's import
// of the same file is the road test's.)
TEST_F(HistoryImportBatchTests, AQuitDuringAnImportStopsItAtTheNextBatchAndAnswersOnceTheBatchesUnderWayLand) {
    constexpr int count = 30;
    writeArchive(source, texts(count));
    const LogCapture log;
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 5);
    auto handle = spawn(main, running.importFile(source, std::nullopt, {}, {}));
    bool quitAsked = false;
    bool quitAnswered = false;
    std::size_t insertsAtQuit = 0;
    // The clock never moves: the quit's allowance cannot run out, so only the batches landing answer it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!handle.isDone() || (quitAsked && !quitAnswered)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import or the quit did not finish";
        const bool ran = main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne();
        if (!quitAsked && listedImports().size() >= 5) {
            quitAsked = true;
            insertsAtQuit = insertLines().size();
            ASSERT_TRUE(parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3),
                                                                             [&] { quitAnswered = true; }));
        }
        if (!ran) std::this_thread::yield();
    }
    ASSERT_TRUE(quitAsked);
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("Quit went ahead"), std::string::npos) << line;
    std::int64_t added = 0;
    try {
        handle.result();
        ADD_FAILURE() << "the import was not stopped";
    } catch (const HistoryImportError& error) {
        EXPECT_EQ(error.code(), HistoryImportError::Code::stoppedPartway);
        added = error.summary().added;
    }
    runAll();
    EXPECT_EQ(added % 5, 0) << "a batch was cut short";
    EXPECT_GE(added, 5);
    EXPECT_LT(added, count);
    // At most the batch whose rows were being written when the quit came landed after it.
    EXPECT_LE(insertLines().size() - insertsAtQuit, 1U);
    // Each clip kept has its row and its file; nothing else of the archive is on disk.
    const std::set<std::string> stored = storedSet();
    for (int n = 1; n <= count; ++n) EXPECT_EQ(hasPayload(batchUUID(n)), stored.contains(batchUUID(n))) << n;
    EXPECT_EQ(static_cast<std::int64_t>(stored.size()), added);
    EXPECT_EQ(static_cast<std::int64_t>(listedImports().size()), added);
    EXPECT_FALSE(std::filesystem::exists(journal));
    // Nothing is begun for the history once it is quitting, another import neither.
    EXPECT_THROW(importArchive(source), CancelledError);
    EXPECT_EQ(storedSet(), stored);
}

// A batch's payload files are flushed on the filing's flush executor: the next batch's files are
// written while the first's wait there, and neither batch's rows land before its own files are
// flushed.
TEST_F(HistoryImportBatchTests, ABatchsRowsLandOnlyOnceItsOwnFilesAreFlushedWhileTheNextIsWritten) {
    ManualExecutor flushes{clock};
    parts->importFiling().setPayloadFlushExecutor(flushes);
    writeArchive(source, texts(6));
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 3);
    auto handle = spawn(main, running.importFile(source, std::nullopt, {}, {}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Everything but the flushes runs until both batches' files are written.
    const auto placed = [this] {
        const auto named = ImportBatchJournal::read(journal);
        return named && named->size() == 6;
    };
    while (!placed()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the second batch's files were not written";
        if (!(main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne())) {
            std::this_thread::yield();
        }
    }
    while (main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne()) {
    }
    for (int n = 1; n <= 6; ++n) EXPECT_TRUE(hasPayload(batchUUID(n))) << n;
    EXPECT_TRUE(storedSet().empty()) << "a row landed before its payload file was flushed";
    EXPECT_TRUE(listedImports().empty());
    // The first batch's flush, and only it: its rows land, the second's do not.
    ASSERT_TRUE(flushes.runOne());
    while (main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne()) {
    }
    EXPECT_EQ(storedSet(), (std::set<std::string>{batchUUID(1), batchUUID(2), batchUUID(3)}));
    while (!handle.isDone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import did not finish";
        if (!(main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne() ||
              flushes.runOne())) {
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(handle.result(), (HistoryImportSummary{6, 0, 0}));
    runAll();
    EXPECT_EQ(storedSet().size(), 6U);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// The same on a flush thread of its own, as the app runs it: every batch lands with its files.
TEST_F(HistoryImportBatchTests, AnImportWhoseFilesAreFlushedOnAThreadOfTheirOwnKeepsEveryClip) {
    SerialQueue flushes("payload flush");
    parts->importFiling().setPayloadFlushExecutor(flushes);
    writeArchive(source, texts(23));
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 4);
    EXPECT_EQ(awaitThreaded(running.importFile(source, std::nullopt, {}, {})), (HistoryImportSummary{23, 0, 0}));
    runAll();
    EXPECT_EQ(insertLines().size(), 6U);
    for (int n = 1; n <= 23; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(storedTextOf(batchUUID(n)), batchText(n));
    }
    EXPECT_EQ(storedSet().size(), 23U);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// Two batches are filed at once: the second's clips are checked against the
// first's while neither has landed, and the journal names both.
TEST_F(HistoryImportBatchTests, TwoBatchesFiledAtOnceShareNoClipAndTheJournalNamesBoth) {
    // Counts the batches the importer has handed to the history and not had back.
    class CountingDestination final : public HistoryImportDestination {
    public:
        explicit CountingDestination(ClipboardHistoryTransfer& inner) : inner_(inner) {}
        bool importHolds(const std::string& id, const std::string& hash) const override {
            return inner_.importHolds(id, hash);
        }
        bool importRestoresContent(const std::string& id, const std::string& hash) const override {
            return inner_.importRestoresContent(id, hash);
        }
        Task<std::vector<bool>> restoreImportedContent(std::vector<HistoryImportClip> clips) override {
            return inner_.restoreImportedContent(std::move(clips));
        }
        Task<bool> importItem(std::string id, ClipboardData data, HistoryImportRow row) override {
            return inner_.importItem(std::move(id), std::move(data), std::move(row));
        }
        void prepareImport(std::vector<HistoryImportClip>& clips) const override { inner_.prepareImport(clips); }
        Task<std::vector<bool>> importBatch(std::vector<HistoryImportClip> clips) override {
            ++inFlight;
            auto filing = inner_.importBatch(std::move(clips));
            std::vector<bool> kept = co_await std::move(filing);
            --inFlight;
            co_return kept;
        }
        Task<void> finishImport() override { return inner_.finishImport(); }
        std::atomic<int> inFlight{0};

    private:
        ClipboardHistoryTransfer& inner_;
    };
    // Batches of three: the second repeats the first's content under a new id, and the first's id with new content.
    std::vector<ExportItem> items = texts(2);
    items.push_back(textItem(batchUUID(6), batchText(6), 700'000'006.0));
    items.push_back(textItem(batchUUID(3), batchText(1), 700'000'003.0));
    items.push_back(textItem(batchUUID(2), "other content under a filed id", 700'000'004.0));
    items.push_back(textItem(batchUUID(4), batchText(4), 700'000'004.0));
    items.push_back(textItem(batchUUID(5), batchText(5), 700'000'005.0));
    writeArchive(source, items);
    CountingDestination counting(*transfer);
    HistoryImporter running({counting, kdf, main, background, clock, 100'000, staging, HistoryImporter::maxContentBytes, 3});
    auto handle = spawn(main, running.importFile(source, std::nullopt, {}, {}));
    // Main and the copy and check run, the history's file and store queues wait, until both batches are handed over.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (counting.inFlight < 2) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the second batch was not handed over";
        if (!main.runOne() && !background.runOne()) std::this_thread::yield();
    }
    // With the store's queue held, both batches' payload files are placed and no row lands: the journal names them all.
    while (main.runOne() || background.runOne() || writeQueue.runOne()) {
    }
    const auto named = ImportBatchJournal::read(journal);
    ASSERT_TRUE(named.has_value());
    const std::set<std::string> lines(named->begin(), named->end());
    EXPECT_EQ(lines, (std::set<std::string>{batchUUID(1), batchUUID(2), batchUUID(6), batchUUID(4)}));
    for (const int n : {1, 2, 6, 4}) EXPECT_TRUE(hasPayload(batchUUID(n))) << n;
    EXPECT_TRUE(storedSet().empty());
    while (!handle.isDone()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the import did not finish";
        if (!(main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne())) {
            std::this_thread::yield();
        }
    }
    // The two repeats of the first batch's clips are neither added nor counted as already here.
    EXPECT_EQ(handle.result(), (HistoryImportSummary{5, 0, 0}));
    runAll();
    EXPECT_EQ(listedImports().size(), 5U);
    EXPECT_EQ(textOf(batchUUID(2)), batchText(2));
    EXPECT_FALSE(loaded(batchUUID(3)).has_value());
    EXPECT_EQ(storedSet(),
              (std::set<std::string>{batchUUID(1), batchUUID(2), batchUUID(6), batchUUID(4), batchUUID(5)}));
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// The app quits while an import reads ahead: once the history has gone, its
// reader makes nothing more ready for it (and touches none of it).
TEST_F(HistoryImportBatchTests, OnceTheHistoryHasGoneNothingMoreIsMadeReadyForIt) {
    std::vector<HistoryImportClip> first{{batchUUID(1), textData(batchText(1)), {}, nullptr}};
    transfer->prepareImport(first);
    EXPECT_NE(first.front().prepared, nullptr);
    parts->importFiling().importPreparationGate()->close();
    std::vector<HistoryImportClip> next{{batchUUID(2), textData(batchText(2)), {}, nullptr}};
    EXPECT_THROW(transfer->prepareImport(next), CancelledError);
    EXPECT_EQ(next.front().prepared, nullptr);
}

TEST_F(HistoryImportBatchTests, TheLaunchAfterAKilledImportRemovesThePayloadFilesItLeftWithoutARow) {
    writeArchive(source, texts(2));
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 0, 0}));
    runAll();
    // A kill between the batch's payload files and its rows: the journal names
    // both clips that landed and two whose rows never did.
    storePayload("LOST-1");
    storePayload("LOST-2");
    ImportBatchJournal::record(journal, {batchUUID(1), "LOST-1", "LOST-2", batchUUID(2)});

    // What the launch runs once the history is loaded.
    EXPECT_EQ(await(parts->importFiling().sweepInterruptedImport()), 2U);
    EXPECT_FALSE(hasPayload("LOST-1"));
    EXPECT_FALSE(hasPayload("LOST-2"));
    EXPECT_TRUE(hasPayload(batchUUID(1)));
    EXPECT_TRUE(hasPayload(batchUUID(2)));
    EXPECT_TRUE(loaded(batchUUID(1)).has_value());
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// The launch posts the sweep to main once the history is loaded; a history that has gone by
// the time main runs it (the app quit at once) is not touched, and its files wait for the next launch.
TEST_F(HistoryImportBatchTests, ASweepPostedAsTheHistoryGoesTouchesNothing) {
    storePayload("LOST-1");
    ImportBatchJournal::record(journal, {"LOST-1"});
    JoinHandle<std::size_t> sweep = spawn(main, parts->importFiling().sweepInterruptedImport());
    transfer.reset();
    manager = nullptr;
    parts.reset();
    runAll();
    ASSERT_TRUE(sweep.isDone());
    EXPECT_EQ(sweep.result(), 0U);
    EXPECT_TRUE(hasPayload("LOST-1"));
    EXPECT_TRUE(std::filesystem::exists(journal));
}

// A kill while a batch's payload files are being written: the journal names the batch, one
// file is whole, one cut short, and no row landed. The next launch removes both, and importing
// the file again adds each of those clips once and takes the ones listed before for already there.
TEST_F(HistoryImportBatchTests, AKillWhileABatchsFilesAreWrittenLeavesNothingTheNextImportDuplicates) {
    writeArchive(source, texts(2));
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 0, 0}));
    runAll();
    storePayload(batchUUID(3));
    const std::filesystem::path cutShort = storage.payloadFileOf(batchUUID(4));
    std::ofstream(cutShort, std::ios::binary) << "{\"ciphertext\":\"AAEC";
    ImportBatchJournal::record(journal, {batchUUID(3), batchUUID(4)});

    EXPECT_EQ(await(parts->importFiling().sweepInterruptedImport()), 2U);
    EXPECT_FALSE(hasPayload(batchUUID(3)));
    EXPECT_FALSE(std::filesystem::exists(cutShort));

    writeArchive(source, texts(4));
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 2, 0}));
    runAll();
    const std::vector<std::string> rows = storedIDs();
    std::vector<std::string> listed = listedImports();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{batchUUID(1), batchUUID(2), batchUUID(3), batchUUID(4)}));
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(std::count(rows.begin(), rows.end(), batchUUID(n)), 1);
        EXPECT_EQ(storedTextOf(batchUUID(n)), batchText(n));
    }
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// The journal takes each batch's ids after the lines before them, keeps naming the batches that
// settled until the last one in flight goes, and never loses a line to a batch added after it: not
// to a line a killed run cut short, nor to a batch whose ids could not all be written.
TEST_F(HistoryImportBatchTests, TheJournalAddsEachBatchAfterTheLinesBeforeItAndGoesWithTheLast) {
    const auto lines = [this] { return ImportBatchJournal::read(journal).value_or(std::vector<std::string>{"none"}); };
    // Left by a run killed as it added a line: the cut line is not read, and the next batch's ids
    // follow the whole lines.
    std::ofstream(journal, std::ios::binary) << "LOST-1\nLOS";
    EXPECT_EQ(lines(), (std::vector<std::string>{"LOST-1"}));
    ImportJournalBatches batches(journal);
    const std::uint64_t first = batches.open({batchUUID(1), batchUUID(2)});
    const std::uint64_t second = batches.open({batchUUID(3)});
    const std::vector<std::string> named{"LOST-1", batchUUID(1), batchUUID(2), batchUUID(3)};
    EXPECT_EQ(lines(), named);
    batches.close(first);
    EXPECT_EQ(lines(), named) << "a batch in flight keeps the journal whole";

    // A batch whose ids run out of room partway: none of them stays, and the next batch's lines
    // follow the flushed ones.
    {
        struct ::sigaction ignore {};
        struct ::sigaction before {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
        struct ::rlimit limit {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const struct ::rlimit room {
            static_cast<::rlim_t>(std::filesystem::file_size(journal) + 10), limit.rlim_max
        };
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &room), 0);
        EXPECT_THROW(batches.open({batchUUID(4), batchUUID(5)}), std::exception);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::sigaction(SIGXFSZ, &before, nullptr);
    }
    EXPECT_EQ(lines(), named);
    const std::uint64_t third = batches.open({batchUUID(6)});
    std::vector<std::string> withThird = named;
    withThird.push_back(batchUUID(6));
    EXPECT_EQ(lines(), withThird);
    batches.close(second);
    batches.close(third);
    EXPECT_FALSE(std::filesystem::exists(journal));

    // One the journal cannot be made for is not in flight; the next batch makes a journal of its own.
    std::filesystem::create_directory(journal);
    EXPECT_THROW(batches.open({batchUUID(7)}), std::exception);
    std::filesystem::remove(journal);
    const std::uint64_t fourth = batches.open({batchUUID(8)});
    EXPECT_EQ(lines(), (std::vector<std::string>{batchUUID(8)}));
    EXPECT_EQ(std::filesystem::status(journal).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    batches.close(fourth);
    EXPECT_FALSE(std::filesystem::exists(journal));
}

// The check for clips already held looks at the history as it is when each batch is filed, one
// item a batch here: a clip captured between batches is found, and one a batch before listed is
// not filed again, while a clip the item cap took out is not taken for one still held.
TEST_F(HistoryImportBatchTests, EachBatchIsCheckedAgainstTheHistoryAsItStandsThenWithCapturesBetween) {
    writeArchive(source, {textItem(batchUUID(1), "first", 700'000'001.0), textItem(batchUUID(2), "second", 700'000'002.0),
                          textItem(batchUUID(3), "captured meanwhile", 700'000'003.0),
                          textItem(batchUUID(4), "first", 700'000'004.0)});
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 1);
    bool captured = false;
    // The third batch is handed over only once the first is filed: the capture comes before its check.
    const auto summary = awaitThreaded(running.importFile(
        source, std::nullopt,
        [&](std::int64_t done, std::int64_t) {
            if (done != 1 || captured) return;
            captured = true;
            load({payloadClip("CAPTURED", textData("captured meanwhile"), 700'000'010.0)});
        },
        {}));
    // The capture's text was already here; the repeat of the first batch's text is the archive's own.
    EXPECT_EQ(summary, (HistoryImportSummary{2, 1, 0}));
    EXPECT_EQ(listedIDs(), (std::set<std::string>{"CAPTURED", batchUUID(1), batchUUID(2)}));
}

TEST_F(HistoryImportBatchTests, EachBatchIsCheckedAgainstTheHistoryAsItStandsThenWithClipsTheItemCapTookOut) {
    settings->set("maxHistoryItems", 2);
    load({payloadClip("HELD-1", textData("held newer"), 700'000'002.0),
          payloadClip("HELD-2", textData("held older"), 700'000'001.0)});
    // Each import newer than the clip at the cap, so each pushes the oldest out; the last
    // brings back the content of the first clip pushed out.
    writeArchive(source, {textItem(batchUUID(1), "imported one", 700'000'003.0),
                          textItem(batchUUID(2), "imported two", 700'000'005.0),
                          textItem(batchUUID(3), "held older", 700'000'004.0)});
    auto running = importer(100'000, HistoryImporter::maxContentBytes, 1);
    EXPECT_EQ(awaitThreaded(running.importFile(source, std::nullopt, {}, {})), (HistoryImportSummary{3, 0, 0}));
    EXPECT_EQ(listedIDs(), (std::set<std::string>{batchUUID(2), batchUUID(3)}));
    EXPECT_EQ(textOf(batchUUID(3)), "held older");
}

// Clips whose payload files were found gone are not already here: an archive that holds one of
// them under its id puts its content back into its row (no second row, the same clip pasting
// again), and one that holds the same content under another id files it as a clip of its own.
// The notice of lost content counts only the rows still without it, and the change is told.
TEST_F(HistoryImportBatchTests, ClipsWhoseContentWasGoneGetItBackFromAnArchiveRatherThanBeingAlreadyHere) {
    const std::string lostID = batchUUID(101);
    const std::string elsewhereID = batchUUID(102);
    const std::string stillLostID = batchUUID(103);
    const VelmoraItem lost = payloadClip(lostID, textData("the lost text"), 700'000'001.0);
    const VelmoraItem elsewhere = payloadClip(elsewhereID, textData("lost under another id"), 700'000'002.0);
    const VelmoraItem stillLost = payloadClip(stillLostID, textData("not in the archive"), 700'000'003.0);
    unload({lost, elsewhere, stillLost});
    for (const VelmoraItem& item : {lost, elsewhere, stillLost}) {
        await(storage.eraseStoredFile(item.id));
        // The road that finds a payload gone: a restore of the clip to the clipboard.
        EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item))) << item.id;
        ASSERT_TRUE(manager->history().lacksContent(item.id)) << item.id;
    }
    parts->storeRecovery().raiseClipsWithoutContent(3);
    writeArchive(source, {textItem(lostID, "the lost text", 700'000'001.0),
                          textItem(batchUUID(1), "lost under another id", 700'000'002.0)});

    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 0, 0}));
    EXPECT_TRUE(hasPayload(lostID));
    EXPECT_FALSE(manager->history().lacksContent(lostID));
    EXPECT_EQ(textOf(lostID), "the lost text");
    EXPECT_TRUE(manager->history().lacksContent(elsewhereID));
    EXPECT_EQ(textOf(batchUUID(1)), "lost under another id");
    std::size_t lostRows = 0;
    for (const auto& row : manager->unloadedHistoryRows()) lostRows += row.id == lostID ? 1 : 0;
    for (const auto& item : manager->clipboardItems()) lostRows += item.id == lostID ? 1 : 0;
    EXPECT_EQ(lostRows, 1U);
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::clipsWithoutContent);
    EXPECT_EQ(attention->unopenedClips, 2);

    // Imported again, the restored clip is here; the notice goes once the last row has its content.
    writeArchive(source, {textItem(lostID, "the lost text", 700'000'001.0),
                          textItem(elsewhereID, "lost under another id", 700'000'002.0),
                          textItem(stillLostID, "not in the archive", 700'000'003.0)});
    const std::size_t changes = historyChangeReasons().size();
    const std::uint64_t imports = parts->importFiling().finishedImports.get();
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 1, 0}));
    // No clip was listed, but two paste again and their files are back: the change and the
    // import's end are told, for the lists and the storage figures shown.
    EXPECT_EQ(historyChangeReasons().size(), changes + 1);
    EXPECT_EQ(parts->importFiling().finishedImports.get(), imports + 1);
    EXPECT_EQ(textOf(stillLostID), "not in the archive");
    EXPECT_TRUE(manager->history().idsWithoutContent()->empty());
    EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value());
}

// A clip deleted while the content an import puts back into its row is being written: the
// file goes with it, so the next launch's check of the payload folder brings no deleted clip back.
TEST_F(HistoryImportBatchTests, ContentPutBackForARowDeletedMeanwhileGoesWithTheRow) {
    const VelmoraItem lost = payloadClip(batchUUID(201), textData("deleted while put back"), 700'000'001.0);
    unload({lost});
    await(storage.eraseStoredFile(lost.id));
    EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(lost)));
    ASSERT_TRUE(manager->history().lacksContent(lost.id));

    const std::string encoded = textData("deleted while put back").encode();
    ImportedClip clip;
    clip.id = lost.id;
    clip.sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
    std::vector<ImportedClip> clips;
    clips.push_back(std::move(clip));
    auto restoring = spawn(main, parts->importFiling().restoreImportedContent(std::move(clips)));
    // The file's write is queued; the deletion comes before it is written.
    main.runUntilIdle();
    ASSERT_FALSE(restoring.isDone());
    auto deleting = spawn(main, parts->removal().deleteClip(lost));
    runAll();
    ASSERT_TRUE(restoring.isDone());
    ASSERT_TRUE(deleting.isDone());
    EXPECT_EQ(restoring.result(), std::vector<bool>{false});
    EXPECT_FALSE(hasPayload(lost.id));
    const auto file = SecureStorageManager::payloadFileIn(storage.encryptedDataDirectory(), lost.id);
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

// The notice of lost content tells of the rows still held without it: deleting them counts
// them out (one kept in Recently Deleted has nothing to put back), and the notice goes with the
// last one.
TEST_F(HistoryImportBatchTests, DeletingClipsWhoseContentWasGoneCountsThemOutOfTheNotice) {
    const VelmoraItem first = payloadClip(batchUUID(301), textData("first lost"), 700'000'001.0);
    const VelmoraItem second = payloadClip(batchUUID(302), textData("second lost"), 700'000'002.0);
    unload({first, second});
    for (const VelmoraItem& item : {first, second}) {
        await(storage.eraseStoredFile(item.id));
        EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item))) << item.id;
    }
    parts->storeRecovery().raiseClipsWithoutContent(2);
    int recounts = 0;
    const ObservationToken recounting = center.addObserver(HistoryNotices::historyStoreAttentionRecounted,
                                                           [&recounts](const Notification&) { ++recounts; });
    const auto toldOf = [this]() -> std::int64_t {
        const auto attention = parts->storeRecovery().historyStoreAttention.get();
        if (!attention) return 0;
        EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::clipsWithoutContent);
        return attention->unopenedClips;
    };

    EXPECT_EQ(await(parts->removal().deleteClip(first)), HistoryClipDeletion::Result::deleted);
    runAll();
    EXPECT_EQ(toldOf(), 1);
    (void)await(parts->removal().restoreFromRecentlyDeleted({first.id}));
    runAll();
    EXPECT_FALSE(manager->history().holdsLoaded(first.id));
    EXPECT_EQ(toldOf(), 1);

    EXPECT_EQ(await(parts->removal().deleteClip(second)), HistoryClipDeletion::Result::deleted);
    runAll();
    EXPECT_EQ(toldOf(), 0);
    // Each time, for what shows the notice (the tray icon's tip and badge).
    EXPECT_EQ(recounts, 2);

    // The deleted clips are not held as lost any more: one imported again from an archive is a
    // whole clip, shown with its text, and the same text copied again is that clip.
    writeArchive(source, {textItem(second.id, "second lost", 700'000'002.0)});
    const HistoryImportSummary summary = importArchive(source);
    EXPECT_EQ(summary.added, 1);
    EXPECT_FALSE(manager->history().lacksContent(second.id));
    EXPECT_EQ(textOf(second.id), "second lost");
    EXPECT_EQ(manager->duplicateItemID(textData("second lost"), std::nullopt), std::optional<std::string>(second.id));
}

// Every road that takes clips whose content was gone out of the history takes them out of the
// record and its notice too: a clear keeping pinned clips (these are not pinned), a total clear,
// a deletion made on another computer, and the erasure of all stored data.
TEST_F(HistoryImportBatchTests, EveryRoadThatTakesClipsWhoseContentWasGoneOutEndsTheirNotice) {
    struct Case {
        const char* name;
        std::function<void(const std::vector<std::string>& ids)> takeOut;
    };
    const std::vector<Case> cases = {
        {"a clear keeping pinned clips", [this](const auto&) { (void)await(parts->removal().clearHistory(true)); }},
        {"a total clear", [this](const auto&) { (void)await(parts->removal().clearHistory(false)); }},
        {"a deletion from another computer",
         [this](const auto& ids) { await(parts->syncIngest().removeSyncedItems(ids)); }},
        {"the erasure of all stored data",
         [this](const auto&) {
             (void)await(parts->removal().performUserDataDeletion(
                 HistoryRemoval::TotalErasureOrigin::clearAllStoredData));
         }},
    };
    int n = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<VelmoraItem> lost;
        std::vector<std::string> ids;
        for (int k = 0; k < 2; ++k, ++n) {
            lost.push_back(payloadClip(batchUUID(n), textData("lost " + std::to_string(n)), 700'000'000.0 + n));
            ids.push_back(lost.back().id);
        }
        unload(lost);
        for (const VelmoraItem& item : lost) {
            await(storage.eraseStoredFile(item.id));
            EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(item))) << item.id;
        }
        parts->storeRecovery().raiseClipsWithoutContent(2);

        c.takeOut(ids);
        runAll();
        EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value());
        EXPECT_TRUE(manager->history().idsWithoutContent()->empty());
    }
}

TEST_F(HistoryImportBatchTests, AJournalWhoseRowsCannotBeReadRemovesNothing) {
    storePayload("MAYBE");
    ImportBatchJournal::record(journal, {"MAYBE"});
    const auto swept = ImportBatchJournal::sweep(
        journal, [this](const std::string& id) { return storage.payloadFileOf(id); },
        []() -> std::unordered_set<std::string> { throw std::runtime_error("damaged"); });
    EXPECT_TRUE(swept.found);
    EXPECT_EQ(swept.removed, 0U);
    EXPECT_TRUE(hasPayload("MAYBE"));
    EXPECT_TRUE(std::filesystem::exists(journal));
}

// What an export carries comes back with the import: dates, pins and category.
TEST_F(HistoryImportBatchTests, AnImportKeepsTheDatesAndPinsTheArchiveHolds) {
    struct Case {
        const char* name;
        double createdAt;
        bool pinned;
        std::optional<double> pinnedAt;
    };
    const Case cases[] = {
        {"plain", 600'000'000.0, false, std::nullopt},
        {"pinned with its time", 650'000'000.0, true, 655'000'000.0},
        {"the oldest", 100'000'000.0, false, std::nullopt},
        {"pinned without a time", 690'000'000.0, true, std::nullopt},
    };
    std::vector<ExportItem> items;
    int n = 0;
    for (const Case& c : cases) {
        ExportItem item = textItem(batchUUID(++n), c.name, c.createdAt);
        item.pinned = c.pinned;
        if (c.pinnedAt) item.pinnedAt = Date(*c.pinnedAt);
        item.category = "Work";
        items.push_back(item);
    }
    writeArchive(source, items);
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{4, 0, 0}));
    runAll();
    const Date at = importTime();
    const auto check = [&] {
        n = 0;
        for (const Case& c : cases) {
            const std::string id = batchUUID(++n);
            const auto clip = loaded(id);
            ASSERT_TRUE(clip.has_value()) << c.name;
            EXPECT_EQ(clip->timestamp, Date(c.createdAt)) << c.name;
            EXPECT_EQ(clip->isPinned, c.pinned) << c.name;
            std::optional<Date> pin;
            if (c.pinned) pin = c.pinnedAt ? Date(*c.pinnedAt) : at.addingTimeInterval(0.001);
            ASSERT_EQ(clip->pinnedAt.has_value(), pin.has_value()) << c.name;
            if (pin) {
                EXPECT_NEAR(clip->pinnedAt->timeIntervalSince(*pin), 0, 1e-6) << c.name;
            }
            // The row the next launch reads says the same.
            const ClipboardHistoryMetadata row = storedRow(id);
            EXPECT_EQ(row.timestamp, Date(c.createdAt)) << c.name;
            EXPECT_EQ(row.isPinned, c.pinned) << c.name;
            // And its payload file, for a row lost with history.sqlite to come back with its date.
            const Bytes plain = encryption.decrypt(storage.readStoredPayload(id));
            EXPECT_EQ(ClipboardData::decode(std::string(plain.begin(), plain.end())).capturedAt,
                      std::optional(Date(c.createdAt)))
                << c.name;
            ASSERT_EQ(row.pinnedAt.has_value(), pin.has_value()) << c.name;
            if (pin) {
                EXPECT_NEAR(row.pinnedAt->timeIntervalSince(*pin), 0, 1e-6) << c.name;
            }
        }
    };
    check();
    // The oldest item is the archive's oldest, not the import.
    Date oldest = manager->clipboardItems().front().timestamp;
    for (const auto& item : manager->clipboardItems()) oldest = std::min(oldest, item.timestamp);
    EXPECT_EQ(oldest, Date(100'000'000.0));
}

// An import larger than what a launch loads leaves listed what the launch would list (every
// pinned clip and the newest others, as many as a launch loads) and the rest as stored rows, shared
// with the header table as the launch's are; nothing is lost, whatever order the archive has.
// Each order of the archive in a history of its own (a fresh fixture each).
class HistoryImportWindowTests : public HistoryImportBatchTests, public ::testing::WithParamInterface<bool> {};

TEST_P(HistoryImportWindowTests, AnImportOfMoreClipsThanALaunchLoadsListsOnlyTheLaunchsWindow) {
    const int count = 1'300;
    const auto window = static_cast<std::size_t>(ClipboardHistoryPolicy::freeLoadWindow);
    struct Order {
        const char* name;
        bool newestFirst;
    };
    for (const Order order : {GetParam() ? Order{"newest first", true} : Order{"oldest first", false}}) {
        SCOPED_TRACE(order.name);
        std::vector<ExportItem> items = texts(count);
        // Every hundredth clip is pinned: pinned clips are loaded at every launch, however old.
        for (int i = 0; i < count; i += 100) {
            items[static_cast<std::size_t>(i)].pinned = true;
            items[static_cast<std::size_t>(i)].pinnedAt = Date(800'000'000.0 + i);
        }
        if (order.newestFirst) std::reverse(items.begin(), items.end());
        writeArchive(source, items);
        auto running = importer(100'000, HistoryImporter::maxContentBytes, 200);
        ASSERT_EQ(awaitThreaded(running.importFile(source, std::nullopt, {}, {})),
                  (HistoryImportSummary{count, 0, 0}));
        runAll();

        // Listed: the 13 pinned clips and the newest 500 of the others.
        std::set<std::string> expected;
        for (int n = 1; n <= count; n += 100) expected.insert(batchUUID(n));
        for (int n = count; expected.size() < window + 13; --n) expected.insert(batchUUID(n));
        EXPECT_EQ(listedIDs(), expected);
        // The rest are stored rows, each once, each the header table's own entry.
        const auto& unloaded = manager->unloadedHistoryRows();
        EXPECT_EQ(unloaded.size(), static_cast<std::size_t>(count) - expected.size());
        std::set<std::string> stored;
        for (std::size_t i = 0; i < unloaded.size(); ++i) {
            const std::string id(unloaded[i].id.unpacked().view());
            EXPECT_FALSE(expected.contains(id)) << id;
            EXPECT_TRUE(stored.insert(id).second) << id << " twice";
            if (i > 0) {
                EXPECT_GE(unloaded[i - 1].timestamp, unloaded[i].timestamp) << "newest first";
            }
            if (i % 97 != 0) continue;
            const auto table = parts->storeWriter().headerTable().sharedEntries();
            bool shared = false;
            for (const auto& entry : *table) shared = shared || &entry.row == &unloaded[i];
            EXPECT_TRUE(shared) << id << " copied, not shared";
        }
        // Once the import has ended the list of them is made of the table's own chunks, as a
        // launch's is: only the few chunks that hold listed clips as well are the list's own.
        const auto& tableEntries = *parts->storeWriter().headerTable().sharedEntries();
        const std::size_t sharedChunks = unloaded.entries().sharedChunkCount(tableEntries);
        EXPECT_GE(sharedChunks, 1U) << "a second list of the stored rows";
        EXPECT_LE(unloaded.entries().chunkCount() - sharedChunks, 3U) << "chunks of the list's own";
        EXPECT_EQ(storedSet().size(), static_cast<std::size_t>(count));
        // The next launch reads them all, and the clips past the window hold their text.
        EXPECT_EQ(storedTextOf(batchUUID(2)), batchText(2));
        // The same file again adds nothing: the stored rows count as held.
        auto again = importer(100'000, HistoryImporter::maxContentBytes, 200);
        EXPECT_EQ(awaitThreaded(again.importFile(source, std::nullopt, {}, {})), (HistoryImportSummary{0, count, 0}));
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, HistoryImportWindowTests, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("NewestFirst") : std::string("OldestFirst");
                         });

TEST_F(HistoryImportBatchTests, AnImportedImageGoesToTextRecognitionOnceListedAndATextDoesNot) {
    std::vector<std::pair<std::string, Bytes>> recognized;
    parts->importFiling().setImportedImageRecognizer([&](std::string id, Bytes image) {
        // Listed already, so the recognised text finds its clip.
        EXPECT_TRUE(loaded(id).has_value()) << id;
        recognized.emplace_back(std::move(id), std::move(image));
    });
    ExportItem image(batchUUID(1), "captured", Date(700'000'000.0), false);
    image.image = ExportImage{"png", Bytes{0x89, 0x50, 0x4E, 0x47, 1, 2, 3}};
    writeArchive(source, {image, textItem(batchUUID(2), "just text")});
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 0, 0}));
    ASSERT_EQ(recognized.size(), 1U);
    EXPECT_EQ(recognized[0].first, batchUUID(1));
    EXPECT_EQ(recognized[0].second, (Bytes{0x89, 0x50, 0x4E, 0x47, 1, 2, 3}));
}

// An imported text is screened whole, as a synced one is: a secret past the scanner's
// bound still marks the clip, and a long text without one stays unmarked.
TEST_F(HistoryImportBatchTests, ASecretPastTheScannersBoundMarksTheImportedClip) {
    const std::string padding(SecretScanner::scanBound, 'a');
    writeArchive(source, {textItem(batchUUID(1), padding + "\ndb password: Hq7#Lm2$Xv9!Rt4Z\n"),
                          textItem(batchUUID(2), padding + "\nnothing to hide here\n")});
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{2, 0, 0}));
    ASSERT_TRUE(loaded(batchUUID(1)).has_value());
    ASSERT_TRUE(loaded(batchUUID(2)).has_value());
    EXPECT_EQ(loaded(batchUUID(1))->metadata->hasSensitiveData, true);
    EXPECT_EQ(loaded(batchUUID(2))->metadata->hasSensitiveData, false);
    // Only the secret's text is learnt as one: the other clip's is not taken for a secret anywhere.
    EXPECT_TRUE(SecretScanner::registryFinding(padding + "\ndb password: Hq7#Lm2$Xv9!Rt4Z\n"));
    EXPECT_FALSE(SecretScanner::registryFinding(padding + "\nnothing to hide here\n"));
}

// A clip's text is screened for secrets once, as it is read ahead, and that verdict is
// carried to its list entry and to its row's overview. Each overview must be flagged as the
// store's own check of the clip's text says when its row is written, and each entry as the
// rules say: the archive's secret flag and a password copied from a browser mark the clip
// (and the history learns its text, so its preview is masked) but not the overview, and a
// text the history learns is a secret after the clip was read ahead is still caught.
TEST_F(HistoryImportBatchTests, AClipsTextIsScreenedOnceAndFlaggedAndMaskedAsItsOwnCheckSays) {
    struct Case {
        const char* name;
        ClipboardData data;
        // Learnt as a secret by the history after the clip was read ahead.
        bool learntLater;
        bool listedSecret;
        bool overviewSecret;
        bool masked;
    };
    const auto text = [](std::string content) {
        ClipboardData data;
        data.text = std::move(content);
        data.contentTypes.insert(ClipboardContentType::text);
        return data;
    };
    ClipboardData flagged = text("the archive says this one is secret");
    flagged.hasSensitiveData = true;
    ClipboardData browser = text("Tg5vq2Lx");
    browser.copiedFromBrowser = true;
    ClipboardData image;
    image.image = Bytes{0x89, 0x50, 0x4E, 0x47, 9, 8, 7};
    image.imageFormatRaw = "png";
    image.contentTypes.insert(ClipboardContentType::image);
    const std::string padding(SecretScanner::scanBound, 'a');
    const std::vector<Case> cases{
        {"password-like text", text("db password: Hq7#Lm2$Xv9!Rt4Z"), false, true, true, true},
        {"provider key", text("key AKIAQ7W3ZK5M2N8P4R6T"), false, true, true, true},
        {"secret past the scan bound", text(padding + "\ndb password: Hq7#Lm2$Xv9!Rt4Z\n"), false, true, true,
         true},
        {"long text without one", text(padding + "\nnothing to hide here at all\n"), false, false, false, false},
        {"plain text", text("lunch at noon on the terrace"), false, false, false, false},
        {"flagged by the archive", flagged, false, true, false, true},
        {"password copied from a browser", browser, false, true, false, true},
        {"learnt a secret after reading ahead", text("the words learnt as secret later 51"), true, true, true, true},
        {"image", image, false, false, false, false},
    };

    std::vector<ImportedClip> clips;
    std::vector<std::string> learnt;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        ImportedClip clip;
        clip.id = batchUUID(static_cast<int>(n) + 1);
        clip.data = c.data;
        const std::string encoded = c.data.encode();
        clip.sealed =
            encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size()));
        clip.payloadBytes = static_cast<std::int64_t>(encoded.size());
        clip.createdAt = Date(700'000'000.0 + static_cast<double>(n));
        clip.analysis = parts->importFiling().analyseImportedClip(c.data, std::nullopt);
        if (c.learntLater) learnt.push_back(*c.data.text);
        clips.push_back(std::move(clip));
    }
    for (const std::string& secret : learnt) HeuristicSecretRegistry::shared().registerText(secret);
    // The store's own check as the rows are written (an image's overview holds only its
    // preview, where it finds nothing).
    std::vector<bool> storeCheck;
    for (const Case& c : cases) {
        VelmoraItem probe;
        probe.content = c.data.text.value_or(std::string());
        storeCheck.push_back(ClipSecretCheck::holdsSecret(probe));
    }
    const std::vector<bool> kept = await(parts->importFiling().fileImportedClips(std::move(clips)));
    runAll();
    EXPECT_EQ(kept, std::vector<bool>(cases.size(), true));

    HistoryStore reader(folder / "history.sqlite", HistoryStore::defaultPragmas(), {}, &storeQueue);
    const auto rows = await(reader.allClipRows());
    const HistoryStoreEnvelope::OpenFunction open = [this](std::span<const std::uint8_t> blob,
                                                           std::span<const std::uint8_t> aad) {
        return encryption.openHistoryEnvelope(blob, aad);
    };
    std::map<std::string, HistoryStoreOverview> overviews;
    for (const auto& row : rows) {
        ASSERT_TRUE(row.overview) << row.id;
        const auto meta = HistoryStoreEnvelope::openMeta<ClipboardHistoryMetadata>(row.meta, row.id,
                                                                                   HistoryStoreEnvelope::metaLabel, open);
        overviews.emplace(row.id, HistoryStoreEnvelope::openOverview(*row.overview, row.id, meta.overviewRevision, open));
    }
    await(reader.close());
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        const std::string id = batchUUID(static_cast<int>(n) + 1);
        const auto clip = loaded(id);
        ASSERT_TRUE(clip.has_value());
        ASSERT_TRUE(overviews.contains(id));
        EXPECT_EQ(clip->metadata->hasSensitiveData, c.listedSecret);
        const bool overviewSecret = overviews.at(id).hasSensitiveData == std::optional<bool>(true);
        EXPECT_EQ(overviewSecret, c.overviewSecret);
        EXPECT_EQ(overviewSecret, storeCheck[n]);
        const RedactedPreviewPresentation shown =
            RedactedPreviewRule::presentation(clip->content, false, SecretRedactionPolicy::redactPreview, std::nullopt);
        EXPECT_EQ(shown.isMasked, c.masked);
        if (c.masked) {
            EXPECT_NE(shown.text, clip->content);
            EXPECT_EQ(shown.text.find("Hq7#Lm2$Xv9!Rt4Z"), std::string::npos);
        }
    }
}

// A batch large enough to be made ready on several threads at once: every clip
// keeps its own payload, hash, preview and findings, whichever thread read it.
TEST_F(HistoryImportBatchTests, ABatchMadeReadyOnSeveralThreadsKeepsEachClipsOwnContent) {
    constexpr int count = 300;
    std::vector<ExportItem> items = texts(count);
    for (int n = 7; n <= count; n += 50) items[static_cast<std::size_t>(n - 1)].text = "db password: Hq7#Lm2$Xv9!Rt4Z " + std::to_string(n);
    writeArchive(source, items);
    auto running = importer(100'000, HistoryImporter::maxContentBytes, count);
    EXPECT_EQ(awaitThreaded(running.importFile(source, std::nullopt, {}, {})), (HistoryImportSummary{count, 0, 0}));
    runAll();
    for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(n);
        const std::string& text = *items[static_cast<std::size_t>(n - 1)].text;
        const auto clip = loaded(batchUUID(n));
        ASSERT_TRUE(clip.has_value());
        EXPECT_EQ(storedTextOf(batchUUID(n)), text);
        ClipboardData data;
        data.text = text;
        data.contentTypes.insert(ClipboardContentType::text);
        EXPECT_EQ(clip->checksum, ContentClassifier::calculateContentHash(data));
        EXPECT_EQ(clip->content, text);
        EXPECT_EQ(clip->metadata->hasSensitiveData, n % 50 == 7);
    }
}

} // namespace
} // namespace velmora::testing
