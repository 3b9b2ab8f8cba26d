/*
 * Checks the keyword indexes that ScaleEnvelopeProbe caches and the window of clips it picks for
 * an idle list. The cache holds an index of the loaded clips, found by list revision, and an index
 * of the history store, found by fingerprint. It outlives a single test, so the fixture empties it
 * before and after each one, and tests compare shared_ptr identity to tell reuse from a rebuild. A
 * vault lock has to empty the index objects themselves, even when somebody still holds them. The
 * window tests first use results worked out by hand, then compare random histories with a plain
 * sort-and-walk version.
 */
#include "SearchTestSupport.hpp"

#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/search/ClipListRevision.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace velmora::testing {
namespace {

using Probe = ScaleEnvelopeProbe;

// The notice goes through the default center, so a test that relies on the cache hearing it calls
// Probe::setupObserver() first.
void lockVault() { NotificationCenter::defaultCenter().post(std::string(Probe::vaultDidLockNotification)); }

// Builds a finished index of a single entry at position 0, so a search for part of the text is
// expected to give {0}. The cache finds the index again by the fingerprint passed to beginBuild,
// which is why the tests here use a different number for each index.
std::shared_ptr<UnlockScopedKeywordIndex> storeIndex(std::uint64_t fingerprint, const std::string& text) {
    auto index = std::make_shared<UnlockScopedKeywordIndex>();
    index->beginBuild(1, fingerprint);
    index->indexOverview({text, std::nullopt, std::nullopt, std::nullopt, text}, {}, std::nullopt, 0);
    index->finishRebuild();
    return index;
}

// Both hooks are needed because the cache is shared by the whole process: an index left by one
// test could otherwise be found by the next.
class ScaleEnvelopeProbeTest : public ::testing::Test {
protected:
    void SetUp() override { Probe::clearKeywordIndex(); }
    // clearKeywordIndex alone keeps a store index whose lock counter has not moved, so the lock
    // notice is posted before it.
    void TearDown() override {
        lockVault();
        Probe::clearKeywordIndex();
    }
};

// warmIndex has two ways to reuse an index: the same revision, or a new revision whose clips have
// the same indexed content. The first two lines of expectations cover the revision, the table
// covers the content.
TEST_F(ScaleEnvelopeProbeTest, LoadedIndexIsReusedWhileTheRevisionHoldsAndRebuiltWhenAnIndexedFieldChanged) {
    const std::vector<VelmoraItem> items = {makeClip("a", "alpha"), makeClip("b", "bravo"), makeClip("c", "charlie")};
    const std::uint64_t revision = ClipListRevision::next();
    auto first = Probe::warmIndex(items, revision);
    EXPECT_EQ(Probe::warmIndex(items, revision), first);

    struct Case {
        const char* name;
        std::function<void(std::vector<VelmoraItem>&)> change;
        bool rebuilt;
    };
    // Each change works on a copy of the three clips. The access count and the pin flag are not
    // part of what the index holds, so they must not cost a rebuild; order is, because the index
    // answers with positions in the list.
    const std::vector<Case> cases = {
        {"nothing the index holds: access count", [](auto& clips) { clips[0].accessCount += 3; }, false},
        {"nothing the index holds: pin flag", [](auto& clips) { clips[1].isPinned = true; }, false},
        {"preview text", [](auto& clips) { clips[1].preview.text = "zulu"; }, true},
        {"content size", [](auto& clips) { clips[1].content = "bravo zulu"; }, true},
        {"title", [](auto& clips) { clips[1].title = "zulu"; }, true},
        {"link title", [](auto& clips) { clips[1].linkTitle = "zulu"; }, true},
        {"image labels", [](auto& clips) { clips[1].imageLabels = {"zulu"}; }, true},
        {"source application", [](auto& clips) { setSource(clips[1], "Zulu"); }, true},
        {"order", [](auto& clips) { std::swap(clips[0], clips[2]); }, true},
        {"a clip added", [](auto& clips) { clips.insert(clips.begin(), makeClip("z", "zulu")); }, true},
        {"a clip removed", [](auto& clips) { clips.erase(clips.begin()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh revision on both calls rules out the shortcut by revision, so reuse can only
        // come from comparing the content.
        auto base = Probe::warmIndex(items, ClipListRevision::next());
        auto changed = items;
        c.change(changed);
        auto after = Probe::warmIndex(changed, ClipListRevision::next());
        // base is still held here, so a rebuilt index cannot land at the same address and pass for
        // the old one.
        EXPECT_EQ(after == base, !c.rebuilt);
        // Whichever it is, the index answers for the clips as they are now.
        for (std::size_t position = 0; position < changed.size(); ++position) {
            const auto& clip = changed[position];
            // The needle is the start of the title, or of the preview when there is no title.
            // After the "order" change "char" must be found at position 0 and "alph" at 2; an
            // index kept from before the swap would give them the other way round.
            const std::string needle = clip.title.value_or(clip.preview.text).substr(0, 4);
            const auto candidates = after->candidatePositions(needle, changed.size());
            // Candidates may include clips that do not match; what must not happen is that the
            // clip's own position is missing.
            EXPECT_NE(std::find(candidates.begin(), candidates.end(), position), candidates.end()) << needle;
        }
    }

    // A revision of its own for a list that the cache reuses by fingerprint
    // stays valid until the next revision.
    const std::uint64_t latest = ClipListRevision::next();
    auto reused = Probe::warmIndex(items, latest);
    EXPECT_EQ(Probe::warmIndex(items, latest), reused);
    // Prewarming for a revision that is already cached must leave the index in place, so the
    // lookup after it still returns the same pointer.
    Probe::prewarmKeywordIndex(items, latest);
    EXPECT_EQ(Probe::warmIndex(items, latest), reused);
}

// Covers both kinds of index in one lock. The test keeps its own pointers to them, which lets it
// see that their contents are gone and not merely that the cache forgot them.
TEST_F(ScaleEnvelopeProbeTest, VaultLockDropsTheLoadedIndexAndStoreIndexesBuiltBeforeIt) {
    Probe::setupObserver();
    const std::vector<VelmoraItem> items = {makeClip("a", "secret words")};
    const std::uint64_t revision = ClipListRevision::next();
    auto loaded = Probe::warmIndex(items, revision);

    auto counter = std::make_shared<VaultLockCounter>();
    auto stored = storeIndex(11, "stored secret");
    // The third argument is the counter's value from when the build began. It still equals the
    // current value, so the index is accepted.
    ASSERT_TRUE(Probe::installStoreKeywordIndex(stored, counter, counter->value()));
    EXPECT_EQ(Probe::cachedStoreKeywordIndex(11), stored);

    // What the history store's handler does: raise the counter, then purge under the lock.
    counter->increment();
    lockVault();
    // A count of 0 through the test's own pointer shows that the index was emptied in place; any
    // other holder of it loses the text as well.
    EXPECT_EQ(loaded->trigramCount(), 0u);
    EXPECT_EQ(stored->trigramCount(), 0u);
    EXPECT_EQ(Probe::cachedStoreKeywordIndex(11), nullptr);
    // A later search builds afresh from the clips it is given, under the same revision too.
    auto rebuilt = Probe::warmIndex(items, revision);
    // The revision is the same as before the lock, so a cache that went by revision alone would
    // hand back the emptied index and the search would find nothing.
    EXPECT_NE(rebuilt, loaded);
    // Three letters make exactly one trigram, which is the shortest needle that the trigram lists
    // can answer.
    EXPECT_EQ(rebuilt->candidatePositions("sec", 1), (std::vector<std::size_t>{0}));
}

TEST_F(ScaleEnvelopeProbeTest, StoreIndexBuiltAcrossALockIsNotInstalledAndIsLeftEmpty) {
    auto counter = std::make_shared<VaultLockCounter>();
    // Read before the build starts. Reading it after the build would hide a lock that happened in
    // between, and clear text would enter the cache after the lock.
    const auto atStart = counter->value();
    auto index = storeIndex(21, "built while unlocked");
    counter->increment();
    // The counter is now one past atStart, so the install is refused. It also empties the index,
    // since the caller still holds a pointer to text from before the lock.
    EXPECT_FALSE(Probe::installStoreKeywordIndex(index, counter, atStart));
    EXPECT_EQ(index->trigramCount(), 0u);
    EXPECT_EQ(Probe::cachedStoreKeywordIndex(21), nullptr);
}

// The older index leaves the cache whole: a build taking its lists over, or a search of the entries
// it was built for, still reads it; the vault lock clears it all the same.
TEST_F(ScaleEnvelopeProbeTest, InstallingANewerStoreIndexDropsTheOlderOneUntilTheVaultLocks) {
    auto counter = std::make_shared<VaultLockCounter>();
    auto older = storeIndex(31, "older index");
    auto newer = storeIndex(32, "newer index");
    // A new VaultLockCounter stands at 0, so 0 is the matching start value for both installs.
    ASSERT_TRUE(Probe::installStoreKeywordIndex(older, counter, 0));
    const std::size_t olderTrigrams = older->trigramCount();
    // Without this check the later comparisons with olderTrigrams could pass as 0 == 0.
    ASSERT_GT(olderTrigrams, 0u);
    // The cache keeps one store index: installing fingerprint 32 makes a lookup of 31 return null,
    // while the object for 31 stays intact for its holders.
    ASSERT_TRUE(Probe::installStoreKeywordIndex(newer, counter, 0));
    EXPECT_EQ(Probe::cachedStoreKeywordIndex(31), nullptr);
    EXPECT_EQ(Probe::cachedStoreKeywordIndex(32), newer);
    EXPECT_EQ(older->trigramCount(), olderTrigrams) << "still whole for whoever holds it";
    EXPECT_EQ(older->candidatePositions("older", 1), (std::vector<std::size_t>{0}));
    // A history change clears the loaded index only; the store index stays while the counter holds.
    Probe::clearKeywordIndex();
    EXPECT_EQ(Probe::cachedStoreKeywordIndex(32), newer);
    EXPECT_EQ(older->trigramCount(), olderTrigrams);
    // No notice is posted this time. clearKeywordIndex sees by itself that the counter has moved
    // and then empties the cached index and also the older one that had already left the cache.
    counter->increment();
    Probe::clearKeywordIndex();
    EXPECT_EQ(older->trigramCount(), 0u) << "cleared at the vault lock though no longer cached";
    EXPECT_EQ(newer->trigramCount(), 0u);
    EXPECT_EQ(Probe::cachedStoreKeywordIndex(32), nullptr);
}

// The type is local to these tests, so storeFingerprint can accept it only as a template argument.
// The member names therefore have to stay the ones that storeFingerprint reads.
struct HeaderEntry {
    std::int64_t rid;
    ClipboardHistoryMetadata row;
    std::int64_t overviewRevision;
    bool hasOverview;
};

// Everything except id, rid and source is fixed, so two entries differ only in what the caller
// passes.
HeaderEntry headerEntry(const std::string& id, std::int64_t rid, std::optional<std::string> source = std::nullopt) {
    return {rid,
            ClipboardHistoryMetadata(id, {ClipboardContentType::text}, Date(), 1, 0, std::nullopt, "sum", false,
                                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::move(source), std::nullopt, std::nullopt),
            1, true};
}

// Each of the five copies of base differs in one respect: row id, overview revision, presence of
// an overview, source, or the order of the entries. Any of them left out of the fingerprint would
// let an outdated store index be taken for a current one.
TEST_F(ScaleEnvelopeProbeTest, StoreFingerprintFollowsTheHeaderEntries) {
    const std::vector<HeaderEntry> base = {headerEntry("a", 1), headerEntry("b", 2)};
    const auto fingerprint = Probe::storeFingerprint(base);
    EXPECT_EQ(Probe::storeFingerprint(base), fingerprint);
    std::vector<std::vector<HeaderEntry>> changed(5, base);
    changed[0][0].rid = 9;
    changed[1][1].overviewRevision = 2;
    changed[2][1].hasOverview = false;
    changed[3][0] = headerEntry("a", 1, "Mail");
    std::swap(changed[4][0], changed[4][1]);
    for (const auto& entries : changed) EXPECT_NE(Probe::storeFingerprint(entries), fingerprint);
}

// Pinned clips by pin time, then unpinned newest first.
bool policyOrder(const VelmoraItem& a, const VelmoraItem& b) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    // A pinned clip without a pin time counts as pinned before all the others. Two clips with
    // equal times compare false both ways, which leaves their order to the stability of the sort.
    if (a.isPinned) return a.pinnedAt.value_or(Date(-1e18)) < b.pinnedAt.value_or(Date(-1e18));
    return a.timestamp > b.timestamp;
}

// The numbers in the ids follow the policy order: u0 is the newest unpinned clip and p0 the
// earliest pinned. Unpinned clips are put first in the list, so a window that merely copied the
// input order would fail.
std::vector<VelmoraItem> corpus(int pinned, int unpinned) {
    std::vector<VelmoraItem> items;
    for (int i = 0; i < unpinned; ++i) {
        VelmoraItem item = makeClip("u" + std::to_string(i), "u");
        item.timestamp = Date(1000.0 - i);
        items.push_back(item);
    }
    for (int i = 0; i < pinned; ++i) {
        VelmoraItem item = makeClip("p" + std::to_string(i), "p");
        item.isPinned = true;
        item.pinnedAt = Date(i);
        items.push_back(item);
    }
    return items;
}

TEST(IdleWindowTest, PinnedFirstWithAReserveForUnpinnedClips) {
    struct Case {
        int maxVisible, pinned, unpinned;
        int expectedPinned, expectedUnpinned;
    };
    // A window of ten or more keeps up to 9 places for unpinned clips. With 20 places, 30 pinned
    // and 50 unpinned, 20 - 9 = 11 pinned remain; with only 4 unpinned the reserve shrinks to 4
    // and 16 pinned fit. With 10 places and 2 pinned, 10 - 9 leaves room for just one of them. A
    // window of 5 has no reserve, so pinned clips take it all.
    const std::vector<Case> cases = {
        {20, 30, 50, 11, 9}, {20, 30, 4, 16, 4}, {5, 8, 8, 5, 0}, {0, 3, 3, 0, 0}, {10, 0, 3, 0, 3}, {10, 2, 20, 1, 9},
    };
    for (const auto& c : cases) {
        // A null predicate lets every clip through, and the empty ordering leaves unpinned clips
        // in policy order.
        const auto window = Probe::idleWindow(corpus(c.pinned, c.unpinned), policyOrder, c.maxVisible, nullptr, {});
        std::vector<std::string> expected;
        for (int i = 0; i < c.expectedPinned; ++i) expected.push_back("p" + std::to_string(i));
        for (int i = 0; i < c.expectedUnpinned; ++i) expected.push_back("u" + std::to_string(i));
        EXPECT_EQ(idsOf(window), expected) << c.maxVisible << "/" << c.pinned << "/" << c.unpinned;
    }
}

TEST(IdleWindowTest, PredicateAndUnpinnedOrdering) {
    const auto items = corpus(3, 5);
    // The limit counts clips that pass the predicate: the three pinned ones are skipped and still
    // four rows come back.
    const auto onlyUnpinned =
        Probe::idleWindow(items, policyOrder, 4, [](const VelmoraItem& item) { return !item.isPinned; }, {});
    EXPECT_EQ(idsOf(onlyUnpinned), (std::vector<std::string>{"u0", "u1", "u2", "u3"}));

    // The extra ordering applies to unpinned clips only. Three pinned clips keep their policy
    // order, and the two places left go to the oldest clips, u4 and then u3.
    Probe::WindowOrdering oldestFirst{
        [](const VelmoraItem& a, const VelmoraItem& b) { return a.timestamp < b.timestamp; }};
    const auto window = Probe::idleWindow(items, policyOrder, 5, nullptr, oldestFirst);
    EXPECT_EQ(idsOf(window), (std::vector<std::string>{"p0", "p1", "p2", "u4", "u3"}));
}

// The window as a whole stable sort of the items and a walk in that order give it.
std::vector<std::string> sortedWalkWindow(const std::vector<VelmoraItem>& items, int maxVisible,
                                          const Probe::Predicate& matching, const Probe::Ordering& unpinnedOrder) {
    std::vector<const VelmoraItem*> ordered;
    for (const VelmoraItem& item : items) ordered.push_back(&item);
    // The comparator refers to the ordering it was given without copying it, so that object must
    // live until the sort is done.
    const auto by = [](const Probe::Ordering& order) {
        return [&order](const VelmoraItem* a, const VelmoraItem* b) { return order(*a, *b); };
    };
    const Probe::Ordering policy = policyOrder;
    if (unpinnedOrder) {
        // The groups need different orders, so they are split first. A stable partition keeps the
        // history order inside each group, and the stable sorts then use it to settle ties.
        auto firstUnpinned = std::stable_partition(ordered.begin(), ordered.end(),
                                                   [](const VelmoraItem* item) { return item->isPinned; });
        std::stable_sort(ordered.begin(), firstUnpinned, by(policy));
        std::stable_sort(firstUnpinned, ordered.end(), by(unpinnedOrder));
    } else {
        std::stable_sort(ordered.begin(), ordered.end(), by(policy));
    }
    const auto limit = static_cast<std::size_t>(maxVisible);
    const std::size_t reserve = limit >= 10 ? 9 : 0;
    std::vector<std::string> pinned;
    std::vector<std::string> unpinned;
    for (const VelmoraItem* item : ordered) {
        if (matching && !matching(*item)) continue;
        auto& group = item->isPinned ? pinned : unpinned;
        if (group.size() < limit) group.push_back(item->id);
        // The walk may stop once unpinned clips fill the window, or once the reserve is met and
        // both groups together fill it. With a limit of 20 and many pinned clips it collects 20
        // pinned, then goes on to the ninth unpinned one.
        if (unpinned.size() >= limit || (unpinned.size() >= reserve && pinned.size() + unpinned.size() >= limit)) break;
    }
    // The subtraction cannot wrap below zero, because a reserve of 9 exists only when the limit is
    // at least 10.
    const std::size_t pinnedCount = std::min(pinned.size(), limit - std::min(reserve, unpinned.size()));
    std::vector<std::string> window(pinned.begin(), pinned.begin() + static_cast<std::ptrdiff_t>(pinnedCount));
    for (std::size_t i = 0; i < unpinned.size() && window.size() < limit; ++i) window.push_back(unpinned[i]);
    return window;
}

// Many clips share a time and a pin time, so the order among equals (their order in the history) decides.
TEST(IdleWindowTest, TheWindowIsTheOneAWholeStableSortGives) {
    // The fixed seed repeats the same sequence of draws, so the round number in a failure message
    // identifies the case.
    std::mt19937 random(1221);
    const Probe::Ordering oldestFirst = [](const VelmoraItem& a, const VelmoraItem& b) {
        return a.timestamp < b.timestamp;
    };
    for (int round = 0; round < 300; ++round) {
        const int count = static_cast<int>(random() % 400);
        std::vector<VelmoraItem> items;
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = makeClip("c" + std::to_string(i), "c");
            // Up to 399 clips share 40 timestamps, which makes ties frequent. Some pinned clips
            // also get no pin time, to reach the fallback in policyOrder.
            item.timestamp = Date(static_cast<double>(random() % 40));
            if (random() % 6 == 0) {
                item.isPinned = true;
                if (random() % 4 != 0) item.pinnedAt = Date(static_cast<double>(random() % 5));
            }
            items.push_back(item);
        }
        // Sizes from 0 to 59 cover the empty window, windows too small for a reserve, and windows
        // larger than the history.
        const int maxVisible = static_cast<int>(random() % 60);
        const unsigned kept = random() % 4; // every clip, most, a few, none
        const Probe::Predicate matching = kept == 0 ? Probe::Predicate() : [kept](const VelmoraItem& item) {
            const auto hash = std::hash<std::string>{}(item.id) % 8;
            return kept == 1 ? hash != 0 : kept == 2 ? hash == 0 : false;
        };
        const Probe::Ordering unpinnedOrder = random() % 2 ? oldestFirst : Probe::Ordering();
        EXPECT_EQ(idsOf(Probe::idleWindow(items, policyOrder, maxVisible, matching, {unpinnedOrder})),
                  sortedWalkWindow(items, maxVisible, matching, unpinnedOrder))
            << "round " << round << ": " << count << " clips, window " << maxVisible;
    }
}

} // namespace
} // namespace velmora::testing
