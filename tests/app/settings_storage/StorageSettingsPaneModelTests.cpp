/*
 * Drives StorageSettingsPaneModel against a fake history, in-memory defaults and hand-run
 * executors, so that asynchronous work moves on only when a test lets it. Showing the pane or
 * reporting a history change queues work on main, which sends the storage scan to background and
 * takes the result in on main again; tests therefore drain the queues before they read what
 * arrives that way. The fake history, the scan's result and the event list belong to the fixture,
 * and tests alter them between steps to tell old figures from new. Where the order of finishing
 * matters, a HeldExecutor replaces the background and its jobs are released by hand.
 */
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/StorageSettingsPaneModel.hpp"
#include "app/security/auth/BiometricRevealGate.hpp"
#include "core/account/keys/PersistedVaultKeyStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "tests/app/settings_storage/StorageSettingsTestSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace velmora {
namespace {

using testing::FakeStorageHistory;
using testing::HeldExecutor;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Model = StorageSettingsPaneModel;

// The model under test is a local of each test rather than a member, because its environment holds
// plain pointers to main, background, center and other members. Locals are destroyed before the
// fixture, so those pointers stay valid for as long as the model lives.
class StorageSettingsPaneModelTest : public ::testing::Test {
protected:
    StorageSettingsPaneModelTest() {
        // The level is set through a static call and so reaches beyond this fixture; the
        // destructor sets info for the tests that follow.
        Logger::setMinimumLevel(LogLevel::fault);
        // The fake writes into the same list as the scan and the erasure steps, which lets one
        // ElementsAre check the order across all of them.
        history->events = &events;
        viewModel = std::make_unique<SettingsViewModel>(ViewModelDependencies{}, *defaults, main, loginItems);
    }
    ~StorageSettingsPaneModelTest() override { Logger::setMinimumLevel(LogLevel::info); }

    // Builds a fresh environment on each call. A test that needs another executor or an extra step
    // changes its copy before passing it to make, since the model takes the environment over by
    // move.
    Model::Environment environment() {
        Model::Environment environment;
        environment.main = &main;
        environment.background = &background;
        environment.defaults = defaults.get();
        environment.notifications = &center;
        environment.viewModel = viewModel.get();
        environment.history = history;
        // The result is read when the job runs, not when the environment is built, so a test can
        // change scanned at any moment before the scan is released.
        environment.scanStorage = [this] {
            events.push_back("scan");
            return scanned;
        };
        // The two formats begin with different words, so an expected text also shows which
        // formatter was used: Date(3) gives "at 3" here and "day 3" from the long form.
        environment.formatDateTime = [](Date date) { return "at " + std::to_string(static_cast<long>(date.timeIntervalSinceReferenceDate())); };
        environment.formatLongDate = [](Date date) { return "day " + std::to_string(static_cast<long>(date.timeIntervalSinceReferenceDate())); };
        return environment;
    }

    // The callbacks record into the fixture, not into the model, so the lists can still be read
    // after a test has destroyed the model. Of a notice only the title is kept.
    std::unique_ptr<Model> make(Model::Environment environment) {
        Model::Callbacks callbacks;
        callbacks.changed = [this] { ++changes; };
        callbacks.present = [this](Model::Sheet sheet) { presented.push_back(sheet); };
        callbacks.confirmClearAll = [this](const std::string& message) { asked.push_back(message); };
        callbacks.showNotice = [this](const std::string& title, const std::string&) { notices.push_back(title); };
        return std::make_unique<Model>(std::move(environment), std::move(callbacks));
    }
    std::unique_ptr<Model> make() { return make(environment()); }

    // A load goes from main to background and back, so a single pass may leave work behind. Rounds
    // repeat until one runs no job on either executor; which of the two is drained first within a
    // round does not matter.
    void runAll() {
        for (;;) {
            const std::size_t ran = main.runUntilIdle() + background.runUntilIdle();
            if (ran == 0) return;
        }
    }

