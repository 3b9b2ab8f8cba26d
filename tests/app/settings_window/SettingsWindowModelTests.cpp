/*
 * Drives the settings window model, and the sidebar model that feeds it, over in-memory defaults
 * and callbacks that record what they receive. The stored tab text ties the parts together: a
 * write to it from anywhere switches the pane, and tab selection, Back, Forward and search results
 * act through it too. From each change follow the events, the history and the scroll target that
 * the tests read back. The window has to appear once before its search entries and history are
 * used.
 */
#include "app/settings/SettingsSearchCatalog.hpp"
#include "app/settings/SettingsSearchMatcher.hpp"
#include "app/settings/SettingsSidebarModel.hpp"
#include "app/settings/SettingsWindowModel.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Tab = SettingsTab;

class SettingsWindowModelTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("DISABLE_ACCOUNT"); }
    void TearDown() override {
        // The model works on the defaults and its callbacks write into this fixture, so it goes
        // first, while both still exist.
        model.reset();
        unsetenv("DISABLE_ACCOUNT");
    }

    // Puts a window on screen as the program would. The text is stored before the model exists, so
    // it counts as the starting tab and not as a change. Each call replaces the model, which ends
    // the life of any reference returned earlier.
    SettingsWindowModel& open(std::optional<std::string> stored = std::nullopt) {
        if (stored) defaults->set(SettingsTabs::selectedTabKey, *stored);
        // The availability is read from the fixture at the time of the call, so a test can alter
        // the switches and let the window appear again. The event is copied into a string because
        // the view need not outlive the callback.
        model = std::make_unique<SettingsWindowModel>(
            *defaults, [this] { ++availabilityAsked; return availability; },
            [this](std::string_view event) { events.emplace_back(event); });
        model->onChange = [this] { ++changes; };
        model->appeared();
        return *model;
    }
    // Needs the section as well as the title, since titles can recur across sections. A missing
    // row throws and so fails the test.
    const SettingsSearchEntry& entry(const std::string& title, const std::string& section) {
        for (const auto& candidate : model->searchEntries())
            if (candidate.title == title && candidate.section == section) return candidate;
        throw std::runtime_error("no entry " + title);
    }
    // An absent value stays distinct from an empty text, which the table below relies on.
    std::optional<std::string> stored() const { return defaults->stringForKey(SettingsTabs::selectedTabKey); }

    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    SettingsSearchAvailability availability{};
    int availabilityAsked = 0;
    std::vector<std::string> events;
    int changes = 0;
    std::unique_ptr<SettingsWindowModel> model;
};

TEST_F(SettingsWindowModelTest, TheStoredTextChoosesThePaneAndTitle) {
    struct Case {
        std::optional<std::string> stored;
        bool accountsDisabled;
        Tab tab;
        const char* title;
        const char* event;
    };
    // Stored texts are matched exactly, so "general", an empty text and "Nonsense" all fall back
    // to the General pane. Turning accounts off changes the title to "Sync" but neither the tab
    // nor its event name.
    const Case cases[] = {
        {std::nullopt, false, Tab::general, "General", "settings_tab_general"},
        {std::string("General"), false, Tab::general, "General", "settings_tab_general"},
        {std::string("AccountSync"), false, Tab::accountSync, "Account & Sync", "settings_tab_account_sync"},
        {std::string("AccountSync"), true, Tab::accountSync, "Sync", "settings_tab_account_sync"},
        {std::string("general"), false, Tab::general, "General", "settings_tab_general"},
        {std::string(""), false, Tab::general, "General", "settings_tab_general"},
        {std::string("Nonsense"), false, Tab::general, "General", "settings_tab_general"},
    };
    for (const auto& c : cases) {
        // The helper only ever writes a text and never removes one, so an absent value calls for
        // new defaults.
        defaults = UserDefaults::makeInMemory();
        events.clear();
        if (c.accountsDisabled) setenv("DISABLE_ACCOUNT", "1", 1); else unsetenv("DISABLE_ACCOUNT");
        auto& window = open(c.stored);
        const std::string label = c.stored.value_or("<absent>");
        EXPECT_EQ(window.selectedTab(), c.tab) << label;
        EXPECT_EQ(window.title(), c.title) << label;
        EXPECT_EQ(events, std::vector<std::string>{c.event}) << label;
        EXPECT_EQ(window.history(), SettingsNavigationHistory::startingAt(c.tab)) << label;
        EXPECT_EQ(stored(), c.stored) << "the stored text is left as it is: " << label;
        // The next pass replaces the defaults, so the model that refers to the present ones has to
        // go before that.
        model.reset();
    }
}

