// The sync issues list: how each issue finds its clip, what the rows and the list say, the row
// menu, and the exclusion toggle over the real exclusion set and status store.
#include "app/account/SyncIssuesDisclosure.hpp"
#include "app/cloudkit/CloudKitManager.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace sync_issues_tests {

using Disclosure = SyncIssuesDisclosure;
using Row = Disclosure::ResolvedRow;
using Type = ClipboardContentType;

// The size is set by hand and need not match the preview. A clip with a blank preview can
// therefore still carry 2048 bytes, which is what the size wording is tested with.
VelmoraItem clip(std::string id, std::string preview, ClipboardContentTypeSet types, std::int64_t size) {
    VelmoraItem item;
    item.id = std::move(id);
    item.preview.text = std::move(preview);
    item.contentTypes = types;
    item.size = size;
    return item;
}

// Goes through the real conversion from a clip, so a header row in these tests carries what
// fromItem puts there and not a hand-written imitation.
ClipboardHistoryMetadata headerRow(const VelmoraItem& item) { return ClipboardHistoryMetadata::fromItem(item); }

// What a resolved row shows, for comparing with a table.
struct Shown {
    std::string kind;
    std::string firstLine;
    std::string icon;
    // Empty when the row has no clip behind it, which is how a missing issue differs from one that
    // was found.
    std::optional<std::string> itemID;
    // Compares the four fields together, so a single EXPECT_EQ covers the kind, the text, the
    // symbol and the clip of a row.
    bool operator==(const Shown&) const = default;
};

// Flattens a resolved row into plain values. The first line and the icon come from the code under
// test, while the kind is read straight from the variant.
Shown shown(const Row& row) {
    // The last branch takes whatever is neither of the first two, so a new alternative in the
    // variant would be reported here as missingFromHistory until it gets a branch of its own.
    std::string kind = std::holds_alternative<Row::LoadedPreview>(row.value)     ? "loadedPreview"
                       : std::holds_alternative<Row::MetadataSummary>(row.value) ? "metadataSummary"
                                                                                 : "missingFromHistory";
    // Read once and tested before its id is used, because a row missing from the history yields no
    // item.
    const auto item = row.item();
    return {kind, Disclosure::firstLine(row), row.icon(),
            item ? std::optional<std::string>(item->id) : std::optional<std::string>()};
}

// Lets the test framework print a failed comparison as readable text. It has to stay in the
// namespace of Shown, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.kind << " | " << s.firstLine << " | " << s.icon << " | " << s.itemID.value_or("<none>");
}