    ManualExecutor main;
    ManualExecutor background;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    NotificationCenter center;
    testing::NoLoginItems loginItems;
    // Built in the constructor's body from defaults, main and loginItems, and declared after them
    // so that it is destroyed before they are.
    std::unique_ptr<SettingsViewModel> viewModel;
    std::shared_ptr<FakeStorageHistory> history = std::make_shared<FakeStorageHistory>();
    StorageStatistics scanned{3, 3000, std::nullopt, std::nullopt, "/data/encrypted"};
    std::vector<std::string> events;
    std::vector<Model::Sheet> presented;
    std::vector<std::string> asked;
    std::vector<std::string> notices;
    int changes = 0;
};

// --- History Limits -----------------------------------------------------------------------------------

TEST(StorageSettingsPickerTest, ThePresetsComeFirstAndAnyOtherLimitFollowsAsACustomEntry) {
    const std::vector<Model::HistoryLimitEntry> presets{{50, "50"},     {100, "100"},   {200, "200"},
                                                        {500, "500"},   {1000, "1000"}, {5000, "5000"},
                                                        {10000, "10000"}, {0, "Unlimited"}};
    struct Case {
        std::int64_t limit;
        std::optional<Model::HistoryLimitEntry> extra;
    } cases[] = {
        {0, std::nullopt},
        {500, std::nullopt},
        {10000, std::nullopt},
        {750, Model::HistoryLimitEntry{750, "750 (custom)"}},
        {100000, Model::HistoryLimitEntry{100000, "100000 (custom)"}},
        {-5, Model::HistoryLimitEntry{-5, "Unlimited (custom)"}},
    };
    // A preset such as 500 leaves the list at its own entries, while 750 adds one more, marked as
    // custom. -5 is not the preset 0, so it too gets an entry of its own, although its label also
    // says Unlimited.
    for (const auto& c : cases) {
        auto expected = presets;
        if (c.extra) expected.push_back(*c.extra);
        EXPECT_EQ(Model::historyLimitEntries(c.limit), expected) << c.limit;
    }
}

TEST_F(StorageSettingsPaneModelTest, AnOutOfRangeLimitIsStoredClampedAndSavedOnceAndTheSweepRestarts) {
    auto model = make();
    model->appeared();
    runAll();
    ASSERT_EQ(history->restarts, 0) << "nothing reacts when the pane is first shown";

    std::vector<std::int64_t> saved;
    // The observer records each number written under the key, which is how a second save would be
    // noticed. A removed value, or one of another type, is not recorded.
    auto token = defaults->observe("maxHistoryItems", [&saved](const std::optional<DefaultsValue>& value) {
        if (const auto* number = value ? value->getIf<std::int64_t>() : nullptr) saved.push_back(*number);
    });
    struct Case {
        std::int64_t chosen;
        std::int64_t stored;
    } cases[] = {{250000, 100000}, {-3, 0}, {750, 750}};
    // 250000 is brought down to 100000 and -3 up to 0, and the clamped number replaces the chosen
    // one in historyLimit. That replacement is itself a change of the field, and it must cause
    // neither a second save nor a second restart. 750 is in range and passes through as it is.
    for (const auto& c : cases) {
        saved.clear();
        history->restarts = 0;
        viewModel->historyLimit.set(c.chosen);
        runAll();
        EXPECT_EQ(viewModel->historyLimit.get(), c.stored) << c.chosen;
        EXPECT_THAT(saved, ElementsAre(c.stored)) << c.chosen << ": saved once, with the clamped value";
        EXPECT_EQ(history->restarts, 1) << c.chosen;
    }
}

TEST_F(StorageSettingsPaneModelTest, AChangedStorageLimitRestartsTheSweepWithoutSavingTheModel) {
    auto model = make();
    model->appeared();
    runAll();
    EXPECT_EQ(model->maxStorageMB(), 10240) << "the default while nothing is stored";
    // 250000 is over the ceiling, so 100000 is what reaches the defaults.
    model->setMaxStorageMB(250000);
    runAll();
    EXPECT_EQ(defaults->integerForKey("MaxStorageSizeMB"), 100000);
    EXPECT_EQ(history->restarts, 1);
    // Saving the view model writes this key, as the test before shows, so its absence tells that
    // the storage limit took its own way to the defaults.
    EXPECT_FALSE(defaults->objectForKey("maxHistoryItems")) << "the model is not saved for the storage limit";
}

TEST_F(StorageSettingsPaneModelTest, TheCountsFollowWhereTheHistoryIsServedFrom) {
    using Figures = StorageSettingsHistory::Figures;
    // Before the cut-over the items are the loaded plus the unloaded, 3 + 2 = 5, and the pinned
    // are the loaded ones. After it the table's figures are used, 10 items and 4 pinned, although
    // only 3 clips are loaded. If the table is empty the loaded figures serve again, 2 and 2, and
    // the table's 9 pinned are ignored.
    struct Case {
        const char* name;
        Figures figures;
        std::int64_t tablePinned;
        std::int64_t items, loaded, pinned;
        bool disclosure;
    } cases[] = {
        {"not cut over", {3, 1, 2, 0, false, 2}, 0, 5, 3, 1, true},
        {"cut over with older rows", {3, 1, 0, 10, true, 7}, 4, 10, 3, 4, true},
        {"cut over, every row loaded", {4, 1, 0, 4, true, 0}, 2, 4, 4, 2, false},
        {"cut over, more unindexed than stored", {0, 0, 0, 2, true, 5}, 0, 2, 0, 0, true},
        {"cut over with an empty table", {2, 2, 0, 0, true, 0}, 9, 2, 2, 2, false},
    };
    auto model = make();
    for (const auto& c : cases) {
        history->shown = c.figures;
        history->tablePinned = c.tablePinned;
        model->updateHistoryCounts();
        EXPECT_EQ(model->itemCount(), c.items) << c.name;
        EXPECT_EQ(model->loadedCount(), c.loaded) << c.name;
        EXPECT_EQ(model->pinnedCount(), c.pinned) << c.name;
        // In these rows the disclosure is there exactly when more items are counted than are
        // loaded: 10 against 3 has it, 4 against 4 does not.
        EXPECT_EQ(model->launchWindowDisclosure().has_value(), c.disclosure) << c.name;
    }
    history->shown = {3, 1, 2, 0, false, 2};
    model->updateHistoryCounts();
    EXPECT_EQ(model->historyFooterSummary(), "Currently 5 items · 3 loaded for viewing and search · 1 pinned");
}

TEST_F(StorageSettingsPaneModelTest, TheCountsAreRecomputedWhenTheNumberOfLoadedClipsChanges) {
    auto model = make();
    model->appeared();
    runAll();
    history->shown.loadedCount = 7;
    // The next call goes through the callback that the model gave the history, so it has to be in
    // place by now.
    ASSERT_TRUE(history->changed);
    history->changed(StorageHistoryChange::items);
    runAll();
    EXPECT_EQ(model->itemCount(), 7);
}

// An import lists a batch of clips at once, each its own change: the figures,
// read over the whole history, are read once for the burst, not once a clip.
TEST_F(StorageSettingsPaneModelTest, ABurstOfChangesToTheClipsIsTakenInOnce) {
    auto model = make();
    model->appeared();
    runAll();
    const int changesBefore = changes;
    // The first showing reads the figures too, so the reads are counted from here. The bound of 3
    // allows for more than one read in a single intake, while one read for each change would come
    // to 500.
    const int readsBefore = history->figureReads;
    history->shown.loadedCount = 500;
    for (int i = 0; i < 500; ++i) history->changed(StorageHistoryChange::items);
    // Only main is run: the new count has to arrive without waiting for a scan on the background.
    main.runUntilIdle();
    EXPECT_EQ(model->itemCount(), 500);
    EXPECT_LE(history->figureReads - readsBefore, 3);
    EXPECT_GE(changes - changesBefore, 1);
    EXPECT_LE(changes - changesBefore, 3);
}

// --- Review -----------------------------------------------------------------------------------------

TEST_F(StorageSettingsPaneModelTest, TheReviewRowsTellOnlyWhatThereIsInTheirOwnWords) {
    auto model = make();
    model->appeared();
    runAll();
    EXPECT_FALSE(model->reviewRows().isShown()) << "nothing set aside, no large items, no stray files";

    // The summary holds the unreferenced files' count and bytes, then the large items' count and
    // bytes. {0, 0, 2, 3'000'000} thus gives 2 items using 3 MB, counted in thousands, and the
    // pair with a count of 0 leaves its row out.
    struct Case {
        StorageReviewSummary review;
        std::optional<std::string> large, unreferenced;
    } cases[] = {
        {{0, 0, 1, 1'500'000}, "1 item is using 1.5 MB — more than your current image limit allows.", std::nullopt},
        {{0, 0, 2, 3'000'000}, "2 items are using 3 MB — more than your current image limit allows.", std::nullopt},
        {{1, 0, 0, 0}, std::nullopt, "1 encrypted file (0 bytes) have no clipboard item. Left in place, never deleted automatically."},
        {{2, 2000, 0, 0}, std::nullopt, "2 encrypted files (2 KB) have no clipboard item. Left in place, never deleted automatically."},
    };
    for (const auto& c : cases) {
        // Nothing is run before the rows are read, so reviewRows has to take the summary from the
        // history at the time of the call.
        history->review = c.review;
        const auto rows = model->reviewRows();
        EXPECT_TRUE(rows.isShown());
        EXPECT_EQ(rows.largeItemsSubtitle, c.large);
        EXPECT_EQ(rows.unreferencedFilesSubtitle, c.unreferenced);
        EXPECT_FALSE(rows.setAsideSubtitle);
    }
}

TEST_F(StorageSettingsPaneModelTest, SetAsideCopiesShowWithoutDismissAndARestoreNoticeCanBeDismissed) {
    history->setAside.waitingCopies = 1;
    history->setAside.waitingSince = Date(100);
    auto model = make();
    model->appeared();
    runAll();
    auto rows = model->reviewRows();
    ASSERT_TRUE(rows.setAsideSubtitle);
    EXPECT_THAT(*rows.setAsideSubtitle, HasSubstr("A copy of your history set aside on day 100 cannot be opened"));
    EXPECT_FALSE(rows.showsDismiss) << "only a restore notice can be dismissed";

    // The waiting copy from above is still there, so both sentences are due. The notice's second
    // date and its count make up the first of them: 3 clips, restored on day 20.
    history->setAside.notice = SetAsideHistoryNotice{Date(10), Date(20), 3};
    // The set-aside state is taken in when a pane appears, so a second model is made to read the
    // notice along the usual path.
    auto fresh = make();
    fresh->appeared();
    runAll();
    rows = fresh->reviewRows();
    ASSERT_TRUE(rows.setAsideSubtitle);
    EXPECT_TRUE(rows.showsDismiss);
    EXPECT_THAT(*rows.setAsideSubtitle, HasSubstr("3 clips from it were restored on day 20. A copy of your history"))
        << "the two sentences joined with one space";
    fresh->dismissSetAside();
    // Read right after the dismissal with nothing run in between: the button has to go at once,
    // not with the next load.
    EXPECT_FALSE(fresh->reviewRows().showsDismiss);
    EXPECT_THAT(events, ::testing::IsSupersetOf({"dismiss"}));
}

// --- Storage ------------------------------------------------------------------------------------------

TEST_F(StorageSettingsPaneModelTest, TheStorageLinesAddTheDatabaseToTheUsedSizeAndLeaveOutWhatIsAbsent) {
    history->databaseBytes = 2000;
    history->shown = {2, 0, 1, 0, false, 1};
    auto model = make();
    EXPECT_FALSE(model->storageLines()) << "checking storage until the first load is in";
    model->appeared();
    runAll();
    auto lines = model->storageLines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->clipboardItems, "3");
    EXPECT_EQ(lines->encryptedFiles, "3");
    EXPECT_EQ(lines->storageUsed, "5 KB") << "3000 bytes of payloads and 2000 of the database";
    EXPECT_FALSE(lines->oldestItem);
    EXPECT_FALSE(lines->newestItem);
    EXPECT_EQ(lines->footer, "Encrypted with AES-256-GCM at /data/encrypted, file permissions 600.");
    EXPECT_THAT(events, ElementsAre("setAside", "scan", "review")) << "the appearance task's order";

