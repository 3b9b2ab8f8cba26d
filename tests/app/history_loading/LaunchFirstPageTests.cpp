#include "tests/app/history_loading/LoadingFixture.hpp"

#include "app/history/HistoryStoreWriter.hpp"
#include "core/history/HistoryLaunchPage.hpp"
#include "platform/runtime/ThreadPool.hpp"
#include "tests/support/LogCapture.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace velmora::testing {
namespace {

using Ids = std::vector<std::string>;

// A history of 300 clips (the two oldest pinned) that one session loaded and
// quit, so that the store holds the record of the popup's first page.
class LaunchFirstPageTests : public LoadingFixture {
protected:
    std::unique_ptr<HistoryComponents> makeLoading(Executor* pool = nullptr) {
        GivenToManager given;
        HistoryComponents::LoadingCollaborators loading;
        loading.activeKeyAvailable = [this] { return keyAvailable; };
        loading.background = &background;
        loading.concurrent = pool;
        loading.currentKeyMaterial = [this] { return keys.currentKeyMaterial(); };
        given.loading = std::move(loading);
        return make(true, std::move(given));
    }

    void storeHistoryAndQuit(int count = 300, int pinned = 2) {
        std::vector<VelmoraItem> written;
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = fullClip("c" + std::to_string(1000 + i), 100 + i);
            if (i < pinned) {
                item.isPinned = true;
                item.pinnedAt = Date(10 + i);
            }
            written.push_back(item);
        }
        for (const auto& item : written) checksums[item.id] = item.checksum;
        writeHistory(written);
        useHistory(makeLoading());
        load();
        wholeOrder = idsOf(manager->clipboardItems());
        ASSERT_TRUE(quit());
        useHistory(nullptr);
        runAll();
    }

    // Asks to quit and lets everything run; true when the quit was held and answered once.
    bool quit() {
        int replies = 0;
        const bool held =
            parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3), [&replies] { ++replies; });
        runAll();
        return held && replies == 1;
    }

    HistoryStoreEnvelope::SealFunction sealer() {
        return [this](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
            return HistoryStoreEnvelope::seal(plaintext, keys.key(), "key-7", aad);
        };
    }

    // Puts a launch page record in the store as it is now.
    void writeRecord(Bytes sealed) {
        HistoryStore store(folder / "history.sqlite", HistoryStore::defaultPragmas(), {}, &storeQueue);
        await(store.setLaunchPage(std::move(sealed)));
        await(store.close());
    }

    bool recordStored() const {
        return HistoryStore::readStoreInfo(folder / "history.sqlite", HistoryStore::launchPageKey).has_value();
    }

    // Runs one step of any executor at a time until `done`; false when everything stopped first.
    bool runUntil(const std::function<bool()>& done) {
        while (!done()) {
            const bool ran = main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne();
            if (!ran) return false;
        }
        return true;
    }

    // As runUntil, while a pool's threads also run steps: waits for them when
    // nothing here is ready; false when `done` does not come within a minute.
    bool runUntilWithPool(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            const bool ran = main.runOne() || background.runOne() || writeQueue.runOne() || storeQueue.runOne();
            if (ran) continue;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }

    // Starts a new session's launch load and stops once the first page is shown.
    void launchUntilTheFirstPage() {
        useHistory(makeLoading());
        loading = spawn(main, parts->launchLoad().loadClipboardHistory());
        ASSERT_TRUE(runUntil([this] { return parts->launchLoad().showsFirstPageOnly(); }))
            << "the launch never showed a first page";
    }

    // Starts a new session whose first page is read ahead, as the program starts it while main
    // is still busy: only the other executors run it; `meanwhile` runs between that read and the
    // load. False when the read asked main for anything.
    bool readThePageAheadThenLoad(const std::function<void()>& meanwhile) {
        useHistory(makeLoading());
        parts->launchLoad().readFirstPageAhead();
        while (background.runOne() || writeQueue.runOne() || storeQueue.runOne()) {
        }
        if (main.runOne()) return false;
        meanwhile();
        loading = spawn(main, parts->launchLoad().loadClipboardHistory());
        return true;
    }

    Ids wholeOrder;
    std::map<std::string, std::string> checksums;
    JoinHandle<void> loading;
};

