#include "tests/app/history_transfer/TransferFixture.hpp"

#include "app/history/ImportBatchJournal.hpp"
#include "app/security/secrets/SecretScanner.hpp"

#include <algorithm>
#include <chrono>
#include <set>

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

    std::string textOf(const std::string& id) { return *await(manager->retrieveClipboardData(id)).text; }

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

TEST_F(HistoryImportBatchTests, ABatchTheStoreRefusesLeavesNoRowNoPayloadAndNoListedClip) {
    writeArchive(source, texts(3));
    failWrites = true;
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{0, 0, 3}));
    runAll();
    failWrites = false;
    EXPECT_TRUE(listedImports().empty());
    EXPECT_TRUE(storedSet().empty());
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(hasPayload(batchUUID(i))) << i;
    EXPECT_FALSE(std::filesystem::exists(journal));
    // The same archive then imports whole.
    EXPECT_EQ(importArchive(source), (HistoryImportSummary{3, 0, 0}));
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
            const bool held = manager->holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds(0), [&] {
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
    EXPECT_EQ(await(manager->sweepInterruptedImport()), 2U);
    EXPECT_FALSE(hasPayload("LOST-1"));
    EXPECT_FALSE(hasPayload("LOST-2"));
    EXPECT_TRUE(hasPayload(batchUUID(1)));
    EXPECT_TRUE(hasPayload(batchUUID(2)));
    EXPECT_TRUE(loaded(batchUUID(1)).has_value());
    EXPECT_FALSE(std::filesystem::exists(journal));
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

TEST_F(HistoryImportBatchTests, AnImportedImageGoesToTextRecognitionOnceListedAndATextDoesNot) {
    std::vector<std::pair<std::string, Bytes>> recognized;
    manager->setImportedImageRecognizer([&](std::string id, Bytes image) {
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
}

} // namespace
} // namespace velmora::testing