    // The oldest and newest are the clips' own dates, not when their files were written.
    scanned = {0, 0, Date(5), Date(9), "/tmp"};
    // 3 and 12 lie outside the scan's own 5 and 9, so the expected texts show which of the two
    // sources the lines were built from.
    history->dates = StorageSettingsHistory::ClipDates{Date(3), Date(12)};
    history->databaseBytes = -4;
    auto load = model->loadStorageStats();
    // The load is started directly because the number of clips is still 3, and an items change
    // that leaves that number alone does not lead to a new scan.
    spawn(main, std::move(load));
    runAll();
    lines = model->storageLines();
    EXPECT_EQ(lines->storageUsed, "0 bytes") << "a negative database size counts as nothing";
    EXPECT_EQ(lines->oldestItem, "at 3");
    EXPECT_EQ(lines->newestItem, "at 12");

    // A clear that leaves no clip leaves no date, whatever files are still on disk.
    history->dates.reset();
    history->shown = {0, 0, 0, 0, false, 0};
    history->changed(StorageHistoryChange::items);
    runAll();
    lines = model->storageLines();
    EXPECT_FALSE(lines->oldestItem);
    EXPECT_FALSE(lines->newestItem);
}

TEST_F(StorageSettingsPaneModelTest, WhenClipsComeOrGoTheFilesAndSizeAreReadAgainOneScanAtATime) {
    // Jobs wait in held.jobs until the test releases them, which lets changes arrive while a scan
    // is pending. It is declared before the model, which has a pointer to it, and so outlives it.
    HeldExecutor held;
    auto environment = this->environment();
    environment.background = &held;
    history->shown = {3, 0, 0, 0, false, 0};
    auto model = make(std::move(environment));
    model->appeared();
    // A load takes three turns: main queues the scan, the held executor runs it, and main takes
    // the result in. Leaving out the last one would leave storageLines empty.
    main.runUntilIdle();
    held.runAll();
    main.runUntilIdle();
    ASSERT_TRUE(model->storageLines());
    EXPECT_EQ(model->storageLines()->encryptedFiles, "3");
    const auto scans = [this] { return std::count(events.begin(), events.end(), "scan"); };
    ASSERT_EQ(scans(), 1);

    // An import lands 18 more clips in three steps while the first scan after it still runs.
    scanned = {21, 21000, std::nullopt, std::nullopt, "/data/encrypted"};
    history->shown.loadedCount = 8;
    history->changed(StorageHistoryChange::items);
    main.runUntilIdle();
    history->shown.loadedCount = 14;
    history->changed(StorageHistoryChange::items);
    history->shown.loadedCount = 20;
    history->changed(StorageHistoryChange::items);
    main.runUntilIdle();
    // The changes to 14 and 20 came while the scan for 8 was pending. They must be remembered
    // without queuing jobs of their own.
    EXPECT_EQ(held.jobs.size(), 1u) << "one scan at a time";
    held.runAll();
    main.runUntilIdle();
    held.runAll(); // the one more scan that takes in the later changes
    main.runUntilIdle();
    // One scan for the first showing, one for the change to 8, and one shared by the changes to 14
    // and 20.
    EXPECT_EQ(scans(), 3);
    const auto lines = model->storageLines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->clipboardItems, "20");
    EXPECT_EQ(lines->encryptedFiles, "21");
    EXPECT_EQ(lines->storageUsed, "21 KB");

    // A change that leaves the number of clips alone reads nothing again.
    history->changed(StorageHistoryChange::items);
    main.runUntilIdle();
    EXPECT_TRUE(held.jobs.empty());
    EXPECT_EQ(scans(), 3);

    // The end of an import reads them again though no clip came: the database's log, large while
    // the batches landed, has been folded back into it and the database's size is another now.
    history->databaseBytes = 9000;
    history->changed(StorageHistoryChange::finishedImport);
    main.runUntilIdle();
    EXPECT_EQ(held.jobs.size(), 1u);
    held.runAll();
    main.runUntilIdle();
    EXPECT_EQ(scans(), 4);
    // 21000 bytes of files and 9000 of the database make 30000. The clip count is still 20, so it
    // was finishedImport that brought the new reading.
    EXPECT_EQ(model->storageLines()->storageUsed, "30 KB");
}

