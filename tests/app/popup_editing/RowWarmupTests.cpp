/*
 * Covers how the popup prepares its rows ahead of drawing. A pass is queued on main, cut into hops
 * by row count and bytes, classified hop by hop on the background executor and landed on main,
 * where the answers enter the row caches. The tests run the executors by hand in that order, so
 * they can stop between classification and landing and edit, delete or scan a clip there. The work
 * counters tell an answer brought by the pass from one worked out on demand.
 */
#include "app/popup/ContentTypeDetector.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/RowShapeClassification.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "platform/runtime/Executor.hpp"
#include "tests/app/popup_editing/EditingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

namespace velmora::testing {
namespace {

using Hops = std::vector<PopupRowCaches::HopRange>;

// A range is a start row and an end row, the end not included. The first hop takes at most 20 rows
// and later ones at most 200. A hop also closes before the row that would take it over 262,144
// bytes, though a single larger row still goes through alone. With 200,000, 100,000 and 10 the
// first two would make 300,000, so row 0 goes alone and rows 1 and 2 share 100,010.
TEST(RowWarmupHops, CutByRowsAndBytes) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        Hops hops;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"25 small rows", std::vector<std::size_t>(25, 10), {{0, 20}, {20, 25}}},
        {"250 tiny rows", std::vector<std::size_t>(250, 1), {{0, 20}, {20, 220}, {220, 250}}},
        {"bytes close the first hop", {200'000, 100'000, 10}, {{0, 1}, {1, 3}}},
        {"one row past the budget", {1'000'000}, {{0, 1}}},
        {"a big row between small ones", {10, 1'000'000, 10}, {{0, 1}, {1, 2}, {2, 3}}},
        {"exactly the budget", {131'072, 131'072, 1}, {{0, 2}, {2, 3}}},
        {"an empty row after an over-budget one", {300'000, 0}, {{0, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PopupRowCaches::warmupHops(c.sizes), c.hops);
    }
}

class RowWarmupTest : public EditingFixture {
protected:
    // `count` text clips "c0" (newest) … of `bytes` characters each.
    void adoptClips(int count, std::size_t bytes = 40) {
        std::vector<VelmoraItem> items;
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = clip("c" + std::to_string(i), 10'000 - i);
            // The text is a little longer than `bytes`: for c0 the leading words and spaces add 7.
            // The number in it makes the texts differ from row to row.
            item.content = "clip " + std::to_string(i) + " " + std::string(bytes, 'w');
            items.push_back(std::move(item));
        }
        adopt(std::move(items));
    }

    // How many loaded clips have every answer cached.
    int warmClips() const {
        int warm = 0;
        for (const VelmoraItem& item : manager->clipboardItems()) {
            // Both caches have to hold the clip as it is now; one answer alone counts as cold.
            if (model->listPane().rowCaches().categoryCacheHit(item) &&
                model->listPane().rowCaches().rowShapeCacheHit(item))
                ++warm;
        }
        return warm;
    }

    // Runs one classification on the background executor and lands it on main.
    void oneHop() {
        // Background goes first because it makes the answers; main then stores them and sends out
        // the next hop. One call therefore moves a pass on by a single hop, not to its end.
        ASSERT_GT(background.runUntilIdle(), 0u) << "no hop was waiting on the background executor";
        main.runUntilIdle();
    }

    // A classifier that says where it ran.
    ClipboardPopupViewModel::RowClassifier recordingClassifier() {
        return [this](const ClipboardContentTypeSet&, const std::string& content) {
            if (Executor::current() != &background) ++classifiedOffBackground;
            return PopupRowShape{PopupRowShape::Kind::plain, content.substr(0, 8), {}};
        };
    }