TEST_F(SettingsWindowModelTest, AWriteFromAnywhereSwitchesThePaneAndIsVisited) {
    auto& window = open();
    // Written straight to the defaults, past the model, which must notice the change by itself and
    // record it as a visit.
    defaults->set(SettingsTabs::selectedTabKey, std::string("Privacy"));
    EXPECT_EQ(window.selectedTab(), Tab::privacy);
    window.selectTab(Tab::storage);
    EXPECT_EQ(stored(), "Storage");
    EXPECT_EQ(events, (std::vector<std::string>{"settings_tab_general", "settings_tab_privacy",
                                                "settings_tab_storage"}));
    EXPECT_EQ(window.history(), (SettingsNavigationHistory{{Tab::general, Tab::privacy, Tab::storage}, 2}));
    EXPECT_GT(changes, 0);

    // Back returns to Privacy without a new entry; Forward goes on to Storage.
    EXPECT_TRUE(window.canGoBack());
    // Going back changes the stored text too, but that must not count as a new visit. Otherwise
    // Privacy would be appended after Storage and Forward would have nowhere to go.
    window.goBack();
    EXPECT_EQ(stored(), "Privacy");
    EXPECT_EQ(window.history(), (SettingsNavigationHistory{{Tab::general, Tab::privacy, Tab::storage}, 1}));
    EXPECT_TRUE(window.canGoForward());
    window.goForward();
    EXPECT_EQ(window.selectedTab(), Tab::storage);
    EXPECT_FALSE(window.canGoForward());
}

TEST_F(SettingsWindowModelTest, BackIsDisabledWhenTheWindowFirstShows) {
    auto& window = open(std::string("Hotkeys"));
    // The history begins at the stored tab, without General in front of it, so there is nothing to
    // go back to.
    EXPECT_FALSE(window.canGoBack());
    EXPECT_FALSE(window.canGoForward());
    window.goBack();
    EXPECT_EQ(stored(), "Hotkeys");
}

TEST_F(SettingsWindowModelTest, SearchEntriesAreRebuiltOnEveryAppearance) {
    auto& window = open();
    EXPECT_EQ(window.searchEntries().size(), SettingsSearchCatalog::entries({}).size());
    availability.hasReviewItems = true;
    window.appeared();
    // Opening the window already made it appear once, so this second appearance brings the count
    // to two.
    EXPECT_EQ(availabilityAsked, 2);
    EXPECT_EQ(window.searchEntries(), SettingsSearchCatalog::entries(availability));
    EXPECT_EQ(events.size(), 2u) << "each appearance counts the pane shown";
    EXPECT_EQ(window.history()->stack.size(), 1u) << "the history is made once";
}

TEST_F(SettingsWindowModelTest, SearchResultsSwitchAndScrollAndOtherTabChangesClearTheTarget) {
    auto& window = open();
    // A result on another pane switches to it and keeps the target through that one change.
    const auto appearance = entry("Appearance", "Startup");
    const auto sound = entry("Paste newest first", "Paste Stack");
    // Changing tabs normally clears the scroll target, and this call changes the tab itself. The
    // target therefore has to be protected from the one clear that its own switch sets off.
    window.openSearchResult(sound);
    EXPECT_EQ(window.selectedTab(), Tab::hotkeys);
    EXPECT_EQ(window.scrollTarget(), (SettingsScrollTarget{{"Paste Stack"}, 1}));
    EXPECT_EQ(window.searchedRow(), "Paste newest first") << "the row found is marked";
    // The protection is used up by that switch. Were it still set, the next tab clicked would keep
    // an old target and scroll to it.
    EXPECT_FALSE(window.suppressesNextTargetClear());

    // The same result again scrolls again: a new token.
    window.openSearchResult(sound);
    // Section and row are the same as before, so the token alone makes this target differ from the
    // last one.
    EXPECT_EQ(window.scrollTarget(), (SettingsScrollTarget{{"Paste Stack"}, 2}));
    EXPECT_EQ(window.history()->stack.size(), 2u);

    // A result on the pane shown only scrolls.
    const auto stack = entry("Clear paste stack", "Paste Stack");
    window.openSearchResult(entry("Global Shortcuts", "Global Shortcuts"));
    EXPECT_EQ(window.scrollTarget(), (SettingsScrollTarget{{"Global Shortcuts"}, 3}));
    EXPECT_EQ(window.searchedRow(), std::nullopt) << "a whole section marks no row";
    EXPECT_EQ(window.history()->stack.size(), 2u);

    // Clicking another tab clears it, so coming back does not scroll again.
    window.openSearchResult(stack);
    EXPECT_EQ(window.searchedRow(), "Clear paste stack");
    window.selectTab(Tab::general);
    EXPECT_EQ(window.scrollTarget(), std::nullopt);
    EXPECT_EQ(window.searchedRow(), std::nullopt);
    window.selectTab(Tab::hotkeys);
    EXPECT_EQ(window.scrollTarget(), std::nullopt);

    // From an unrecognised stored text, a General result still counts as a switch.
    defaults->set(SettingsTabs::selectedTabKey, std::string("general"));
    // The lowercase text already shows General by fallback, yet it differs from "General", so
    // opening the result rewrites it. The token is 5 because four results were opened before:
    // clearing a target does not restart the count.
    window.openSearchResult(appearance);
    EXPECT_EQ(stored(), "General");
    EXPECT_EQ(window.scrollTarget(), (SettingsScrollTarget{{"Startup"}, 5}));
}