// An import of 100,000 clips lists a hundred batches: the folder of every payload file is scanned,
// and the figures read over the whole history, once when it ends, and then tell all it brought.
TEST_F(StorageSettingsPaneModelTest, TheBatchesOfAnImportAreTakenInOnceWhenItEnds) {
    history->shown = {3, 0, 0, 3, true, 0};
    auto model = make();
    model->appeared();
    runAll();
    const auto scans = [this] { return std::count(events.begin(), events.end(), "scan"); };
    ASSERT_EQ(scans(), 1);
    ASSERT_EQ(model->itemCount(), 3);

    // While this is set, an items change must not start a scan, even though each batch below
    // changes both the loaded count and the table's count. Outside an import such a change does
    // start one, as the end of this test shows.
    history->importing = true;
    for (int batch = 1; batch <= 5; ++batch) {
        history->shown.loadedCount = 3 + batch;
        history->shown.headerTableCount = 3 + 1000 * batch;
        history->changed(StorageHistoryChange::items);
        runAll();
    }
    EXPECT_EQ(scans(), 1);

    history->importing = false;
    scanned = {5003, 5'003'000, std::nullopt, std::nullopt, "/data/encrypted"};
    history->changed(StorageHistoryChange::finishedImport);
    runAll();
    EXPECT_EQ(scans(), 2);
    // The table has 3 + 1000 * 5 = 5003 rows. The 8 clips loaded by then do not enter into the
    // count, because this history is served from the table.
    EXPECT_EQ(model->itemCount(), 5003);
    ASSERT_TRUE(model->storageLines());
    EXPECT_EQ(model->storageLines()->clipboardItems, "5003");
    EXPECT_EQ(model->storageLines()->encryptedFiles, "5003");

    // After it, a copy is taken in as before.
    history->shown.loadedCount = 9;
    history->shown.headerTableCount = 5004;
    history->changed(StorageHistoryChange::items);
    runAll();
    EXPECT_EQ(scans(), 3);
    EXPECT_EQ(model->itemCount(), 5004);
}