TEST_F(LaunchFirstPageTests, TheFirstPageIsShownBeforeTheOtherRowsAreOpenedAndInTheirOrder) {
    storeHistoryAndQuit();
    ASSERT_TRUE(recordStored());
    ASSERT_EQ(wholeOrder.size(), 300u);
    search.indexed.clear();
    launchUntilTheFirstPage();
    EXPECT_FALSE(parts->launchLoad().isHistoryLoaded());
    EXPECT_TRUE(parts->launchLoad().isLoadingHistory.get());
    // The popup's first page: the pinned clips, then the newest, as the whole table orders them.
    const Ids shown = idsOf(manager->clipboardItems());
    ASSERT_EQ(shown.size(), HistoryLaunchPage::maxIDs);
    EXPECT_EQ(shown, Ids(wholeOrder.begin(), wholeOrder.begin() + HistoryLaunchPage::maxIDs));
    EXPECT_EQ(shown.front(), "c1000");
    EXPECT_EQ(manager->clipboardItems().front().content, "text of c1000");

    runAll();
    loading.result();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_FALSE(parts->launchLoad().showsFirstPageOnly());
    EXPECT_EQ(idsOf(manager->clipboardItems()), wholeOrder);
    // Every clip was indexed once, the first page's with the rest.
    std::vector<std::string> indexed = search.indexed;
    std::sort(indexed.begin(), indexed.end());
    EXPECT_EQ(std::adjacent_find(indexed.begin(), indexed.end()), indexed.end());
    EXPECT_EQ(indexed.size(), 300u);
}

// A picture too large to open at launch is shown from the overview its capture stored, with the
// title the capture gave it (its pixel size and the image's own bytes), on the first page and in
// the whole load alike: not the placeholder's kind and payload size.
TEST_F(LaunchFirstPageTests, ALargePictureKeepsItsCapturedTitleAfterARelaunch) {
    const std::string captured = "Image 5120\u00D72880 (37.8 MB)";
    VelmoraItem picture = clip("picture", 50, 51'300'000);
    picture.contentTypes = {ClipboardContentType::image};
    picture.preview.text = captured;
    picture.preview.type = ClipboardContentType::image;
    picture.preview.imageByteCount = 37'800'000;
    writeHistory({picture, fullClip("c1000", 100), fullClip("c1001", 101)});
    const auto shownPicture = [this]() -> std::optional<VelmoraItem> {
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == "picture") return item;
        }
        return std::nullopt;
    };
    struct Road {
        const char* name;
        std::function<void()> launch;
    };
    // The older clips are read from their payloads, and only for rows without an overview.
    const std::vector<Road> roads = {
        {"the whole load (no first page recorded yet)",
         [this] {
             useHistory(makeLoading());
             load();
         }},
        {"the first page the last quit recorded",
         [this] {
             ASSERT_TRUE(quit());
             useHistory(nullptr);
             runAll();
             ASSERT_TRUE(recordStored());
             launchUntilTheFirstPage();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.launch();
        const auto shown = shownPicture();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->preview.text, captured);
        EXPECT_EQ(shown->preview.imageByteCount, std::optional<std::int64_t>(37'800'000));
    }
    runAll();
    loading.result();
}

// The rest of the load keeps the first page's clips as shown: it does not
// read their payloads again (gone by then here, which a second read would
// report as clips that could not be rebuilt).
// The page read while main is still making the rest of the program is shown in the load's first
// turns on main (after the queued file writes, as always), without waiting on the background or
// the store again; the rest loads after it as before.
TEST_F(LaunchFirstPageTests, APageReadAheadIsShownWithoutWaitingOnTheBackground) {
    storeHistoryAndQuit();
    ASSERT_TRUE(readThePageAheadThenLoad([] {}));
    while (!parts->launchLoad().showsFirstPageOnly() && (main.runOne() || writeQueue.runOne())) {
    }
    ASSERT_TRUE(parts->launchLoad().showsFirstPageOnly()) << "the first page waited for the background";
    EXPECT_EQ(idsOf(manager->clipboardItems()),
              Ids(wholeOrder.begin(), wholeOrder.begin() + HistoryLaunchPage::maxIDs));
    EXPECT_EQ(manager->clipboardItems().front().content, "text of c1000");

    runAll();
    loading.result();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(idsOf(manager->clipboardItems()), wholeOrder);
}

