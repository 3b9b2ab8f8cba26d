// The panes the settings window is given, built from the services as the application builds them,
// against the settings search: every setting the search finds on a built pane is there, under the
// very heading the search scrolls to.

#include "app/design/views/SettingsComponents.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"
#include "app/settings/SettingsSearchCatalog.hpp"
#include "app/settings/SettingsViewModel.hpp"
#include "app/settings/views/PrivacySettingsPane.hpp"
#include "app/settings/views/AboutSettingsPane.hpp"
#include "app/settings/views/SettingsPanes.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "tests/app/settings_categories/CategoriesSettingsTestSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <filesystem>
#include <fstream>

#include <map>
#include <memory>
#include <set>

namespace velmora {
namespace {

// Builds settings panes through a SettingsPanes factory and checks them against the search
// catalogue, the defaults store and the session's desktop entries. SetUp hands the factory its
// sources, build() makes one pane, shows it and drains the pending work, and headingsAndTexts()
// reads back what it displays. The sources point into the fixture, so a pane has to go before the
// factory, and the factory before the services. SetUp leaves the privacy sources unset, which is
// why the privacy case assembles a factory of its own.
struct RecordingLoginItems final : LaunchAtLoginManaging {
    // Stays notRegistered even after enable(), because a call is only counted and changes no
    // state.
    Status status() const override { return Status::notRegistered; }
    void enable() override { ++enables; }
    void disable() override {}
    void openSystemSettingsLoginItems() override {}
    int enables = 0;
};

class SettingsPanesTest : public testing::CategoriesSettingsFixture {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    void SetUp() override {
        // Runs before any pane is built, with default-constructed handlers. The GlobalHotkeys
        // object lasts only for this statement; shortcuts, which it was given, is what the panes
        // read later.
        GlobalHotkeys(shortcuts).registerAll(*defaults, GlobalHotkeys::Handlers{});
        SettingsPanes::Sources sources;
        sources.main = &queue;
        sources.defaults = defaults.get();
        sources.notifications = &center;
        // The two category sources are callbacks, so the fixture's list and coordinator are looked
        // up when a pane asks for them, not when SetUp runs.
        sources.categoryRules = [this] { return list.get(); };
        sources.categoryCoordinator = [this] { return coordinator.get(); };
        sources.pasteStack = &pasteStack;
        sources.shortcuts = [this] { return &shortcuts; };
        sources.hasAccessibility = [] { return true; };
        sources.requestAccessibilityPermission = [] {};
        sources.applyAppearance = [](AppAppearance) {};
        sources.loginItems = loginItems;
        panes = std::make_unique<SettingsPanes>(std::move(sources));
    }

    // Takes ownership of the raw pointer from makePane. The result is null for a tab the factory
    // has no pane for, so callers check it before use.
    std::unique_ptr<SettingsForm> build(SettingsTab tab) {
        std::unique_ptr<SettingsForm> pane(panes->makePane(tab));
        if (pane) {
            // The pane is sized and shown first, then the work queued on main runs, then the Qt
            // events, so a test reads the pane after its first updates have landed.
            pane->resize(660, 760);
            pane->show();
            queue.runUntilIdle();
            QApplication::processEvents();
        }
        return pane;
    }

    // Each titled section of the pane with every text its labels and buttons show.
    static std::map<std::string, std::set<std::string>> headingsAndTexts(const SettingsForm& pane) {
        // Keyed by title, so two sections with the same title would pool their texts, and a text
        // shown twice counts once.
        std::map<std::string, std::set<std::string>> found;
        for (auto* section : pane.sections()) {
            // isVisibleTo asks whether the section would show if the pane did, so a section hidden
            // on purpose is left out whatever the state of the window.
            if (!section->model().title || !section->isVisibleTo(&pane)) continue;
            auto& texts = found[*section->model().title];
            // findChildren searches the whole subtree, so labels nested inside rows are found as
            // well.
            for (auto* label : section->findChildren<QLabel*>())
                if (label->isVisibleTo(&pane)) texts.insert(label->text().toStdString());
            for (auto* button : section->findChildren<QAbstractButton*>())
                if (button->isVisibleTo(&pane)) texts.insert(button->text().toStdString());
        }
        return found;
    }

    // The base fixture is constructed first, which these initialisers rely on when they
    // dereference defaults.
    PasteStackManager pasteStack{*defaults};
    KeyboardShortcuts shortcuts{*defaults, nullptr, {}};
    std::shared_ptr<RecordingLoginItems> loginItems = std::make_shared<RecordingLoginItems>();
    // Declared last and so destroyed first, while pasteStack and shortcuts, which its sources
    // point at, still exist.
    std::unique_ptr<SettingsPanes> panes;
};

TEST_F(SettingsPanesTest, EverySettingTheSearchFindsOnABuiltPaneIsShownUnderItsHeading) {
    // The rows that show only in some states are shown: the rapid-copy window, the stack's clear button.
    defaults->set("ignoreRapidChanges", DefaultsValue(true));
    pasteStack.append("clip-1", "first");
    queue.runUntilIdle();

    const auto entries = SettingsSearchCatalog::entries(SettingsSearchAvailability::everything());
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::hotkeys}) {
        const auto pane = build(tab);
        ASSERT_NE(pane, nullptr) << rawValue(tab);
        const auto shown = headingsAndTexts(*pane);
        // Counts the entries really compared. Without it, a tab that matched no entry would pass
        // with nothing checked; at least nine are required.
        std::size_t checked = 0;
        for (const auto& entry : entries) {
            if (entry.tab != tab) continue;
            // The Updates section exists only with an updater, which this build has none of.
            if (entry.section == "Updates") continue;
            ++checked;
            const auto section = shown.find(entry.section);
            ASSERT_NE(section, shown.end()) << "no heading \"" << entry.section << "\" on " << rawValue(tab);
            // An entry titled like its section stands for the heading itself, which the lookup
            // above has already found.
            if (entry.title != entry.section) {
                EXPECT_TRUE(section->second.count(entry.title)) << "\"" << entry.title << "\" is not under \""
                                                                << entry.section << "\"";
            }
        }
        EXPECT_GT(checked, 8u) << rawValue(tab);
    }
}