TEST_F(StorageSettingsPaneModelTest, TheGaugeFollowsTheLimitAndItsSeverity) {
    using Severity = ClipboardHistoryPolicy::StorageCapacityGauge::Severity;
    // The limit counts 1048576 bytes to the MB, so 10240 MB are 10737418240 bytes and read as 10
    // GB. The used size in the storage lines counts in thousands instead.
    constexpr std::int64_t limit = 10240LL * 1048576;
    // A limit of 0 means no limit, and so no gauge. Above the limit the fraction stops at 1.0
    // while the percentage goes on, 300% for three times the limit, until it stops at 999%: twenty
    // times would be 2000%.
    struct Case {
        std::int64_t maxMB;
        std::int64_t countable;
        std::optional<Severity> severity;
        double fraction;
        const char* summaryTail;
    } cases[] = {
        {0, limit, std::nullopt, 0, ""},
        {10240, limit / 2, Severity::normal, 0.5, " of 10 GB limit (50%)"},
        {10240, limit * 93 / 100, Severity::attention, 0.93, " of 10 GB limit (93%)"},
        {10240, limit * 3, Severity::critical, 1.0, " of 10 GB limit (300%)"},
        {10240, limit * 20, Severity::critical, 1.0, " of 10 GB limit (999%)"},
    };
    auto model = make();
    model->appeared();
    runAll();
    for (const auto& c : cases) {
        // Neither a load nor a change follows these two lines, so storageLines has to read the
        // limit and the countable bytes anew on each call.
        defaults->set("MaxStorageSizeMB", c.maxMB);
        history->countable = c.countable;
        const auto lines = model->storageLines();
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->gauge.has_value(), c.severity.has_value()) << c.maxMB;
        // The gauge and "Storage used" measure different things: the gauge says what it counts.
        ASSERT_EQ(lines->gaugeMeasure.has_value(), lines->gauge.has_value()) << c.maxMB;
        if (!lines->gauge) continue;
        EXPECT_THAT(*lines->gaugeMeasure, ::testing::HasSubstr("Pinned clips and snippets don't count"));
        EXPECT_EQ(lines->gauge->severity, *c.severity);
        // The integer division in the 93% row drops a fraction of a byte, which puts the share a
        // hair under 0.93. Hence the tolerance here, and hence the percentage has to be rounded,
        // since cutting it off would give 92%.
        EXPECT_NEAR(lines->gauge->fraction, c.fraction, 0.001);
        EXPECT_THAT(lines->gauge->summaryText, ::testing::EndsWith(c.summaryTail));
    }
}