// What changed between the read ahead and the load is honoured: a lower item limit (a launch's
// settings migration) shows only as many clips, and a key that came since reads the page after all.
TEST_F(LaunchFirstPageTests, APageReadAheadServesOnlyWhatItWasReadFor) {
    struct Case {
        const char* name;
        std::function<void()> beforeTheRead;
        std::function<void()> meanwhile;
        std::size_t shown;
    };
    const std::vector<Case> cases{
        {"the key came since", [this] { keyAvailable = false; }, [this] { keyAvailable = true; },
         HistoryLaunchPage::maxIDs},
        {"the item limit lowered", [] {}, [this] { settings->set("maxHistoryItems", std::int64_t{5}); }, 5},
    };
    storeHistoryAndQuit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings->removeObject("maxHistoryItems");
        keyAvailable = true;
        c.beforeTheRead();
        ASSERT_TRUE(readThePageAheadThenLoad(c.meanwhile));
        ASSERT_TRUE(runUntil([this] { return parts->launchLoad().showsFirstPageOnly(); }))
            << "the launch never showed a first page";
        EXPECT_EQ(idsOf(manager->clipboardItems()), Ids(wholeOrder.begin(), wholeOrder.begin() + c.shown));
        runAll();
        loading.result();
        ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
        // The session quits as the first did, so that the next case finds the record again (the
        // lowered limit, last, trims the store once whole).
        ASSERT_TRUE(quit());
        useHistory(nullptr);
        runAll();
        ASSERT_TRUE(recordStored());
    }
}

TEST_F(LaunchFirstPageTests, TheRestOfTheLoadDoesNotReadTheFirstPagesPayloadsAgain) {
    storeHistoryAndQuit();
    launchUntilTheFirstPage();
    const Ids shown = idsOf(manager->clipboardItems());
    ASSERT_EQ(shown.size(), HistoryLaunchPage::maxIDs);
    for (const auto& id : shown) ASSERT_TRUE(std::filesystem::remove(storage.payloadFileOf(id))) << id;

    Logger::setMinimumLevel(LogLevel::info);
    const LogCapture log("HistoryLaunchReader");
    runAll();
    loading.result();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(idsOf(manager->clipboardItems()), wholeOrder);
    EXPECT_EQ(manager->clipboardItems().front().content, "text of c1000");
    EXPECT_TRUE(manager->unloadedHistoryRows().empty());
    const auto lines = log.lines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("could not be rehydrated") != std::string::npos ||
               line.find("undecryptable") != std::string::npos;
    })) << ::testing::PrintToString(lines);
}

