/*
 * Checks the history policy's rules as plain calculations on lists: sort order, trimming by count
 * and by bytes, quick slots, ignore rules, the split between loaded and unloaded rows, and stored
 * settings with their migrations. Most tests build a policy through one small factory, hand it
 * clips with small made-up times, and compare ids in order, so a wrong position fails as surely as
 * a wrong member. Pinned and authored clips recur throughout because they are durable: the caps
 * and byte counts pass over them. Only the settings test keeps state between calls, so the order
 * of its steps matters.
 */
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "app/history/RecentlyDeletedRow.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <random>

namespace velmora {
namespace {

using testing::clip;
using testing::idsOf;
using testing::pinnedClip;
using testing::rowOf;
using testing::snippet;
using Ids = std::vector<std::string>;

// A cap of 0 means no limit, so tests that care only about order can leave the default.
ClipboardHistoryPolicy policy(std::int64_t cap = 0, bool promote = true) {
    ClipboardHistoryPolicy::Configuration configuration;
    configuration.maxHistoryItems = cap;
    configuration.promoteRestoredItems = promote;
    return ClipboardHistoryPolicy(configuration);
}

TEST(ClipboardHistoryPolicyTest, PolicyOrder) {
    VelmoraItem restored = clip("old", 100);
    // Captured at 100 but last used at 500, so against a capture at 400 this clip wins with
    // promotion (500 > 400) and loses without it (100 < 400).
    restored.lastAccessed = Date(500);
    struct Case {
        const char* name;
        bool promote;
        std::vector<VelmoraItem> items;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"pinned first, oldest pin on top; then newest first",
         true,
         {clip("a", 10), pinnedClip("p2", 5, 300), clip("b", 20), pinnedClip("p1", 5, 200)},
         {"p1", "p2", "b", "a"}},
        {"a missing pin time sorts before every pinned clip", true,
         {pinnedClip("p1", 5, 1), pinnedClip("p0", 5, std::nullopt)}, {"p0", "p1"}},
        {"equal pin times by id", true, {pinnedClip("y", 5, 7), pinnedClip("x", 5, 7)}, {"x", "y"}},
        {"equal dates by id", true, {clip("b", 10), clip("a", 10)}, {"a", "b"}},
        {"restored clip above newer captures when promoted", true, {clip("new", 400), restored}, {"old", "new"}},
        {"only capture times without promotion", false, {restored, clip("new", 400)}, {"new", "old"}},
        {"snippets sort like any unpinned clip", true, {snippet("s", 5), clip("c", 6)}, {"c", "s"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(policy(0, c.promote).sortedItems(c.items)), c.expected) << c.name;
    }
}

TEST(ClipboardHistoryPolicyTest, InsertTrimsNonDurableClipsPastTheCap) {
    const std::vector<VelmoraItem> history = {pinnedClip("p", 1, 1), snippet("s", 2), clip("c3", 30), clip("c2", 20),
                                              clip("c1", 10)};
    // The cap of 2 counts only plain clips. Of c4, c3, c2 and c1 the two newest stay; the pinned
    // "p" and the authored "s" stay outside the count, which is why four items remain under a cap
    // of two. The evicted list keeps history order, newest first.
    auto update = policy(2).inserting(clip("c4", 40), history);
    EXPECT_EQ(idsOf(update.items), (Ids{"p", "c4", "c3", "s"}));
    EXPECT_EQ(idsOf(update.evicted), (Ids{"c2", "c1"}));

    auto noCap = policy(0).inserting(clip("c4", 40), history);
    EXPECT_TRUE(noCap.evicted.empty());
    // Five clips plus the new one; nothing is dropped without a cap.
    EXPECT_EQ(noCap.items.size(), 6u);

    // A clip older than everything kept is itself evicted.
    auto late = policy(2).inserting(clip("ancient", 1), {clip("x", 50), clip("y", 60)});
    EXPECT_EQ(idsOf(late.evicted), (Ids{"ancient"}));
    EXPECT_EQ(idsOf(late.items), (Ids{"y", "x"}));
}

// The ordered insertion into a sorted list must give exactly what front-insert
// plus stable sort gives, also for lists that are not in order.
TEST(ClipboardHistoryPolicyTest, OrderedInsertMatchesFullSort) {
    // A fixed seed makes a failing round repeat exactly. Times are drawn from only 41 values for
    // 30 clips, so equal dates are common and the tie-breaking by id gets exercised.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> time(0, 40);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int round = 0; round < 200; ++round) {
        std::vector<VelmoraItem> items;
        for (int i = 0; i < 30; ++i) {
            // The random prefix keeps id order independent of insertion order, while the index
            // suffix keeps ids unique. Uniqueness matters because evicted clips are matched by id
            // further down.
            VelmoraItem item = clip("id" + std::to_string(time(random)) + "-" + std::to_string(i), time(random));
            const int k = kind(random);
            // About one clip in ten becomes pinned, one authored and one restored; the rest stay
            // plain. The comma puts both assignments under the one condition, so a pinned clip
            // here has a pin time too.
            if (k == 0) item.isPinned = true, item.pinnedAt = Date(time(random));
            if (k == 1) item.kind = ClipboardItemKind::authored;
            if (k == 2) item.lastAccessed = Date(time(random));
            items.push_back(item);
        }
        // Every third round runs without a cap; the others use 12, well below the 30 clips, so
        // that trimming happens as well as insertion.
        const ClipboardHistoryPolicy p = policy(round % 3 == 0 ? 0 : 12);
        // Odd rounds leave the list unsorted, so the insertion can't pass by relying on sorted
        // input.
        if (round % 2 == 0) items = p.sortedItems(items);
        VelmoraItem incoming = clip("new", time(random));
        // Every fifth round inserts a pinned clip, which has to land among the pins rather than
        // among the dated clips.
        if (round % 5 == 0) incoming.isPinned = true, incoming.pinnedAt = Date(time(random));

        std::vector<VelmoraItem> reference = items;
        reference.insert(reference.begin(), incoming);
        // The expected order is built the slow way, with the same comparison the policy exposes.
        // Placing the new clip first before a stable sort means it would win a tie that the
        // comparison leaves open.
        std::stable_sort(reference.begin(), reference.end(),
                         [&](const VelmoraItem& a, const VelmoraItem& b) { return p.precedes(a, b); });
        auto update = p.inserting(incoming, items);
        std::vector<VelmoraItem> joined = update.items;
        joined.insert(joined.end(), update.evicted.begin(), update.evicted.end());
        // Kept and evicted together must account for every clip, so none is lost or returned
        // twice.
        ASSERT_EQ(idsOf(update.items).size() + update.evicted.size(), reference.size());
        std::vector<std::string> kept;
        // Taking the evicted ids out of the full sort leaves the expected kept list. This proves
        // the order of what stays; which clips get evicted is pinned down by the fixed example in
        // the test before.
        for (const auto& item : reference) {
            bool evicted = std::any_of(update.evicted.begin(), update.evicted.end(),
                                       [&](const VelmoraItem& e) { return e.id == item.id; });
            if (!evicted) kept.push_back(item.id);
        }
        ASSERT_EQ(idsOf(update.items), kept) << "round " << round;
    }
}

TEST(ClipboardHistoryPolicyTest, CountCapAndStorageBudget) {
    VelmoraItem restored = clip("restored", 5, 100);
    // Oldest by capture (5) but highest by use (999), so the count cap and the storage budget
    // disagree about this clip.
    restored.lastAccessed = Date(999);
    const std::vector<VelmoraItem> items = {clip("a", 10, 100), clip("b", 20, 100), restored, pinnedClip("p", 1, 1),
                                            snippet("s", 2)};
    // With promotion on, "restored" ranks first and takes the single place, leaving b and a over
    // the cap.
    EXPECT_EQ(idsOf(policy().itemsOverCountCap(items, 1)), (Ids{"b", "a"}));
    EXPECT_TRUE(policy().itemsOverCountCap(items, 0).empty());

    // The budget removes by capture time even when promotion ranks a clip higher.
    EXPECT_EQ(idsOf(policy().itemsOverStorageBudget(items, 150, 0)), (Ids{"restored", "a"}));
    // The last argument is added to the total: 300 + 50 = 350 is over 300, and one removal brings
    // it to 250.
    EXPECT_EQ(idsOf(policy().itemsOverStorageBudget(items, 300, 50)), (Ids{"restored"}));
    // A total exactly equal to the budget is still within it.
    EXPECT_TRUE(policy().itemsOverStorageBudget(items, 300, 0).empty());
    // A budget of 0 means no limit, even with extra bytes on top.
    EXPECT_TRUE(policy().itemsOverStorageBudget(items, 0, 1000).empty());
}

TEST(ClipboardHistoryPolicyTest, ArrivalFloorAndSlots) {
    const std::vector<VelmoraItem> items = {clip("a", 10), clip("b", 20), clip("c", 30), pinnedClip("p", 1, 1)};
    // The floor is the lowest plain clip that still fits the cap: with 2 places, c and b stay and
    // b is the floor. An arrival that would sort below it would be trimmed at once.
    auto floor = policy(2).arrivalFloor(items);
    ASSERT_TRUE(floor);
    EXPECT_EQ(floor->id, "b");
    EXPECT_TRUE(policy(2).arrivalIsTrimmed("x", Date(15), floor));
    EXPECT_FALSE(policy(2).arrivalIsTrimmed("x", Date(25), floor));
    EXPECT_TRUE(policy(2).arrivalIsTrimmed("c", Date(20), floor));  // equal date, floor id lower
    EXPECT_FALSE(policy(2).arrivalIsTrimmed("a", Date(20), floor)); // equal date, floor id higher
    // Three plain clips don't fill a cap of 5, and a cap of 0 never fills, so neither case has a
    // floor.
    EXPECT_FALSE(policy(5).arrivalFloor(items));
    EXPECT_FALSE(policy(0).arrivalFloor(items));

    std::vector<VelmoraItem> pins;
    // Pin times fall as the index rises, so p9 (time 91) is the oldest pin and comes first. There
    // are nine slots for ten pins: p0, pinned last, gets none, and neither does the unpinned clip.
    for (int i = 0; i < 10; ++i) pins.push_back(pinnedClip("p" + std::to_string(i), 1, 100 - i));
    pins.push_back(clip("u", 50));
    auto slots = policy().slotAssignments(pins);
    ASSERT_EQ(slots.size(), 9u);
    EXPECT_EQ(slots.front().itemID, "p9");
    EXPECT_EQ(slots.back().slot, 9);
    EXPECT_EQ(slots.back().itemID, "p1");

    std::vector<VelmoraItem> unpinned;
    // Dates equal the index, so newest first runs 10, 9, 8 and so on. Position 7 is therefore date
    // 3, the snippet, and the ninth slot goes to date 2.
    for (int i = 0; i < 11; ++i) unpinned.push_back(i == 3 ? snippet("s", 3) : clip("c" + std::to_string(i), i));
    auto newest = policy().slotAssignments(unpinned);
    ASSERT_EQ(newest.size(), 9u);
    EXPECT_EQ(newest.front().itemID, "c10");
    EXPECT_EQ(newest[7].itemID, "s"); // authored clips take slots like any unpinned clip
    EXPECT_EQ(newest.back().itemID, "c2");
}

TEST(ClipboardHistoryPolicyTest, IgnoreRules) {
    ClipboardHistoryPolicy::Configuration rapid;
    rapid.ignoreRapidChanges = true;
    ClipboardHistoryPolicy::Configuration allowShort;
    allowShort.ignoreShortSelections = false;
    ClipboardHistoryPolicy::Configuration leastOne;
    leastOne.minTextLength = 1;
    ClipboardHistoryPolicy::Configuration leastNone;
    leastNone.minTextLength = 0;
    // The rapid cases measure from this capture at 100: 102.9 is still too soon and 103 is not, so
    // the window is three seconds with its end excluded.
    const VelmoraItem newest = clip("n", 100);
    auto text = [](std::optional<std::string> value) {
        ClipboardData data;
        data.text = std::move(value);
        return data;
    };
    struct Case {
        const char* name;
        ClipboardHistoryPolicy::Configuration configuration;
        ClipboardData data;
        bool hasNewest;
        double now;
        bool ignored;
    };
    // Length is counted in grapheme clusters, not bytes or code points: two accented letters
    // written as four code points are still too short for the default least of three. Blank text
    // is dropped even when short selections are allowed.
    const std::vector<Case> cases = {
        {"short text", {}, text("ab"), false, 0, true},
        {"three characters", {}, text(" abc\n"), false, 0, false},
        {"grapheme clusters count once", {}, text("e\u0301e\u0301"), false, 0, true},
        {"three grapheme clusters are enough", {}, text("e\u0301e\u0301\U0001F44D\U0001F3FD"), false, 0, false},
        {"a line break pair is one character", {}, text("a\r\nb"), false, 0, false},
        {"one character under a least of one", leastOne, text("\U0001F44D\U0001F3FD"), false, 0, false},
        {"any text under a least of none", leastNone, text("a"), false, 0, false},
        {"a long text", {}, text(std::string(300'000, 'x') + "\u00e9"), false, 0, false},
        {"blank even when short is allowed", allowShort, text(" \n\t"), false, 0, true},
        {"short allowed", allowShort, text("a"), false, 0, false},
        {"no text is never short", {}, text(std::nullopt), false, 0, false},
        {"rapid copy", rapid, text("long enough"), true, 102.9, true},
        {"rapid rule also drops images", rapid, text(std::nullopt), true, 101, true},
        {"after the threshold", rapid, text("long enough"), true, 103, false},
    };
    for (const auto& c : cases) {
        std::optional<VelmoraItem> last;
        if (c.hasNewest) last = newest;
        EXPECT_EQ(ClipboardHistoryPolicy(c.configuration).shouldIgnore(c.data, last, Date(c.now)), c.ignored)
            << c.name;
    }
}

TEST(ClipboardHistoryPolicyTest, CountableBytesAndMergedRows) {
    VelmoraItem loaded = clip("a", 1, 100);
    // A negative size must count as zero rather than lower the total.
    VelmoraItem negative = clip("n", 1, -5);
    // "a" is also among the loaded items, so its 100 bytes may count only once.
    std::vector<ClipboardHistoryMetadata> unloaded = {rowOf(clip("a", 1, 100)), rowOf(clip("b", 1, 50)),
                                                      rowOf(pinnedClip("p", 1, 1))};
    std::vector<RecentlyDeletedRow> bin = {
        {rowOf(pinnedClip("kept", 1, 1)), "orig", Date(1), RecentlyDeletedRow::Reason::deleted}};
    // Bytes in the bin count even though this row was made from a pinned clip; the exemption for
    // durable clips ends there.
    bin[0].metadata.size = 30;
    const std::vector<VelmoraItem> items = {loaded, negative, snippet("s", 1)};
    EXPECT_EQ(ClipboardHistoryPolicy::countableStorageBytes(items, unloaded, bin, 7),
              100 + 50 + 30 + 7);

    auto merged = ClipboardHistoryPolicy::mergedHistoryRows({rowOf(loaded)}, unloaded);
    EXPECT_EQ(idsOf(merged), (Ids{"a", "b", "p"}));
}

TEST(ClipboardHistoryPolicyTest, LoadWindow) {
    std::vector<ClipboardHistoryMetadata> rows;
    // Each row is one time unit older than the last, so the rows are already newest first and r500
    // to r509 are the ones left unloaded.
    for (int i = 0; i < 510; ++i) rows.push_back(rowOf(clip("r" + std::to_string(i), 1000 - i, 2000)));
    auto bigImage = rowOf(clip("img", 1, 6000000));
    bigImage.contentTypes = {ClipboardContentType::image};
    rows.push_back(bigImage);
    rows.push_back(rowOf(pinnedClip("pin", 1, 1)));

    auto [loaded, unloaded] = ClipboardHistoryPolicy::partitionLoadWindow(rows, 600, 0);
    // 500 free rows, then only cost-free rows (large non-text), plus every durable row.
    EXPECT_EQ(loaded.size(), 502u);
    EXPECT_EQ(loaded[500].id, "img");
    EXPECT_EQ(loaded[501].id, "pin");
    EXPECT_EQ(unloaded.size(), 10u);

    auto limited = ClipboardHistoryPolicy::partitionLoadWindow(rows, 3, 100);
    EXPECT_EQ(limited.first.size(), 4u); // three rows and the pinned one
    // A negative row limit acts like zero, and the pinned row is loaded regardless.
    EXPECT_EQ(ClipboardHistoryPolicy::partitionLoadWindow(rows, -1, 100).first.size(), 1u);

    struct CostCase {
        std::int64_t size;
        bool textual;
        double cost;
    };
    // Small text costs a flat minimum of 0.08 ms, then the cost grows roughly with size. A row
    // holding only an image costs nothing here, however large it is.
    for (const auto& c : std::vector<CostCase>{{0, true, 0.08},
                                               {1300, true, 0.08},
                                               {657000, true, 2.51},
                                               {6400000, true, 24.87},
                                               {64000000, false, 0},
                                               {64000000, true, 254.21}}) {
        auto row = rowOf(clip("x", 1, c.size));
        if (!c.textual) row.contentTypes = {ClipboardContentType::image};
        EXPECT_NEAR(ClipboardHistoryPolicy::estimatedLoadCostMs(row), c.cost, 1e-9) << c.size;
    }

    // The second list adds rows, except those whose flag is true, such as "gone". Ids in the last
    // argument are dropped from the result, and "w" appears once although both lists hold it.
    auto kept = ClipboardHistoryPolicy::retainedUnloadedRows(
        std::vector<ClipboardHistoryMetadata>{rowOf(clip("w", 1)), rowOf(clip("resident", 1))},
        {{rowOf(clip("gone", 1)), true}, {rowOf(clip("later", 1)), false}, {rowOf(clip("w", 1)), false}},
        {"resident"});
    EXPECT_EQ(idsOf(kept), (Ids{"w", "later"}));
    // Over shared rows: the window's records are handed on, once an id, in order.
    const HistoryRowList window{rowOf(clip("w", 1)), rowOf(clip("resident", 1)), rowOf(clip("v", 1)),
                                rowOf(clip("w", 2))};
    auto sharedKept = ClipboardHistoryPolicy::retainedUnloadedRows(
        window, {{rowOf(clip("gone", 1)), true}, {rowOf(clip("later", 1)), false}, {rowOf(clip("v", 1)), false}},
        {"resident"});
    EXPECT_EQ(idsOf(sharedKept), (Ids{"w", "v", "later"}));
    // Comparing entries checks that the very same record is passed on, not an equal copy.
    // "resident" is dropped from position 1, so the second kept row comes from position 2 of the
    // window.
    EXPECT_EQ(sharedKept.shared(0).entry(), window.shared(0).entry());
    EXPECT_EQ(sharedKept.shared(1).entry(), window.shared(2).entry());
}

TEST(ClipboardHistoryPolicyTest, StoredSettingsAndMigrations) {
    struct LimitCase {
        const char* name;
        DefaultsValue::Dictionary stored;
        std::int64_t itemLimit;
        std::int64_t storageMB;
    };
    // What a stored item limit means depends on the version beside it: 500 reads as unset at
    // version 0 but as a real choice from version 1, where 10000 reads as unset instead. Storage
    // limits are clamped to 0 through 100000, and a value that isn't a number falls back to 10240.
    const std::vector<LimitCase> cases = {
        {"nothing stored", {}, 0, 10240},
        {"former default 500 at version 0", {{"maxHistoryItems", 500}}, 0, 10240},
        {"500 at version 1 is real", {{"maxHistoryItems", 500}, {"ClipboardHistoryPolicyDefaultsVersion", 1}}, 500,
         10240},
        {"10000 at version 1 reads unset",
         {{"maxHistoryItems", 10000}, {"ClipboardHistoryPolicyDefaultsVersion", 1}}, 0, 10240},
        {"500 at version 2", {{"maxHistoryItems", 500}, {"ClipboardHistoryPolicyDefaultsVersion", 2}}, 500, 10240},
        {"storage 0", {{"MaxStorageSizeMB", 0}}, 0, 0},
        {"storage negative", {{"MaxStorageSizeMB", -4}}, 0, 0},
        {"storage capped", {{"MaxStorageSizeMB", 250000}}, 0, 100000},
        {"storage not an integer", {{"MaxStorageSizeMB", "lots"}}, 0, 10240},
    };
    for (const auto& c : cases) {
        auto defaults = UserDefaults::makeInMemory(c.stored);
        EXPECT_EQ(ClipboardHistoryPolicy::storedItemLimit(*defaults), c.itemLimit) << c.name;
        EXPECT_EQ(ClipboardHistoryPolicy::maxStorageMB(*defaults), c.storageMB) << c.name;
    }

    auto defaults = UserDefaults::makeInMemory({{"maxHistoryItems", 500}, {"PromoteRestoredItems", false},
                                                {"MaxStorageSizeMB", 1024}, {"PromoteRestoredItemsDefaultsVersion", 0}});
    // The stored value is false, yet at version 0 it already reads as true, so the setting gives
    // the same answer before and after its migration.
    EXPECT_TRUE(ClipboardHistoryPolicy::storedPromoteRestoredItems(*defaults));
    EXPECT_TRUE(ClipboardHistoryPolicy::migrateStoredDefaultItemLimit(*defaults));
    EXPECT_TRUE(ClipboardHistoryPolicy::migratePromoteRestoredItemsDefaultOn(*defaults));
    EXPECT_TRUE(ClipboardHistoryPolicy::migrateStoredDefaultStorageLimit(*defaults));
    EXPECT_EQ(defaults->integerForKey("maxHistoryItems"), 0);
    EXPECT_TRUE(defaults->boolForKey("PromoteRestoredItems"));
    EXPECT_EQ(defaults->integerForKey("MaxStorageSizeMB"), 10240);
    // The raised version is what makes the 500 written next count as the user's own limit, which a
    // second migration must leave alone.
    EXPECT_EQ(defaults->integerForKey("ClipboardHistoryPolicyDefaultsVersion"), 2);
    // Each runs once.
    defaults->set("maxHistoryItems", 500);
    EXPECT_FALSE(ClipboardHistoryPolicy::migrateStoredDefaultItemLimit(*defaults));
    EXPECT_FALSE(ClipboardHistoryPolicy::migratePromoteRestoredItemsDefaultOn(*defaults));
    EXPECT_FALSE(ClipboardHistoryPolicy::migrateStoredDefaultStorageLimit(*defaults));
    EXPECT_EQ(ClipboardHistoryPolicy::storedItemLimit(*defaults), 500);
    // After the migration a stored false is a real choice and is honoured.
    defaults->set("PromoteRestoredItems", false);
    EXPECT_FALSE(ClipboardHistoryPolicy::storedPromoteRestoredItems(*defaults));
}

} // namespace
} // namespace velmora