TEST_F(StorageSettingsPaneModelTest, TheNewestLoadDecidesEvenWhenTheFirstFinishesLast) {
    HeldExecutor held;
    auto environment = this->environment();
    environment.background = &held;
    std::int64_t nextFigure = 0;
    // Each scan reports the figure of the load that asked for it, set just before its job runs.
    environment.scanStorage = [&nextFigure] { return StorageStatistics{nextFigure, 0, std::nullopt, std::nullopt, "/x"}; };
    auto model = make(std::move(environment));
    spawn(main, model->loadStorageStats());
    spawn(main, model->loadStorageStats());
    main.runUntilIdle();
    // Loads asked for directly each get a scan of their own, unlike those started by history
    // changes, which wait for the running one.
    ASSERT_EQ(held.jobs.size(), 2u);
    nextFigure = 2;
    // Job 1 is run before job 0, so index 0 means the first load in either case, whether or not a
    // finished job is taken out of the list.
    held.run(1);  // the second load
    main.runUntilIdle();
    nextFigure = 1;
    held.run(0);  // the first load, last
    main.runUntilIdle();
    ASSERT_TRUE(model->storageStats());
    // The second load has put 2 in place by the time the first one returns with 1. The first is no
    // longer the newest, so its result is dropped.
    EXPECT_EQ(model->storageStats()->fileCount, 2);
    EXPECT_EQ(model->newestLoad(), 2);
}

// --- Clear All Data --------------------------------------------------------------------------------------

TEST(StorageSettingsClearAllMessageTest, TheMessageGrowsWithWhatTheErasureReaches) {
    using Impact = StoredVaultKeyErasureImpact;
    using Reach = SyncDeletionReach;
    const std::string first =
        "This permanently deletes every stored clipboard item on this computer, including pinned ones, and cannot be "
        "undone.";
    // Each addition begins with its own space, so the sentences can be strung together in any
    // combination. Their order is fixed: the copies, then the other computers, then the account,
    // as the last row has it.
    const std::string oneCopy = " It also deletes the copy of your history that Velmora set aside when it could not "
                                "read it, so the clips it lists can no longer be restored.";
    const std::string threeCopies = " It also deletes the 3 copies of your history that Velmora set aside when it "
                                    "could not read them, so the clips they list can no longer be restored.";
    const std::string others = " The same clips will also be deleted on your other computers when they next sync.";
    const std::string stays = " Clips already synced to your other computers stay there — clear them there too.";
    const std::string locked = " Your Velmora Account stays signed in but will be locked the next time Velmora "
                               "starts, so have your master password or Emergency Kit ready.";
    const std::string deletes = " This also deletes any copy of your Velmora Account's key stored on this computer, "
                                "so have your master password or Emergency Kit ready the next time you use your "
                                "account here.";
    struct Case {
        Reach reach;
        Impact impact;
        bool backupSaved;
        std::int64_t copies;
        std::string expected;
    } cases[] = {
        {Reach::notSyncing, Impact::none, false, 0, first},
        {Reach::notSyncing, Impact::none, false, 1, first + oneCopy},
        {Reach::notSyncing, Impact::none, false, 3, first + threeCopies},
        {Reach::propagates, Impact::none, false, 0, first + others},
        {Reach::staysLocal, Impact::none, false, 0, first + stays},
        {Reach::notSyncing, Impact::locksSignedInAccount, false, 0, first + locked},
        // No iCloud Keychain here: a saved backup would not reopen the account, so it is told the same.
        {Reach::notSyncing, Impact::locksSignedInAccount, true, 0, first + locked},
        {Reach::notSyncing, Impact::deletesStoredKey, false, 0, first + deletes},
        {Reach::propagates, Impact::deletesStoredKey, false, 3, first + threeCopies + others + deletes},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Model::clearAllAlertMessage(c.reach, c.impact, c.backupSaved, c.copies), c.expected);
    }
}