TEST_F(SettingsPanesTest, TheGeneralPaneSharesOneModelThatSavesAChangeLeftPendingWhenThePanesGo) {
    auto first = build(SettingsTab::general);
    // The reference must outlive the first pane, so the model has to belong to the factory and not
    // to a pane.
    SettingsViewModel& model = panes->viewModel();
    first.reset();
    auto second = build(SettingsTab::general);
    EXPECT_EQ(&panes->viewModel(), &model) << "a pane built anew reuses the window's model";

    model.ignoreShortSelections.set(false);
    EXPECT_TRUE(model.hasPendingSave());
    // Asks for the object and not the bool, since a missing key and a stored false could look
    // alike.
    EXPECT_FALSE(defaults->objectForKey("ignoreShortSelections")) << "saved only after the pause";
    second.reset();
    // Destroying the factory is what has to write the pending change. The model reference must not
    // be used after this, so only the store is read below.
    panes.reset();
    ASSERT_TRUE(defaults->objectForKey("ignoreShortSelections")) << "a change made just before the window went is kept";
    EXPECT_FALSE(defaults->boolForKey("ignoreShortSelections"));
}

// None of these tabs has its services in the sources from SetUp. Privacy is among them here, yet
// gets a pane in the last test, where its sources are filled in.
TEST_F(SettingsPanesTest, TabsWithoutAPaneInThisBuildGetNone) {
    for (const SettingsTab tab : {SettingsTab::security, SettingsTab::privacy, SettingsTab::enterprise,
                                  SettingsTab::accountSync, SettingsTab::storage}) {
        EXPECT_EQ(build(tab), nullptr) << rawValue(tab);
    }
}

TEST_F(SettingsPanesTest, TheAboutTabHasItsPaneEvenWithNothingToOpen) {
    const auto pane = build(SettingsTab::about);
    // The cast gives null both for a missing pane and for a pane of another type, so one assertion
    // covers the two.
    auto* about = dynamic_cast<AboutSettingsPane*>(pane.get());
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about->button("about.send-feedback-button"), nullptr);
    EXPECT_NE(about->button("about.acknowledgements-button"), nullptr);
}

TEST_F(SettingsPanesTest, ThePrivacyPaneOffersTheDesktopEntriesOfThisSession) {
    // Declared before the two environment overrides, so the folder outlives the variables that
    // point at it.
    testing::TemporaryFolder share;
    std::filesystem::create_directories(share.path() / "applications");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before anything looks for it.
    std::ofstream(share.path() / "applications" / "vaulttest.desktop")
        << "[Desktop Entry]\nType=Application\nName=Vault Test\nIcon=dialog-password\nStartupWMClass=vaulttest\n";
    testing::ScopedEnvironment dataHome("XDG_DATA_HOME", share.path().string());
    // Names a folder that is not created. Left unset, the variable would fall back to the system's
    // share folders, and the machine's own applications would join the expected list.
    testing::ScopedEnvironment dataDirs("XDG_DATA_DIRS", (share.path() / "none").string());

    ManualClock clock;
    AdminPolicyManager adminPolicy(AdminPolicyManager::Environment{queue, clock, *defaults});
    ExcludedBundleIDFilter exclusions(*defaults);
    SensitiveAppList names(*defaults, MonitoringPolicy::defaultSensitiveApps());
    SettingsPanes::Sources sources;
    sources.main = &queue;
    sources.defaults = defaults.get();
    sources.privacy.exclusions = &exclusions;
    sources.privacy.sensitiveApps = &names;
    sources.privacy.adminPolicy = &adminPolicy;
    SettingsPanes privacyPanes(std::move(sources));
    std::unique_ptr<SettingsForm> pane(privacyPanes.makePane(SettingsTab::privacy));
    auto* privacy = dynamic_cast<PrivacySettingsPane*>(pane.get());
    ASSERT_TRUE(privacy);

    // Comparing the whole vector also proves that no other application was picked up. The id
    // equals both the file's base name and its StartupWMClass.
    const std::vector<InstalledApplication> expected{{"vaulttest", "Vault Test", "dialog-password"}};
    EXPECT_EQ(privacy->model().installedApplications(), expected);
    EXPECT_EQ(privacy->model().resolveApp("vaulttest"), "vaulttest");
}

} // namespace
} // namespace velmora