    int classifiedOffBackground = 0;
};

TEST_F(RowWarmupTest, APassWarmsTwentyRowsFirstThenTwoHundredAHop) {
    adoptClips(250);
    makeWarmingModel(recordingClassifier());
    EXPECT_TRUE(model->listPane().rowCaches().cacheWarmupScheduled());
    main.runUntilIdle();
    EXPECT_TRUE(model->listPane().rowCaches().cacheWarmupRunning());
    EXPECT_EQ(warmClips(), 0) << "nothing is classified on the main executor";
    oneHop();
    EXPECT_EQ(warmClips(), 20);
    oneHop();
    EXPECT_EQ(warmClips(), 220);
    oneHop();
    EXPECT_EQ(warmClips(), 250);
    EXPECT_EQ(background.runUntilIdle(), 0u);
    EXPECT_EQ(model->listPane().rowCaches().workCounters().cacheWarmupHops, 3);
    EXPECT_EQ(model->listPane().rowCaches().workCounters().cacheWarmupPasses, 1);
    EXPECT_FALSE(model->listPane().rowCaches().cacheWarmupRunning());
    EXPECT_EQ(classifiedOffBackground, 0);
    // The answers were made off main: nothing needs working out again.
    const auto scans = model->listPane().rowCaches().workCounters().secretScans;
    for (const VelmoraItem& item : manager->clipboardItems()) {
        EXPECT_EQ(model->listPane().rowCaches().rowSecretVerdict(item), std::optional<bool>(false));
        (void)model->listPane().rowCaches().classifiedRowContent(item);
    }
    EXPECT_EQ(model->listPane().rowCaches().workCounters().secretScans, scans);
    // Counts only shapes worked out on request, which stays 0 because the pass left them in the
    // cache. The 250 requests are counted separately, even when the cache answers.
    EXPECT_EQ(model->listPane().rowCaches().workCounters().rowClassifications, 0);
    EXPECT_EQ(model->listPane().rowCaches().workCounters().rowClassificationRequests, 250);
}

TEST_F(RowWarmupTest, EachHopStaysWithinItsByteBudget) {
    adoptClips(7, 100 * 1024);
    makeWarmingModel(recordingClassifier());
    main.runUntilIdle();
    // A row is 102,400 bytes plus 7 for its leading text. Two make 204,814 and fit into the
    // 262,144 of a hop; a third would make 307,221. Seven rows thus land as 2, 2, 2 and 1.
    for (int expected : {2, 4, 6, 7}) {
        oneHop();
        EXPECT_EQ(warmClips(), expected);
    }
    EXPECT_EQ(model->listPane().rowCaches().workCounters().cacheWarmupHops, 4);
}

TEST_F(RowWarmupTest, RowsWaitForThePassAndAreDrawnAgainWhenItLands) {
    VelmoraItem secret = clip("S", 20);
    secret.content = "deploy with ghp_" + testing::checksummedBody(31);
    adopt({secret, clip("P", 10)});
    makeWarmingModel();
    EXPECT_EQ(model->listPane().rowCaches().rowSecretVerdict(secret), std::nullopt)
        << "a queued pass brings the verdict";
    EXPECT_TRUE(model->listPane().rowCaches().rowsAwaitingScan());
    const auto generation = model->listPane().rowCaches().warmupRenderGeneration.get();
    main.runUntilIdle();
    EXPECT_EQ(model->listPane().rowCaches().rowSecretVerdict(secret), std::nullopt)
        << "still waiting while the pass runs";
    oneHop();
    EXPECT_EQ(model->listPane().rowCaches().warmupRenderGeneration.get(), generation + 1);
    EXPECT_FALSE(model->listPane().rowCaches().rowsAwaitingScan());
    EXPECT_EQ(model->listPane().rowCaches().rowSecretVerdict(secret), std::optional<bool>(true));
    // The preview arrives with the verdict of the pass. The words before the token stay readable,
    // the token's prefix must not show, and a clip without a secret has no preview.
    const auto masked = model->listPane().rowCaches().maskedSecretPreview(secret);
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->find("ghp_"), std::string::npos) << *masked;
    EXPECT_NE(masked->find("deploy with"), std::string::npos) << *masked;
    EXPECT_EQ(model->listPane().rowCaches().maskedSecretPreview(*loaded("P")), std::nullopt);
    EXPECT_EQ(model->listPane().rowCaches().workCounters().secretScans, 0) << "no scan ran on the main executor";
}

TEST_F(RowWarmupTest, APassShapesRowsAndFillsTheBadgeMemoryAhead) {
    // The badge memory outlives a single model, so it is emptied here and again at the end to keep
    // entries from passing between tests.
    ContentTypeDetector::_test_emptySensitivityCache();
    VelmoraItem link = clip("badge.link", 20);
    link.content = "https://example.com/docs";
    VelmoraItem keyed = clip("badge.key", 10);
    keyed.content = "stripe " + std::string("sk_") + "live_" + testing::synthetic(24, 41);
    adopt({link, keyed});
    makeWarmingModel(RowShapeClassification::classifyContent);
    main.runUntilIdle();
    oneHop();
    EXPECT_EQ(model->listPane().rowCaches().classifiedRowContent(*loaded("badge.link")).kind, PopupRowShape::Kind::url);
    EXPECT_EQ(model->listPane().rowCaches().workCounters().rowClassifications, 0) << "the shape came from the pass";
    int scans = 0;
    // This scan finds no level, so the medium for badge.key can only come from the memory. For
    // badge.link the remembered answer is nullopt too, and only the count shows that no scan was
    // made.
    const auto countingScan = [&scans](std::string_view) -> std::optional<SensitivityIndicator> {
        ++scans;
        return std::nullopt;
    };
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("badge.key", keyed.content, countingScan),
              SensitivityIndicator::medium);
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("badge.link", link.content, countingScan), std::nullopt);
    EXPECT_EQ(scans, 0) << "the rows find the level the pass left";
    ContentTypeDetector::_test_emptySensitivityCache();
}