TEST_F(StorageSettingsPaneModelTest, ClearAllAsksOnlyOnceTheFactsAreReadAndCancelKeepsThem) {
    auto environment = this->environment();
    environment.vaultKeyErasureImpact = []() -> Task<StoredVaultKeyErasureImpact> {
        co_return StoredVaultKeyErasureImpact::deletesStoredKey;
    };
    // This is what makes the erasure reach the other computers. With nothing stored under the key
    // the reach is notSyncing, as the next test's message shows.
    defaults->set("sync.backend", "multipeer");
    history->setAside.waitingCopies = 1;
    auto model = make(std::move(environment));
    model->appeared();
    runAll();
    model->requestClearAll();
    EXPECT_TRUE(asked.empty()) << "not before the account's answer";
    runAll();
    ASSERT_EQ(asked.size(), 1u);
    // The three sentences come from three sources: the set-aside state read on appearance, the
    // sync setting, and the answer of the account's task.
    EXPECT_THAT(asked[0], HasSubstr("It also deletes the copy of your history"));
    EXPECT_THAT(asked[0], HasSubstr("deleted on your other computers"));
    EXPECT_THAT(asked[0], HasSubstr("any copy of your Velmora Account's key"));
    EXPECT_TRUE(model->showingClearAlert());
    model->cancelClearAll();
    EXPECT_FALSE(model->showingClearAlert());
    EXPECT_EQ(model->accountImpact(), StoredVaultKeyErasureImpact::deletesStoredKey);
    EXPECT_THAT(events, ::testing::Not(::testing::Contains("erase")));
}

TEST_F(StorageSettingsPaneModelTest, WithoutAnAccountKeyStoreTheImpactIsNone) {
    auto model = make();
    // The pane has not appeared here, so the request has to gather its facts by itself.
    // vaultKeyErasureImpact is left unset, which counts as none and must not keep the question
    // from being asked.
    model->requestClearAll();
    runAll();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], Model::clearAllAlertMessage(SyncDeletionReach::notSyncing, StoredVaultKeyErasureImpact::none,
                                                    false, 0));
}

TEST_F(StorageSettingsPaneModelTest, TheErasureRunsEachStepInOrderAndKeepsTheButtonsDisabledUntilTheFiguresAreIn) {
    HeldExecutor held;
    auto environment = this->environment();
    environment.background = &held;
    environment.clearCrashReports = [this] { events.push_back("crash reports"); };
    environment.eraseStoredVaultKeyCopies = [this]() -> Task<void> {
        events.push_back("account key");
        co_return;
    };
    history->setAside.waitingCopies = 2;
    auto model = make(std::move(environment));
    model->appeared();
    main.runUntilIdle();
    held.runAll();
    runAll();
    ASSERT_TRUE(model->storageStats());
    const auto before = model->storageStats()->fileCount;
    // The appearance has left its own entries in the list; from here on only the erasure's steps
    // are in it.
    events.clear();

    model->confirmClearAll();
    // Checked before main runs anything: the buttons have to go off within the call itself, or a
    // second press could get in first.
    EXPECT_TRUE(model->isLoading());
    EXPECT_FALSE(model->clearAllEnabled());
    EXPECT_FALSE(model->clearHistoryEnabled());
    // Running main alone carries the erasure up to the scan, which then waits on the held
    // executor.
    main.runUntilIdle();
    EXPECT_THAT(events, ElementsAre("crash reports", "account key", "erase", "setAside"));
    EXPECT_TRUE(model->setAside().isEmpty()) << "the set-aside row goes at once";
    EXPECT_TRUE(model->isLoading()) << "still disabled while the statistics load";
    EXPECT_EQ(model->storageStats()->fileCount, before) << "the old figures stay until the new ones arrive";

    // Set while the scan is still pending, so it is the erasure's own scan that reports 0 files.
    scanned.fileCount = 0;
    held.runAll();
    main.runUntilIdle();
    // ElementsAre allows nothing extra: the appearance goes on from the scan to a "review" entry,
    // the erasure does not.
    EXPECT_THAT(events, ElementsAre("crash reports", "account key", "erase", "setAside", "scan"));
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->clearAllEnabled());
    EXPECT_EQ(model->storageStats()->fileCount, 0);
    EXPECT_TRUE(notices.empty()) << "a complete erasure reports nothing";
}

TEST_F(StorageSettingsPaneModelTest, TheErasureRunsToItsEndWhenThePaneGoesAndAPartialOneIsTold) {
    HeldExecutor held;
    auto environment = this->environment();
    environment.eraseStoredVaultKeyCopies = [this, &held]() -> Task<void> {
        // The captures of a coroutine lambda live in the closure, not in the coroutine's frame.
        // The line after this suspension uses the captured this, so the running erasure has to
        // keep the closure alive even when the model that held it is gone.
        co_await resumeOn(held);
        events.push_back("account key");
    };
    auto model = make(std::move(environment));
    model->confirmClearAll();
    model->confirmClearAll();  // the button is disabled meanwhile: a second press starts nothing
    main.runUntilIdle();
    // One waiting job for two presses: the second did not start an erasure.
    ASSERT_EQ(held.jobs.size(), 1u);
    // The model goes while the erasure is suspended in its first step, so everything after that
    // has to run without it.
    model.reset();
    held.runAll();
    runAll();
    // The erasure itself is carried through, but the rereading of the set-aside state and the
    // scan, which only serve the pane, are left out. There is no "crash reports" entry because
    // that step is not set in this environment, and an unset step is skipped.
    EXPECT_THAT(events, ElementsAre("account key", "erase"));

    history->erasureOutcome.noteFailedStep("payloads");
    auto again = make();
    again->confirmClearAll();
    runAll();
    EXPECT_THAT(notices, ElementsAre("Not everything was erased"));
    EXPECT_EQ(Model::erasureProblem(history->erasureOutcome),
              "Velmora couldn't erase everything. Steps that didn't finish: payloads. Try Clear All again.");
}

