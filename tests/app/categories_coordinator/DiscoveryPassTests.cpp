/*
 * Runs the coordinator's discovery pass over a scripted clip history and checks what gets filed,
 * what gets logged and when a theme is given up. A test fills history->items, sets the category
 * list and then calls pass(), which drives the asynchronous work to its end. The store holds the
 * categories and declined names, proposedName is the answer of the naming step, and whileNaming is
 * a hook that changes state while that step is open. Both must be set before pass().
 */
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"

namespace velmora::testing {
namespace {

class DiscoveryPass : public CoordinatorFixture {
public:
    // Ids run from prefix0 upward and the texts differ only in their number, so one call yields
    // one group of near-identical clips.
    void addClips(const std::string& prefix, const std::string& text, int count,
                  std::optional<std::string> category = std::nullopt) {
        for (int i = 0; i < count; ++i) {
            VelmoraItem item = textClip(prefix + std::to_string(i), text + " number " + std::to_string(i));
            if (category) item.metadata = coordinatorMetadata(item.id, category);
            history->items.push_back(std::move(item));
        }
    }
    void pass() {
        auto handle = start(coordinator->runDiscoveryPass());
        // The limit of five turns a pass that never ends into a failed expectation instead of a
        // hang.
        for (int i = 0; i < 5 && !handle.isDone(); ++i) finish();
        EXPECT_TRUE(handle.isDone());
    }
    int logged(const LogCapture& logs, const std::string& line) {
        const auto lines = logs.lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "CategoryOrganization: " + line));
    }
};

TEST_F(DiscoveryPass, FilesTheLargestThemeUnderANewCategoryAtTheEndOfTheList) {
    LogCapture logs;
    setCategories({"Work"});
    // Three groups compete: six soup clips labelled Other, four unfiled river clips and two soup
    // clips already in Home. The six win, and the Home pair stays put although its text is also
    // about soup.
    addClips("soup-", "Tomato soup with basil", 6, "Other");
    addClips("river-", "A walk by the river", 4);
    addClips("filed-", "Pea soup for lunch", 2, "Home");
    pass();
    EXPECT_EQ(store->record().categories, (std::vector<std::string>{"Work", "Walks"}));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(history->metadataCategory("soup-" + std::to_string(i)), "Walks");
    EXPECT_EQ(history->metadataCategory("river-0"), std::nullopt);
    EXPECT_EQ(history->metadataCategory("filed-0"), "Home");
    // Six clips change and give six upserts, but the history is saved once for the whole batch.
    EXPECT_EQ(history->saves, 1);
    EXPECT_EQ(history->upserts.size(), 6u);
    EXPECT_EQ(logged(logs, "Discovery: created a category (6 items)"), 1);
    // At most eight snippets; here the six of the cluster.
    EXPECT_EQ(std::count(namedSnippets.begin(), namedSnippets.end(), '\n'), 5);
}

TEST_F(DiscoveryPass, NothingHappensWithoutAClusterAtTheCapOrWhenSwitchedOff) {
    addClips("soup-", "Tomato soup with basil", 4);
    pass();
    EXPECT_TRUE(store->record().categories.empty());

    addClips("more-soup-", "Leek soup", 1);
    defaults->set("aiOrganizationEnabled", DefaultsValue(false));
    pass();
    EXPECT_TRUE(store->record().categories.empty());
    // Without this the next pass would stop at the switch and the cap of twelve would go untested.
    defaults->removeObject("aiOrganizationEnabled");

    setCategories(
        {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliet", "Kilo", "Lima"});
    pass();
    EXPECT_TRUE(namedSnippets.empty());
    EXPECT_EQ(store->record().categories.size(), 12u);
}

TEST_F(DiscoveryPass, AThemeIsDroppedWhenTheHistoryChangesOrItsNameIsRefused) {
    struct Case {
        const char* name;
        std::function<void(DiscoveryPass&)> whileNaming;
        std::optional<std::string> proposed;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"a clip deleted", [](DiscoveryPass& t) { t.history->items.erase(t.history->items.begin()); }, "Walks",
         "Discovery: history changed during the pass; theme dropped"},
        {"a clip filed by hand",
         [](DiscoveryPass& t) { t.history->items[2].metadata = coordinatorMetadata("soup-2", "Home"); }, "Walks",
         "Discovery: history changed during the pass; theme dropped"},
        {"a starter label", [](DiscoveryPass&) {}, "Code",
         "Discovery: no category created (name refused, cap reached, or store unavailable)"},
        {"a declined name", [](DiscoveryPass&) {}, "Soups",
         "Discovery: no category created (name refused, cap reached, or store unavailable)"},
        {"the cap reached meanwhile",
         [](DiscoveryPass& t) {
             // The list is empty when the pass starts and full by the time the name comes back, so
             // the cap has to hold at creation too, not just at the start.
             t.setCategories({"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India",
                              "Juliet", "Kilo", "Lima"});
         },
         "Walks", "Discovery: no category created (name refused, cap reached, or store unavailable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        history->items.clear();
        ASSERT_TRUE(store->mutate([](CategoryStore::Record& record) {
            record.categories.clear();
            // The declined name is stored in lower case, yet the proposal "Soups" must match it.
            record.declinedNames = {"soups"};
        }));
        addClips("soup-", "Tomato soup with basil", 6);
        proposedName = c.proposed;
        whileNaming = [this, &c] { c.whileNaming(*this); };
        pass();
        // The hook holds a reference into cases, a local that dies before the fixture does.
        whileNaming = nullptr;
        EXPECT_EQ(logged(logs, c.line), 1);
        for (const VelmoraItem& item : history->items) {
            // One case files soup-2 under Home itself, so that clip is left out of the check.
            if (item.id != "soup-2") {
                EXPECT_EQ(item.metadata ? item.metadata->category : std::nullopt, std::nullopt);
            }
        }
        EXPECT_FALSE(coordinator->discoveryRunning());
    }
}

TEST_F(DiscoveryPass, CandidatesAreUnfiledOrOtherTextClipsNotMarkedSensitive) {
    std::vector<VelmoraItem> items;
    items.push_back(textClip("unfiled", "a"));
    items.push_back(textClip("other", "b"));
    items.back().metadata = coordinatorMetadata("other", "Other");
    items.push_back(textClip("other-lower", "c"));
    // The match on Other is case-sensitive here: the lower-case label counts as filed.
    items.back().metadata = coordinatorMetadata("other-lower", "other");
    items.push_back(textClip("rule-only", "d"));
    // A label from a content rule alone does not count as filed, so this clip stays a candidate.
    items.back().contentRuleCategory = "Work";
    items.push_back(textClip("sensitive", "e"));
    // No category is set, so the sensitive flag alone keeps this clip out.
    items.back().metadata = coordinatorMetadata("sensitive", std::nullopt, true);
    items.push_back(textClip("image", "f"));
    items.back().contentTypes = {ClipboardContentType::image};
    std::vector<std::string> ids;
    for (const auto& candidate : CategoryOrganizationCoordinator::discoveryCandidates(items))
        ids.push_back(candidate.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"unfiled", "other", "rule-only"}));
}

} // namespace
} // namespace velmora::testing