TEST_F(SettingsWindowModelTest, WithoutRecorderOrAvailabilityTheWindowStillWorks) {
    // Both callbacks are empty and no change handler is set, so the model has to check each of
    // them before calling it.
    SettingsWindowModel bare(*defaults, {}, {});
    bare.appeared();
    EXPECT_EQ(bare.selectedTab(), Tab::general);
    bool hasEnterprise = false;
    for (const auto& e : bare.searchEntries()) hasEnterprise = hasEnterprise || e.tab == Tab::enterprise;
    EXPECT_TRUE(hasEnterprise) << "the Enterprise pane is always listed";
}

TEST_F(SettingsWindowModelTest, TheSidebarShowsResultsOnlyForAQueryThatFoldsToText) {
    auto& window = open();
    std::vector<std::string> opened;
    // The sidebar does not switch panes itself; it hands the chosen entry to this callback and the
    // window does the rest.
    SettingsSidebarModel sidebar([&](const SettingsSearchEntry& e) {
        opened.push_back(e.title);
        window.openSearchResult(e);
    });
    // The sidebar searches only the entries it is given, so they are set before the first query.
    sidebar.setEntries(window.searchEntries());
    sidebar.setQuery("   ");
    EXPECT_FALSE(sidebar.showsResults());
    EXPECT_FALSE(sidebar.submit());
    // Blanks in front are trimmed away, and a single remaining letter is enough to show results.
    sidebar.setQuery("   p");
    EXPECT_TRUE(sidebar.showsResults());

    sidebar.setQuery("paste");
    // Submitting opens the first ranked result. The assertion also guards the read of the front
    // result below, which needs a list that is not empty.
    ASSERT_TRUE(sidebar.submit());
    EXPECT_EQ(opened, std::vector<std::string>{"Paste item 1–9"});
    EXPECT_EQ(sidebar.chosenResult(), sidebar.results().front().id());
    EXPECT_EQ(window.selectedTab(), Tab::hotkeys);

    // Choosing by id: only among the current results.
    EXPECT_FALSE(sidebar.choose("General\x1fStartup\x1fNo such row"));
    // Index 1 is the second result for "paste", which is "Paste Stack" in the ranked order.
    EXPECT_TRUE(sidebar.choose(sidebar.results()[1].id()));
    EXPECT_EQ(opened.back(), "Paste Stack");

    // Editing removes the highlight; the pane stays where the last choice put it.
    sidebar.setQuery("paste s");
    EXPECT_EQ(sidebar.chosenResult(), std::nullopt);
    EXPECT_EQ(window.selectedTab(), Tab::hotkeys);

    sidebar.setQuery("xyzzy");
    EXPECT_FALSE(sidebar.submit());
    // The two openings are the submit and the one accepted choice; the refused id and the query
    // without results opened nothing.
    EXPECT_EQ(opened.size(), 2u);

    // The identifier uses the tab's name in the code, "accountSync", and not its stored text
    // "AccountSync". Result rows are numbered from zero by their place in the list.
    EXPECT_EQ(SettingsSidebarModel::tabRowIdentifier(Tab::accountSync), "settings.accountSync-tab");
    EXPECT_EQ(SettingsSidebarModel::resultRowIdentifier(0), "settings.search-result-0");
}

} // namespace
} // namespace velmora