TEST_F(StorageSettingsPaneModelTest, TasksStartedJustBeforeThePaneGoesFindItGoneAndDoNothing) {
    auto model = make();
    model->appeared();
    model->requestClearAll();
    ASSERT_TRUE(history->changed);
    // Nothing has been run so far, so the work started by these calls is still waiting on main
    // when the model is destroyed.
    history->changed(StorageHistoryChange::finishedClears);
    // The calls above may report a change while the model is alive; only reports made after its
    // end count here.
    changes = 0;
    model.reset();
    runAll();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(changes, 0);
    EXPECT_THAT(events, ::testing::Not(::testing::Contains("scan")));
}

TEST(StorageSettingsCrashReportsTest, TheRemoverDeletesTheArchiveWhenThereIsOne) {
    testing::TemporaryFolder folder;
    const auto file = folder.path() / Model::crashReportsFileName;
    // The temporary stream closes at the end of this statement, so the file is complete and no
    // longer open when the remover runs.
    std::ofstream(file) << "[]";
    const auto remove = Model::crashReportRemover(folder.path());
    remove();
    EXPECT_FALSE(std::filesystem::exists(file));
    remove();  // nothing there: no harm done
}

// --- Maintenance and sheets ------------------------------------------------------------------------------

TEST_F(StorageSettingsPaneModelTest, ClearHistoryPostsTheRequestOnlyWhenAClipWouldGo) {
    int requests = 0;
    auto token = center.addObserver("clearHistoryRequested", [&requests](const Notification& posted) {
        ++requests;
        EXPECT_TRUE(posted.userInfo.empty());
    });
    auto model = make();
    model->requestClearHistory();
    // Nothing is run between the request and this check, so the notification has to be posted
    // within the call.
    EXPECT_EQ(requests, 1);
    history->wouldRemove = false;
    EXPECT_FALSE(model->clearHistoryEnabled()) << "every clip pinned or a snippet";
    // Called although the button is disabled: the model checks for itself that a clip would go and
    // does not rely on the view.
    model->requestClearHistory();
    EXPECT_EQ(requests, 1);

    history->wouldRemove = true;
    auto environment = this->environment();
    // Without a notification center the request has nowhere to go, and the user is told so with a
    // notice instead of seeing nothing happen.
    environment.notifications = nullptr;
    auto unwired = make(std::move(environment));
    unwired->requestClearHistory();
    EXPECT_THAT(notices, ElementsAre("Clear History"));
}

TEST_F(StorageSettingsPaneModelTest, RecentlyDeletedOpensBehindTheGateWhenUnlockingIsRequired) {
    auto model = make();
    model->openRecentlyDeleted();
    EXPECT_THAT(presented, ElementsAre(Model::Sheet::recentlyDeleted)) << "no unlock required: at once";

    defaults->set(BiometricGatePolicy::requireBiometricUnlockKey, true);
    presented.clear();
    // This environment has no revealAuthenticator, so with unlocking required there is no one to
    // ask. The sheet stays closed, and a notice is shown because the user did not cause this.
    model->openRecentlyDeleted();
    runAll();
    EXPECT_TRUE(presented.empty());
    EXPECT_THAT(notices, ElementsAre("Recently Deleted stays closed")) << "no one can confirm the owner: said so";

    for (const bool answer : {true, false}) {
        presented.clear();
        notices.clear();
        // Shared with the lambda, so the test can still read what was asked after the model has
        // taken the environment over.
        auto authenticator = std::make_shared<testing::AnsweringAuthenticator>(answer);
        auto environment = this->environment();
        environment.revealAuthenticator = [authenticator] { return authenticator; };
        auto gated = make(std::move(environment));
        // Unlocking is still required by the setting stored above, so both answers go through the
        // gate: true opens the sheet once, false leaves it closed.
        gated->openRecentlyDeleted();
        runAll();
        EXPECT_THAT(authenticator->asked, ElementsAre(AuthBoundary::openHistory));
        EXPECT_EQ(presented.size(), answer ? 1u : 0u);
        EXPECT_TRUE(notices.empty()) << "the owner's own refusal needs no message";
    }
}

TEST_F(StorageSettingsPaneModelTest, RecentlyDeletedIsShownWhileRemovedClipsAreKept) {
    history->binCount = 12;
    auto model = make();
    EXPECT_TRUE(model->showsRecentlyDeleted());
    EXPECT_EQ(model->recentlyDeletedCountText(), "12");
    // The history is asked on each call, so the entry goes without a reload, even though the bin
    // still counts 12.
    history->keeps = false;
    EXPECT_FALSE(model->showsRecentlyDeleted());
}

} // namespace
} // namespace velmora
