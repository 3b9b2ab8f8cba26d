/*
 * Pages, searches and materializes rows over a frozen snapshot of a 30-clip stored history, and
 * checks what each run answers. Clips in the snapshot's loaded list come back as held there; the
 * others are built from the overviews in the store. Tests that change a pin, the lock count, the
 * store or a stored row do so after taking the snapshot, because the point is what a run over
 * older state gives. A run that gives up returns an empty optional, or an empty list when
 * materializing.
 */
#include "tests/app/history_loading/LoadingFixture.hpp"

#include "app/history/HistoryStoreBrowser.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "core/history/HistoryStore.hpp"
#include "platform/runtime/CancellationSource.hpp"
#include "tests/support/LogCapture.hpp"

#include <algorithm>

namespace velmora::testing {
namespace {

// The browser on its own, over a snapshot the test takes and changes: it sees
// the history only through that snapshot.
class HistoryStoreBrowserTests : public LoadingFixture {
protected:
    // Ids and times run in step: i = 5 gives b105 at time 105, up to b129 at 129. The query "b1"
    // therefore fits every row, and "b112" just one. If the cut-over assertion fails, the test
    // body does not run.
    void SetUp() override {
        std::vector<VelmoraItem> written;
        for (int i = 0; i < 30; ++i) written.push_back(fullClip("b" + std::to_string(100 + i), 100 + i));
        writeHistory(written);
        useHistory(make(true));
        load();
        ASSERT_TRUE(parts->launchLoad().isHistoryStoreCutOver());
    }

    // The manager's snapshot with the loaded clips replaced by `loaded`.
    HistoryStoreBrowser::Frozen snapshot(std::vector<VelmoraItem> loaded) {
        // The copy stays non-const just long enough to swap its list; the handle returned is to a
        // const snapshot. Only this copy's pointer changes, so the manager keeps its own loaded
        // clips. An empty `loaded` forces every row to come from its overview in the store.
        auto taken = std::make_shared<HistoryStoreBrowser::Snapshot>(parts->storePaging().storeSnapshot());
        taken->loadedByID = LoadedClipsByID::of(std::move(loaded));
        return taken;
    }
};

TEST_F(HistoryStoreBrowserTests, LoadedClipsComeAsHeldAndTheOthersFromTheirOverviews) {
    VelmoraItem held = fullClip("b105", 105);
    held.title = "held title";
    const auto frozen = snapshot({held});
    const auto page = await(HistoryStoreBrowser::page(frozen, *frozen->entries, false, 30, nullptr, {}, &background));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 30u);
    for (const auto& item : *page) {
        EXPECT_EQ(item.content, "text of " + item.id) << item.id;
        // Compares two booleans, so it fails both when b105 lacks the held title and when another
        // row carries it.
        EXPECT_EQ(item.title == std::optional<std::string>("held title"), item.id == "b105") << item.id;
    }
    // A search hands on the loaded clip as the snapshot holds it.
    const auto found = await(HistoryStoreBrowser::searchText(frozen, frozen->entries, "B105", &background));
    ASSERT_TRUE(found);
    // The query is in upper case and the id in lower case, so this also shows that matching
    // ignores case.
    ASSERT_EQ(idsOf(*found), (std::vector<std::string>{"b105"}));
    EXPECT_EQ((*found)[0].title, std::optional<std::string>("held title"));
    const auto faceted = await(HistoryStoreBrowser::search(frozen, frozen->entries, "b112", 10, nullptr, {},
                                                           [](const VelmoraItem&, const VelmoraItem&) { return false; },
                                                           &background));
    ASSERT_TRUE(faceted);
    EXPECT_EQ(idsOf(*faceted), (std::vector<std::string>{"b112"}));
}

// A page or a search still running over a snapshot reads the loaded clips as
// they were when it was taken, whatever the history did to them since (the
// snapshot shares the history's list of them, it does not copy it); the next
// snapshot reads them as they are.
TEST_F(HistoryStoreBrowserTests, ASnapshotReadsTheLoadedClipsAsTheyWereWhenTaken) {
    ASSERT_TRUE(manager->history().holdsLoaded("b105"));
    // Gives nullopt both when the page has no answer and when b105 is not on it, so a missing clip
    // can't pass for an unpinned one.
    const auto pinnedIn = [this](const HistoryStoreBrowser::Frozen& frozen) -> std::optional<bool> {
        const auto page = await(HistoryStoreBrowser::page(frozen, *frozen->entries, false, 30, nullptr, {}, &background));
        if (!page) return std::nullopt;
        for (const VelmoraItem& item : *page) {
            if (item.id == "b105") return item.isPinned;
        }
        return std::nullopt;
    };
    // Taken directly, not through `snapshot()`, which would replace the shared list of loaded
    // clips that this test is about.
    const auto taken = std::make_shared<const HistoryStoreBrowser::Snapshot>(parts->storePaging().storeSnapshot());
    const VelmoraItem clip = manager->clipboardItems()[static_cast<std::size_t>(*manager->history().indexOf("b105"))];
    ASSERT_FALSE(clip.isPinned);
    manager->togglePin(clip);
    // The index is looked up again because pinning can move the clip within the list.
    ASSERT_TRUE(manager->clipboardItems()[static_cast<std::size_t>(*manager->history().indexOf("b105"))].isPinned);

    EXPECT_EQ(pinnedIn(taken), std::optional<bool>(false));
    const auto found = await(HistoryStoreBrowser::searchText(taken, taken->entries, "b105", &background));
    ASSERT_TRUE(found);
    ASSERT_EQ(idsOf(*found), (std::vector<std::string>{"b105"}));
    EXPECT_FALSE((*found)[0].isPinned);
    const auto after = std::make_shared<const HistoryStoreBrowser::Snapshot>(parts->storePaging().storeSnapshot());
    EXPECT_EQ(pinnedIn(after), std::optional<bool>(true));
    EXPECT_FALSE(taken->loadedByID->find("b105")->isPinned) << "the older snapshot is left as it was";
}

TEST_F(HistoryStoreBrowserTests, EveryRunGivesUpOnceTheVaultLockedAfterTheSnapshot) {
    const auto frozen = snapshot({});
    // Stands in for a vault lock: the snapshot holds the counter by pointer, so raising it after
    // the snapshot was taken is what the runs below notice.
    frozen->locks->increment();
    const auto noOrder = [](const VelmoraItem&, const VelmoraItem&) { return false; };
    EXPECT_FALSE(await(HistoryStoreBrowser::page(frozen, *frozen->entries, true, 10, nullptr, {}, &background)));
    // The filter accepts every clip, so a missing answer can't be put down to rows being filtered
    // out.
    EXPECT_FALSE(await(HistoryStoreBrowser::page(frozen, *frozen->entries, false, 10,
                                                 [](const VelmoraItem&) { return true; }, {}, &background)));
    EXPECT_FALSE(await(HistoryStoreBrowser::search(frozen, frozen->entries, "b1", 10, nullptr, {}, noOrder, &background)));
    EXPECT_FALSE(await(HistoryStoreBrowser::searchText(frozen, frozen->entries, "b1", &background)));
    // Materializing has no optional to leave empty. With 30 entries given, an empty list can only
    // mean that the run gave up.
    EXPECT_TRUE(await(HistoryStoreBrowser::materializeEntries(*frozen->entries, frozen, &background)).empty());
}

TEST_F(HistoryStoreBrowserTests, ACancelledSearchGivesNoAnswer) {
    const auto frozen = snapshot({});
    const auto noOrder = [](const VelmoraItem&, const VelmoraItem&) { return false; };
    CancellationSource cancel;
    // Cancelled before the search starts, so the outcome doesn't depend on timing.
    cancel.cancel();
    EXPECT_FALSE(await(HistoryStoreBrowser::search(frozen, frozen->entries, "b1", 10, nullptr, {}, noOrder, &background,
                                                   cancel.token())));
    // The counterpart: a token that is never cancelled must not stop a search.
    CancellationSource untouched;
    const auto found = await(HistoryStoreBrowser::search(frozen, frozen->entries, "b112", 10, nullptr, {}, noOrder,
                                                         &background, untouched.token()));
    ASSERT_TRUE(found);
    EXPECT_EQ(idsOf(*found), (std::vector<std::string>{"b112"}));
}

TEST_F(HistoryStoreBrowserTests, AFailedOverviewReadIsLoggedAndTheRowsShowAsPlaceholders) {
    const auto frozen = snapshot({});
    // No clip is loaded in this snapshot, so with the store closed there is nowhere to take the
    // text from.
    await(frozen->store->close());
    Logger::setMinimumLevel(LogLevel::error);
    LogCapture log("HistoryStoreBrowser");
    const auto items = await(HistoryStoreBrowser::materializeEntries(*frozen->entries, frozen, &background));
    // Set before the assertions, since a failing ASSERT leaves the test at once and would skip it.
    Logger::setMinimumLevel(LogLevel::fault);
    // A failed read must not shorten the list: each entry still gets an item, only without its
    // text.
    ASSERT_EQ(items.size(), frozen->entries->size());
    for (const auto& item : items) EXPECT_NE(item.content, "text of " + item.id) << item.id;
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("could not be read from history.sqlite") != std::string::npos;
    })) << "the failed read left no log line";
}