TEST_F(RowWarmupTest, ChangesDuringAPassCostOneMorePass) {
    adoptClips(30);
    makeWarmingModel();
    main.runUntilIdle();
    ASSERT_TRUE(model->listPane().rowCaches().cacheWarmupRunning());
    // The inserts fall into a pass that already has its 30 rows. They are gathered into one rerun,
    // which gives 2 passes and 33 warm clips, not a further pass per insert.
    for (int i = 0; i < 3; ++i) manager->insertIntoHistory(clip("new" + std::to_string(i), 20'000 + i));
    runAll();
    EXPECT_EQ(model->listPane().rowCaches().workCounters().cacheWarmupPasses, 2);
    EXPECT_EQ(warmClips(), 33);
    EXPECT_FALSE(model->listPane().rowCaches().cacheWarmupRerun());
    EXPECT_FALSE(model->listPane().rowCaches().cacheWarmupScheduled());
}

TEST_F(RowWarmupTest, AnEditedClipIsColdAgainAndItsOldEntriesArePruned) {
    adoptClips(3);
    makeWarmingModel();
    runAll();
    ASSERT_EQ(warmClips(), 3);
    VelmoraItem edited = *loaded("c1");
    const VelmoraItem before = edited;
    edited.content = "rewritten";
    std::vector<VelmoraItem> items(manager->clipboardItems().begin(), manager->clipboardItems().end());
    // Rows run newest first, so index 1 is c1.
    items[1] = edited;
    const auto prunes = model->listPane().rowCaches().workCounters().scheduledContentCachePrunes;
    manager->adoptLoadedItems(items);
    // Only main runs here, so the pruning is seen before the next pass has stored anything for the
    // new text.
    main.runUntilIdle();
    EXPECT_EQ(model->listPane().rowCaches().workCounters().scheduledContentCachePrunes, prunes + 1);
    EXPECT_FALSE(model->listPane().rowCaches().rowShapeCacheHit(before)) << "the entry of the old content is gone";
    EXPECT_FALSE(model->listPane().rowCaches().categoryCacheHit(before));
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(before, HeuristicSecretRegistry::shared().generation()),
              std::nullopt);
    runAll();
    EXPECT_TRUE(model->listPane().rowCaches().rowShapeCacheHit(edited));
    EXPECT_EQ(model->listPane().rowCaches().workCounters().cacheWarmupPasses, 2);
}

TEST_F(RowWarmupTest, RowsOfClipsGoneOrChangedBeforeLandingStoreNothing) {
    adoptClips(2);
    makeWarmingModel();
    main.runUntilIdle();
    background.runUntilIdle();
    // Before the hop lands, c0 is deleted and c1 edited.
    VelmoraItem changed = *loaded("c1");
    changed.content = "changed meanwhile";
    manager->adoptLoadedItems({changed});
    const auto hops = model->listPane().rowCaches().workCounters().cacheWarmupHops;
    // Main is stepped one task at a time until the hop counter moves, so the checks see the caches
    // right after the landing. The loop also stops when main has nothing left, and the count check
    // then fails instead of the test hanging.
    main.runOne();
    while (model->listPane().rowCaches().workCounters().cacheWarmupHops == hops && main.runOne()) {
    }
    EXPECT_EQ(model->listPane().rowCaches().workCounters().cacheWarmupHops, hops + 1);
    EXPECT_FALSE(model->listPane().rowCaches().rowShapeCacheHit(changed));
    // c0 is no longer loaded, so it is built again with the text adoptClips gave it. Any
    // difference would make the cache miss for the wrong reason.
    VelmoraItem gone = clip("c0", 10'000);
    gone.content = "clip 0 " + std::string(40, 'w');
    EXPECT_FALSE(model->listPane().rowCaches().rowShapeCacheHit(gone));
    // The follow-up pass answers for the clip as it is now.
    runAll();
    EXPECT_TRUE(model->listPane().rowCaches().rowShapeCacheHit(changed));
}

TEST_F(RowWarmupTest, AVerdictMadeOnMainWhileAPassRunsIsKept) {
    VelmoraItem item = clip("A", 10);
    item.content = "harmless " + testing::synthetic(9, 41);
    adopt({item});
    makeWarmingModel();
    main.runUntilIdle();
    const std::uint64_t scannedUnder = HeuristicSecretRegistry::shared().generation();
    background.runUntilIdle();
    // The registry learns the text after the pass scanned it; a scan on main sees that.
    HeuristicSecretRegistry::shared().registerText(item.content);
    // The no made by the pass is waiting in main's queue while this scan stores a newer yes.
    EXPECT_TRUE(model->listPane().isSecret(item));
    main.runUntilIdle();
    // Shows that the hop did land; otherwise the yes below would not tell which verdict wins.
    EXPECT_EQ(model->listPane().rowCaches().workCounters().cacheWarmupHops, 1);
    // Had the pass's older "not secret" replaced it, the old generation would answer false.
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(item, scannedUnder), std::optional<bool>(true));
}

} // namespace
} // namespace velmora::testing