// With a pool the first page is rebuilt there in runs, taken back in the
// page's order; a payload of the page that does not open shows no page
// early, as when rebuilt in line.
TEST_F(LaunchFirstPageTests, APoolRebuildsTheFirstPageInItsOrder) {
    struct Case {
        const char* name;
        // The clip of the page whose payload is damaged after the quit, if any.
        std::optional<std::size_t> damagedAt;
    };
    const std::vector<Case> cases = {
        {"every payload opens", std::nullopt},
        {"a payload near the page's end does not open", HistoryLaunchPage::maxIDs - 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeHistoryAndQuit();
        if (c.damagedAt) {
            std::ofstream damaged(storage.payloadFileOf(wholeOrder[*c.damagedAt]), std::ios::trunc);
            damaged << "{\"not\":\"a payload\"}";
        }
        ThreadPool pool("first-page-test", 2);
        useHistory(makeLoading(&pool));
        loading = spawn(main, parts->launchLoad().loadClipboardHistory());
        std::optional<Ids> earlyPage;
        ASSERT_TRUE(runUntilWithPool([this, &earlyPage] {
            if (!earlyPage && parts->launchLoad().showsFirstPageOnly()) earlyPage = idsOf(manager->clipboardItems());
            return parts->launchLoad().isHistoryLoaded() && loading.isDone();
        }));
        loading.result();
        if (c.damagedAt) {
            EXPECT_FALSE(earlyPage);
        } else {
            ASSERT_TRUE(earlyPage);
            EXPECT_EQ(*earlyPage, Ids(wholeOrder.begin(), wholeOrder.begin() + HistoryLaunchPage::maxIDs));
            EXPECT_EQ(idsOf(manager->clipboardItems()), wholeOrder);
        }
        runAll();
        useHistory(nullptr);
        runAll();
        std::filesystem::remove_all(folder / "history.sqlite");
        std::filesystem::remove_all(folder / "history.sqlite-wal");
        std::filesystem::remove_all(folder / "history.sqlite-shm");
    }
}

TEST_F(LaunchFirstPageTests, ARecordNoLongerMatchingTheRowsShowsNothingEarly) {
    struct Case {
        const char* name;
        // What happens to the store after the session that wrote the record.
        std::function<void()> afterQuit;
    };
    const std::vector<Case> cases = {
        {"a later session wrote a clip and ended without quitting",
         [this] {
             useHistory(makeLoading());
             load();
             manager->insertIntoHistory(fullClip("late", 9000));
             (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
             useHistory(nullptr);
             runAll();
         }},
        {"the record names a clip the store lacks",
         [this] {
             writeRecord(HistoryLaunchPage::seal({"c1000", "ghost"}, sealer()));
         }},
        {"the record does not open",
         [this] {
             writeRecord(Bytes{2, 1, 'k', 0, 0, 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeHistoryAndQuit();
        c.afterQuit();
        useHistory(makeLoading());
        loading = spawn(main, parts->launchLoad().loadClipboardHistory());
        bool earlyPage = false;
        ASSERT_TRUE(runUntil([this, &earlyPage] {
            earlyPage = earlyPage || parts->launchLoad().showsFirstPageOnly();
            return parts->launchLoad().isHistoryLoaded();
        }));
        EXPECT_FALSE(earlyPage);
        runAll();
        useHistory(nullptr);
        runAll();
        std::filesystem::remove_all(folder / "history.sqlite");
        std::filesystem::remove_all(folder / "history.sqlite-wal");
        std::filesystem::remove_all(folder / "history.sqlite-shm");
    }
}

TEST_F(LaunchFirstPageTests, EveryWriteOfTheRowsRemovesTheRecord) {
    HistoryStore store(folder / "history.sqlite", HistoryStore::defaultPragmas(), {}, &storeQueue);
    const auto seal = sealer();
    const auto open = [this](std::span<const std::uint8_t> blob, std::span<const std::uint8_t> aad) {
        return HistoryStoreEnvelope::open(blob, keys.key(), aad);
    };
    auto recordIDs = [&]() -> std::optional<Ids> {
        auto record = await(store.storeInfo(HistoryStore::launchPageKey));
        if (!record) return std::nullopt;
        return HistoryLaunchPage::open(*record, open);
    };
    const Bytes meta{1, 2, 3};
    (void)await(store.insert("a", meta));
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {"insert", [&] { (void)await(store.insert("b", meta)); }},
        {"meta update",
         [&] {
             await(store.updateMeta("a", Bytes{4, 5}));
         }},
        {"delete", [&] { (void)await(store.deleteRows({"b"})); }},
        {"another record", [&] { await(store.setStoreInfo(Bytes{9}, "other")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        await(store.setLaunchPage(HistoryLaunchPage::seal({"a", "b"}, seal)));
        EXPECT_EQ(recordIDs(), (Ids{"a", "b"}));
        c.write();
        EXPECT_EQ(recordIDs(), std::nullopt);
    }
    // The rows are read in the order asked, a missing one left out.
    const auto rows = await(store.clipMetaRowsByID({"missing", "a"}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "a");
    EXPECT_EQ(rows[0].meta, (Bytes{4, 5}));
    await(store.close());
}

TEST_F(LaunchFirstPageTests, ChangesMadeWhileTheRestLoadsAreKeptAndOrdered) {
    storeHistoryAndQuit();
    VelmoraItem copied = fullClip("copied", 5000);
    launchUntilTheFirstPage();
    // A copy made while the other rows load, and a first-page clip deleted meanwhile.
    const VelmoraItem gone = manager->clipboardItems()[2];
    ASSERT_EQ(gone.id, "c1299");
    manager->insertIntoHistory(copied);
    auto deleting = spawn(main, parts->removal().deleteClip(gone));
    ASSERT_TRUE(runUntil([&deleting] { return deleting.isDone(); }));
    EXPECT_FALSE(parts->launchLoad().isHistoryLoaded());

    runAll();
    loading.result();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    Ids expected = {"c1000", "c1001", "copied"};
    for (auto it = wholeOrder.begin() + 2; it != wholeOrder.end(); ++it) {
        if (*it != "c1299") expected.push_back(*it);
    }
    EXPECT_EQ(idsOf(manager->clipboardItems()), expected);
    EXPECT_FALSE(manager->holdsCapturedItem("c1299"));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    Ids stored = storedIDs();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "copied"), 1);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "c1299"), 0);
    EXPECT_EQ(stored.size(), 300u);

    // The next session holds the same.
    useHistory(nullptr);
    runAll();
    useHistory(makeLoading());
    load();
    EXPECT_EQ(idsOf(manager->clipboardItems()), expected);
}

// A copy or a deletion removes the store's record with the write that saves it;
// once the history has stayed unchanged a while the record is written again, so
// the launch after a crash (no quit) shows the first page early too. The record
// holds ids only: a clip deleted is in no record written after its deletion, and
// the record the deletion removed is never read.
TEST_F(LaunchFirstPageTests, AfterACrashTheNextLaunchShowsTheFirstPageAsTheStoreHoldsIt) {
    struct Case {
        const char* name;
        bool deletes;
        // Whether the history stays unchanged long enough before the crash.
        bool quietBeforeTheCrash;
    };
    const std::vector<Case> cases = {
        {"a copy, then quiet", false, true},
        {"a deletion of a first-page clip, then quiet", true, true},
        {"a deletion of a first-page clip, then a crash at once", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeHistoryAndQuit();
        useHistory(makeLoading());
        load();
        main.advance(HistoryStoreWriter::launchPageQuietPeriod);
        runAll();
        ASSERT_TRUE(recordStored()) << "a settled history names its first page";

        const std::string gone = "c1297";
        if (c.deletes) {
            const auto& items = manager->clipboardItems();
            const auto held = std::find_if(items.begin(), items.end(), [&](const VelmoraItem& item) { return item.id == gone; });
            ASSERT_NE(held, items.end());
            auto deleting = spawn(main, parts->removal().deleteClip(*held));
            runAll();
            ASSERT_TRUE(deleting.isDone());
            deleting.result();
        } else {
            manager->insertIntoHistory(fullClip("copied", 5000));
            runAll();
        }
        EXPECT_FALSE(recordStored()) << "the write of the change removes the record";
        // Not before the history has been unchanged for the whole quiet period.
        main.advance(HistoryStoreWriter::launchPageQuietPeriod / 2);
        runAll();
        EXPECT_FALSE(recordStored());
        if (c.quietBeforeTheCrash) {
            main.advance(HistoryStoreWriter::launchPageQuietPeriod);
            runAll();
            EXPECT_TRUE(recordStored());
        }
        const Ids before = idsOf(manager->clipboardItems());
        ASSERT_EQ(std::count(before.begin(), before.end(), gone), c.deletes ? 0 : 1);

        // The crash: the manager goes without the quit's save (what it had under way has run).
        runAll();
        useHistory(nullptr);
        runAll();
        useHistory(makeLoading());
        loading = spawn(main, parts->launchLoad().loadClipboardHistory());
        std::optional<Ids> earlyPage;
        ASSERT_TRUE(runUntil([this, &earlyPage] {
            if (!earlyPage && parts->launchLoad().showsFirstPageOnly()) earlyPage = idsOf(manager->clipboardItems());
            return parts->launchLoad().isHistoryLoaded() && loading.isDone();
        }));
        loading.result();
        if (c.quietBeforeTheCrash) {
            ASSERT_TRUE(earlyPage) << "the launch after the crash showed no first page";
            EXPECT_EQ(*earlyPage, Ids(before.begin(), before.begin() + HistoryLaunchPage::maxIDs));
            if (!c.deletes) {
                EXPECT_EQ(earlyPage->at(2), "copied") << "the copy comes first after the pinned clips";
            }
        } else {
            EXPECT_FALSE(earlyPage);
        }
        if (earlyPage) {
            EXPECT_EQ(std::count(earlyPage->begin(), earlyPage->end(), gone), c.deletes ? 0 : 1);
        }
        EXPECT_EQ(idsOf(manager->clipboardItems()), before);
        runAll();
        useHistory(nullptr);
        runAll();
    }
}

// A log a crash left behind is read through for the first page and the rest, and is folded into
// history.sqlite only once the rows are read: the open no longer checkpoints it before the first
// page can be read.
TEST_F(LaunchFirstPageTests, ALogACrashLeftIsFoldedInOnceTheRowsAreRead) {
    storeHistoryAndQuit();
    const std::filesystem::path database = folder / "history.sqlite";
    const std::filesystem::path log = database.string() + "-wal";
    TemporaryFolder crashed;
    useHistory(makeLoading());
    load();
    manager->insertIntoHistory(fullClip("copied", 5000));
    runAll();
    // The first page's record, written again once the history has been quiet a while.
    for (int i = 0; i < 2; ++i) {
        main.advance(HistoryStoreWriter::launchPageQuietPeriod);
        runAll();
    }
    ASSERT_TRUE(recordStored());
    ASSERT_GT(std::filesystem::file_size(log), 0u);
    // The files as a crash leaves them, put back once the session is gone.
    std::filesystem::copy_file(database, crashed / "history.sqlite");
    std::filesystem::copy_file(log, crashed / "history.sqlite-wal");
    useHistory(nullptr);
    runAll();
    std::filesystem::copy_file(crashed / "history.sqlite", database, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(crashed / "history.sqlite-wal", log, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(database.string() + "-shm");

    launchUntilTheFirstPage();
    const std::shared_ptr<HistoryStore> store = parts->storeWriter().database();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->isPendingCheckpointFlush()) << "the open checkpointed before the first page";
    EXPECT_GT(std::filesystem::file_size(log), 0u);
    ASSERT_TRUE(runUntil([this] { return parts->launchLoad().isHistoryLoaded() && loading.isDone(); }));
    loading.result();
    runAll();
    EXPECT_FALSE(store->isPendingCheckpointFlush()) << "the launch left the log unfolded";
    const Ids ids = idsOf(manager->clipboardItems());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "copied"), 1);
    EXPECT_EQ(ids.size(), wholeOrder.size() + 1);
    useHistory(nullptr);
    runAll();
    const Ids stored = storedIDs();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "copied"), 1);
}

TEST_F(LaunchFirstPageTests, AQuitWhileTheRestLoadsWaitsForItAndLosesNothing) {
    storeHistoryAndQuit();
    VelmoraItem copied = fullClip("copied", 5000);
    launchUntilTheFirstPage();
    manager->insertIntoHistory(copied);
    EXPECT_TRUE(quit());
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    loading.result();
    Ids stored = storedIDs();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "copied"), 1);
    EXPECT_EQ(stored.size(), 301u);
    // The quit wrote the record anew: it now names the copy too.
    useHistory(nullptr);
    runAll();
    launchUntilTheFirstPage();
    EXPECT_EQ(idsOf(manager->clipboardItems())[2], "copied");
    runAll();
    loading.result();
}

TEST_F(LaunchFirstPageTests, ACopyOfAStoredClipMadeWhileTheRestLoadsPromotesThatClip) {
    // 520 clips: the launch loads the pinned two and the newest 498, the oldest 20 stay header rows.
    storeHistoryAndQuit(520);
    const std::vector<std::string> repeated = {"c1300", "c1005"}; // loaded later; left a header row
    std::vector<VelmoraItem> copies;
    for (const auto& id : repeated) {
        copies.push_back(fullClip("copy of " + id, 5000));
        copies.back().checksum = checksums.at(id);
    }
    launchUntilTheFirstPage();
    const Ids shown = idsOf(manager->clipboardItems());
    ASSERT_EQ(std::count(shown.begin(), shown.end(), "c1300"), 0);
    for (const auto& copy : copies) manager->insertIntoHistory(copy);
    runAll();
    loading.result();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    ASSERT_TRUE(manager->unloadedHistoryRows().size() > 0);
    auto accessOf = [this](const std::string& id) -> std::optional<std::pair<std::int64_t, std::optional<Date>>> {
        for (const auto& item : manager->clipboardItems()) {
            if (item.id == id) return std::pair{item.accessCount, item.lastAccessed};
        }
        for (const auto& row : manager->unloadedHistoryRows()) {
            if (row.id == id) return std::pair{row.accessCount, row.lastAccessed};
        }
        return std::nullopt;
    };
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session == 0 ? "after the merge" : "in the next session");
        for (const auto& id : repeated) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(accessOf("copy of " + id).has_value());
            EXPECT_EQ(accessOf(id), (std::pair<std::int64_t, std::optional<Date>>{4, Date(5000)}));
        }
        (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
        EXPECT_EQ(storedIDs().size(), 520u);
        EXPECT_FALSE(storage.payloadIsStored("copy of c1300"));
        useHistory(nullptr);
        runAll();
        useHistory(makeLoading());
        load();
    }
}