// A row written again after the snapshot was taken (its overview sealed under a
// newer revision than the snapshot's entry names) still shows its preview: the
// page opens it under the row's own revision, and reports no failure.
TEST_F(HistoryStoreBrowserTests, ARowWrittenAgainAfterTheSnapshotShowsItsNewerOverview) {
    const auto frozen = snapshot({});
    VelmoraItem refiled = fullClip("b110", 110);
    refiled.content = "filed text of b110";
    refiled.preview.text = refiled.content;
    // This only queues the write; `runAll()` lands it before the older snapshot is read.
    parts->storeWriter().enqueueHistoryStoreUpsert(rowOf(refiled), refiled, {});
    runAll();

    Logger::setMinimumLevel(LogLevel::error);
    LogCapture log("HistoryStoreBrowser");
    // Runs once without an executor and once with one, as both ways must open the newer overview.
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (Executor* concurrent : {static_cast<Executor*>(nullptr), static_cast<Executor*>(&background)}) {
        const auto items = await(HistoryStoreBrowser::materializeEntries(*frozen->entries, frozen, concurrent));
        ASSERT_EQ(items.size(), frozen->entries->size());
        for (const auto& item : items) {
            EXPECT_EQ(item.content, item.id == "b110" ? "filed text of b110" : "text of " + item.id) << item.id;
        }
    }
    Logger::setMinimumLevel(LogLevel::fault);
    // The streamed `front()` is evaluated only on failure, when there is at least one line, so an
    // empty log is never indexed.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

} // namespace
} // namespace velmora::testing