TEST(SyncIssuesDisclosure, EachIssueFindsItsClipInTheLoadedHistoryThenTheHeaderRowsElseIsMissing) {
    // The two clips named "dup" share an id, so the result shows which one a search takes: the
    // first in the list. The two blank previews differ in kind and size, to show that the fallback
    // text follows both.
    const ClipHistory::ClipList loaded = {
        clip("text", "  Meeting notes\n", {Type::text}, 120),
        clip("blank", " \n\t ", {Type::text}, 2048),
        clip("blank-image", "", {Type::image}, 1'500'000),
        clip("dup", "first copy", {Type::text}, 10),
        clip("dup", "second copy", {Type::text}, 10),
        clip("both", "later loaded", {Type::text}, 10),
    };
    // The id "both" is also in the loaded list with another preview. Getting "later loaded" for it
    // proves that the loaded clips are searched before the header rows.
    const HistoryRowList unloaded = std::vector<ClipboardHistoryMetadata>{
        headerRow(clip("row", "A preview the header keeps", {Type::text}, 3000)),
        headerRow(clip("row-file", "", {Type::file}, 999)),
        headerRow(clip("both", "header copy", {Type::text}, 10)),
    };
    struct Case {
        const char* id;
        Shown expected;
    };
    // Sizes are worded in steps of 1000: 1,500,000 becomes 1.5 MB, 2048 is rounded to 2 KB and 999
    // stays in bytes. An empty id is looked up like an unknown one and ends as missing.
    const Case cases[] = {
        // The preview shows as it is, untrimmed; only a blank one falls back.
        {"text", {"loadedPreview", "  Meeting notes\n", "doc.text", "text"}},
        {"blank", {"metadataSummary", "Text \u2014 2 KB", "doc.text", "blank"}},
        {"blank-image", {"metadataSummary", "Image \u2014 1.5 MB", "photo", "blank-image"}},
        {"dup", {"loadedPreview", "first copy", "doc.text", "dup"}},
        {"both", {"loadedPreview", "later loaded", "doc.text", "both"}},
        // A header row never shows its preview: its payload is not loaded.
        {"row", {"metadataSummary", "Text \u2014 3 KB", "doc.text", "row"}},
        {"row-file", {"metadataSummary", "File \u2014 999 bytes", "doc", "row-file"}},
        {"gone", {"missingFromHistory", "Item no longer in history", "questionmark.square.dashed", std::nullopt}},
        {"", {"missingFromHistory", "Item no longer in history", "questionmark.square.dashed", std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown(Disclosure::resolveRow(c.id, loaded, unloaded)), c.expected) << c.id;
    }
    // With both lists empty, an id that was found above turns out missing. The whole row is
    // compared here, not its flattened form.
    EXPECT_EQ(Disclosure::resolveRow("text", {}, {}), Row{Row::MissingFromHistory{}});
}

TEST(SyncIssuesDisclosure, TheFallbackLabelNamesImageAndFileFirstThenTheKindThePreviewReadsAs) {
    struct Case {
        const char* what;
        VelmoraItem item;
        std::string label;
        std::string icon;
    };
    // The label and the symbol are decided separately. For the image whose preview is "[1]" the
    // label goes by the content type and says Image, while the symbol goes by the preview and
    // shows braces. The size wording has its own edge cases: 1 gives "1 byte", 0 gives "Zero KB"
    // and 1000 already gives "1 KB".
    const Case cases[] = {
        {"an image", clip("a", "", {Type::image}, 4'200'000), "Image \u2014 4.2 MB", "photo"},
        {"a file", clip("b", "", {Type::file}, 1000), "File \u2014 1 KB", "doc"},
        {"image and file: image wins", clip("c", "", {Type::file, Type::image}, 1000), "Image \u2014 1 KB", "photo"},
        {"JSON text", clip("d", "{\"a\": 1}", {Type::text}, 8), "JSON \u2014 8 bytes", "curlybraces"},
        {"an image whose preview reads as JSON keeps the JSON symbol", clip("e", "[1]", {Type::image}, 3),
         "Image \u2014 3 bytes", "curlybraces"},
        {"plain text", clip("f", "hello", {Type::text}, 1), "Text \u2014 1 byte", "doc.text"},
        {"nothing at all", clip("g", "", {}, 0), "Text \u2014 Zero KB", "doc.text"},
    };
    for (const auto& c : cases) {
        // Both are called on the clip itself, with no row resolved first, so a failure here points
        // at the wording and not at the search.
        EXPECT_EQ(Disclosure::fallbackLabel(c.item), c.label) << c.what;
        EXPECT_EQ(Disclosure::icon(c.item), c.icon) << c.what;
    }
}

TEST(SyncIssuesDisclosure, TheLabelCountsTheIssuesAndTheRemainderLineOnlyFollowsTheLimit) {
    struct Case {
        std::size_t count;
        std::size_t limit;
        std::string label;
        std::size_t rows;
        std::optional<std::string> remainder;
    };
    // The visible rows are the smaller of count and limit, and the remainder is what is left over.
    // With 26 issues and a limit of 25, 25 rows show and the line says "and 1 more"; exactly 25
    // issues give no line. A limit of 0 shows no rows and counts the 3 issues as the remainder.
    const Case cases[] = {
        {1, 25, "1 item needs attention", 1, std::nullopt},
        {2, 25, "2 items need attention", 2, std::nullopt},
        {25, 25, "25 items need attention", 25, std::nullopt},
        {26, 25, "26 items need attention", 25, "and 1 more"},
        {1000, 25, "1000 items need attention", 25, "and 975 more"},
        {3, 0, "3 items need attention", 0, "and 3 more"},
    };
    for (const auto& c : cases) {
        // The label takes no limit: it states the full number of issues even when fewer rows are
        // visible.
        EXPECT_EQ(Disclosure::label(c.count), c.label) << c.count;
        EXPECT_EQ(Disclosure::visibleRowCount(c.count, c.limit), c.rows) << c.count;
        EXPECT_EQ(Disclosure::remainderLine(c.count, c.limit), c.remainder) << c.count;
    }
}

TEST(SyncIssuesDisclosure, AMissingClipOffersOnlyTheExclusionWhichReadsByTheExclusionSet) {
    // Both rows are built by hand, so the menu is tested without depending on how a row is
    // resolved.
    const Row found{Row::LoadedPreview{clip("a", "x", {Type::text}, 1), "x", "doc.text"}};
    const Row missing{Row::MissingFromHistory{}};
    // Keeps the order of the entries, so the comparisons below fix the sequence of the menu as
    // well as its wording.
    auto titles = [](const std::vector<Disclosure::MenuEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.title);
        return out;
    };
    // The second argument says whether the clip is already excluded. It changes only the title of
    // the middle entry, and the entries around it stay the same.
    EXPECT_EQ(titles(Disclosure::menu(found, false)),
              (std::vector<std::string>{"Show History", "Exclude from Sync", "Delete\u2026"}));
    EXPECT_EQ(titles(Disclosure::menu(found, true)),
              (std::vector<std::string>{"Show History", "Include in Sync", "Delete\u2026"}));
    // Without a clip there is nothing to show or delete, but the id alone is enough to change the
    // exclusion, so that entry remains.
    EXPECT_EQ(titles(Disclosure::menu(missing, false)), std::vector<std::string>{"Exclude from Sync"});
    EXPECT_EQ(titles(Disclosure::menu(missing, true)), std::vector<std::string>{"Include in Sync"});
    const auto entries = Disclosure::menu(found, false);
    // The last entry is the deletion. It is marked destructive and set apart by a divider, which
    // keeps it away from the harmless entries.
    EXPECT_TRUE(entries.back().destructive);
    EXPECT_TRUE(entries.back().dividerBefore);
    EXPECT_EQ(entries.back().identifier, "sync.issue-action.delete");
}