TEST_F(LaunchFirstPageTests, AChangeLandingAfterTheQuitWroteTheRecordHasItWrittenAgain) {
    storeHistoryAndQuit();
    VelmoraItem late = fullClip("late", 6000);
    useHistory(makeLoading());
    load();
    int replies = 0;
    ASSERT_TRUE(
        parts->storeWriter().holdQuitUntilHistoryWritesLand(std::chrono::seconds(3), [&replies] { ++replies; }));
    // The record is written, then a change still on its way when the quit began lands and removes it.
    ASSERT_TRUE(runUntil([this] { return recordStored(); }));
    manager->insertIntoHistory(late);
    parts->storeWriter().saveClipboardHistoryAsync();
    runAll();
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(recordStored());
    useHistory(nullptr);
    runAll();
    launchUntilTheFirstPage();
    EXPECT_EQ(idsOf(manager->clipboardItems())[2], "late");
    runAll();
    loading.result();
}

TEST_F(LaunchFirstPageTests, TheWholeTableWaitsWhileTheFirstPageIsShown) {
    // Retention over a cap below the stored count removes nothing while only the first page is in.
    storeHistoryAndQuit();
    settings->set("maxHistoryItems", std::int64_t{250});
    launchUntilTheFirstPage();
    EXPECT_EQ(manager->clipboardItems().size(), HistoryLaunchPage::maxIDs);
    EXPECT_EQ(storedIDs().size(), 300u);
    // A search asked now answers from the whole table: the clip it finds is not on the first page.
    auto searching = spawn(main, parts->storeSearch().searchHistoryViaStore("c1100"));
    runAll();
    loading.result();
    EXPECT_EQ(idsOf(searching.result()), (Ids{"c1100"}));
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    // Once whole: the two pinned clips and the newest 250, the rest gone from the store too.
    EXPECT_EQ(idsOf(manager->clipboardItems()), Ids(wholeOrder.begin(), wholeOrder.begin() + 252));
    (void)await(parts->storeWriter().saveClipboardHistoryDurably(std::nullopt));
    EXPECT_EQ(storedIDs().size(), 252u);
}

} // namespace
} // namespace velmora::testing