// Runs the toggle against a real manager, status store and change road, with time and the main
// executor under the test's control. The members are declared in the order they need one another,
// so that order must be kept.
class SyncExclusionToggleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment takes plain pointers to members of the fixture. They are declared before
        // the manager and therefore outlive it.
        CloudKitManager::Environment environment;
        environment.defaults = defaults.get();
        environment.main = &main;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.isCloudSyncAllowed = [] { return true; };
        cloud = std::make_unique<CloudKitManager>(std::move(environment));
        // The token is held in a member so that the callback stays connected for the whole test,
        // not just for the length of this function.
        observation = historyChanges.connect(hearing);
        // Clip "a" has two issues with different reasons and "b" has one. Dropping the issues of
        // "a" must therefore remove two entries and leave the third alone.
        status.apply(SyncPhaseEvent::succeededWithSkipped(
                         "skipped", {{"a", SyncItemIssue::Reason::pushFailed("x")},
                                     {"a", SyncItemIssue::Reason::undecryptableLocal()},
                                     {"b", SyncItemIssue::Reason::pushFailed("y")}}),
                     SyncBackend::account);
    }

    // Keeps the order and the duplicates of the store's list, so a clip with two issues appears
    // twice.
    std::vector<std::string> issueIDs() const {
        std::vector<std::string> ids;
        for (const auto& issue : status.itemIssues.get()) ids.push_back(issue.id);
        return ids;
    }

    ManualClock clock;
    ManualExecutor main{clock};
    NotificationCenter notifications;
    // Account sync is already on when the status store below is constructed from these defaults.
    // The declaration order matters here, since the store takes a reference to them.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory({{SyncChoiceKeys::accountSyncEnabled, true}});
    SyncStatusStore status{main, clock, *defaults};
    std::unique_ptr<CloudKitManager> cloud;
    HistoryChangeRoad historyChanges;
    std::vector<HistoryChangeReason> reasons;
    // Captures the fixture and appends to reasons, which is declared above it and so exists first
    // and goes last.
    HistoryChangeCallback hearing{[this](const HistoryChange& change) { reasons.push_back(change.reason); }};
    ObservationToken observation;
};

TEST_F(SyncExclusionToggleTest, ExcludingDropsTheClipsIssuesAtOnceAndIncludingDoesNotBringThemBack) {
    ASSERT_EQ(issueIDs(), (std::vector<std::string>{"a", "a", "b"}));

    // The return value is the new state: true once the clip is excluded, false once it is included
    // again.
    EXPECT_TRUE(Disclosure::toggleExclusion("a", *cloud, status, historyChanges, main));
    EXPECT_TRUE(Disclosure::isExcluded("a", *cloud));
    // Nothing runs the manual executor between the toggle and this check, so the issues have to be
    // gone by the time the call returns.
    EXPECT_EQ(issueIDs(), std::vector<std::string>{"b"});
    // The exclusion is also written to the defaults, where it outlasts the manager's own memory.
    EXPECT_EQ(defaults->stringArrayForKey(CloudKitManager::excludedFromSyncKey), std::vector<std::string>{"a"});

    EXPECT_FALSE(Disclosure::toggleExclusion("a", *cloud, status, historyChanges, main));
    EXPECT_FALSE(Disclosure::isExcluded("a", *cloud));
    // Including the clip again only lifts the exclusion. The dropped issues are not restored, so
    // the list still holds "b" alone.
    EXPECT_EQ(issueIDs(), std::vector<std::string>{"b"});
    EXPECT_EQ(defaults->stringArrayForKey(CloudKitManager::excludedFromSyncKey), std::vector<std::string>{});

    // Each toggle tells the history's watchers, so the next pass sees the change.
    EXPECT_EQ(reasons, (std::vector<HistoryChangeReason>{HistoryChangeReason::syncExclusionToggle,
                                                         HistoryChangeReason::syncExclusionToggle}));
}

TEST_F(SyncExclusionToggleTest, OtherExcludedClipsStayExcluded) {
    // Puts another clip in the set beforehand. A toggle that wrote a fresh set with just its own
    // id would lose it, in either direction.
    cloud->setExcludeFromSync({"kept"});
    Disclosure::toggleExclusion("b", *cloud, status, historyChanges, main);
    EXPECT_TRUE(Disclosure::isExcluded("kept", *cloud));
    Disclosure::toggleExclusion("b", *cloud, status, historyChanges, main);
    EXPECT_TRUE(Disclosure::isExcluded("kept", *cloud));
    EXPECT_FALSE(Disclosure::isExcluded("b", *cloud));
}

} // namespace sync_issues_tests
} // namespace velmora
