#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/desktop/AutoPastePermissionPane.hpp"
#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/settings/GeneralSettingsPaneModel.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "tests/app/settings_model/SettingsModelFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// A pane model over the settings fixture, with a permission the test flips and counted requests.
struct PaneFixture : settings_test::SettingsModelFixture {
    explicit PaneFixture(DefaultsValue::Dictionary stored = {}) : SettingsModelFixture(std::move(stored)) {
        make();
        shortcuts.registerName(GlobalHotkeys::showClipboard, KeyCombination::parse("ctrl+alt+v"));
        GeneralSettingsPaneModel::Environment environment;
        environment.main = &main;
        environment.defaults = defaults.get();
        environment.viewModel = model.get();
        environment.shortcuts = &shortcuts;
        environment.notifications = &notifications;
        environment.hasAccessibility = [this] { return trusted; };
        environment.requestAccessibilityPermission = [this] { ++requests; };
        environment.appearanceTarget = &appearance;
        pane = std::make_unique<GeneralSettingsPaneModel>(
            environment, GeneralSettingsPaneModel::Callbacks{[this] { ++changes; },
                                                             [this](const std::string& text) { notices.push_back(text); }});
    }

    bool trusted = false;
    int requests = 0;
    int changes = 0;
    std::vector<std::string> notices;
    KeyboardShortcuts shortcuts{*defaults, nullptr, {}};
    NotificationCenter notifications;
    settings_test::RecordingAppearance appearance;
    std::unique_ptr<GeneralSettingsPaneModel> pane;
};

TEST(GeneralPaneStartup, TheFooterFollowsThePermissionTheApprovalAndAFailure) {
    PaneFixture f;
    f.trusted = true;
    f.pane->appeared();
    EXPECT_TRUE(f.pane->hasAccessibility());
    EXPECT_FALSE(f.pane->startupFooter()) << "granted and nothing pending: no footer";

    f.loginItems.current = LaunchAtLoginManaging::Status::requiresApproval;
    f.pane->appeared();
    ASSERT_TRUE(f.pane->startupFooter());
    EXPECT_TRUE(f.pane->startupFooter()->showsLoginItemApproval);
    EXPECT_FALSE(f.pane->startupFooter()->permissionHelp);

    f.trusted = false;
    f.loginItems.current = LaunchAtLoginManaging::Status::notRegistered;
    f.pane->appeared();
    ASSERT_TRUE(f.pane->startupFooter());
    EXPECT_EQ(f.pane->startupFooter()->permissionHelp, AutoPastePermissionPane::settingsFooter());
    EXPECT_FALSE(f.pane->startupFooter()->showsLoginItemApproval);

    f.trusted = true;
    f.pane->appeared();
    f.loginItems.refuse = true;
    f.model->launchAtLogin.set(true);
    f.main.runUntilIdle();
    ASSERT_TRUE(f.pane->startupFooter()) << "a failed switch is shown in the footer";
    EXPECT_EQ(f.pane->startupFooter()->launchAtLoginError,
              "Failed to enable launch at login: The autostart entry could not be written in "
              "/home/u/.config/autostart: Read-only file system.");
}

TEST(GeneralPaneStartup, AGrantNoticeCountsOnlyWhileThePaneIsShown) {
    PaneFixture f;
    f.pane->appeared();
    EXPECT_FALSE(f.pane->hasAccessibility());
    f.notifications.post(AppNotifications::accessibilityPermissionGranted);
    EXPECT_TRUE(f.pane->hasAccessibility());
    EXPECT_GT(f.changes, 0);

    f.pane->disappeared();
    f.pane->appeared(); // re-read: the check still says no
    EXPECT_FALSE(f.pane->hasAccessibility());
    f.pane->disappeared();
    f.notifications.post(AppNotifications::accessibilityPermissionGranted);
    EXPECT_FALSE(f.pane->hasAccessibility()) << "not listening while hidden";
}

TEST(GeneralPaneAccessibility, GrantAndAutoPasteOnAskAndExplainOnlyWithoutThePermission) {
    PaneFixture f;
    f.pane->appeared();

    f.pane->requestAccessibility();
    EXPECT_EQ(f.requests, 1);
    EXPECT_EQ(f.notices, std::vector<std::string>{AutoPastePermissionPane::settingsFooter()})
        << "nothing can be opened, so the user is told what auto-paste needs";

    f.model->enableAutoPaste.set(false);
    f.main.runUntilIdle();
    EXPECT_EQ(f.requests, 1) << "switching auto-paste off asks nothing";
    f.model->enableAutoPaste.set(true);
    f.main.runUntilIdle();
    EXPECT_EQ(f.requests, 2);

    f.trusted = true;
    f.pane->appeared();
    f.model->enableAutoPaste.set(false);
    f.model->enableAutoPaste.set(true);
    f.main.runUntilIdle();
    EXPECT_EQ(f.requests, 2) << "with the permission nothing is asked";
}

TEST(GeneralPaneRows, ConditionalRowsFollowTheirSwitchesAndKeepTheirValues) {
    PaneFixture f;
    EXPECT_TRUE(f.pane->showsMinimumTextLengthRow());
    EXPECT_FALSE(f.pane->showsRapidCopyWindowRow());
    EXPECT_TRUE(f.pane->showsMaximumImageSizeRow());
    EXPECT_FALSE(f.pane->showsUpdatesSection()) << "no updater on this desktop";

    f.model->minTextLength.set(7);
    f.model->ignoreShortSelections.set(false);
    f.model->excludeImages.set(true);
    f.defaults->set(GeneralPaneSettings::ignoreRapidChangesKey, true);
    f.main.runUntilIdle();
    EXPECT_FALSE(f.pane->showsMinimumTextLengthRow());
    EXPECT_FALSE(f.pane->showsMaximumImageSizeRow());
    EXPECT_TRUE(f.pane->showsRapidCopyWindowRow());
    EXPECT_GE(f.changes, 3) << "each switch tells the pane to lay out again";

    f.model->ignoreShortSelections.set(true);
    EXPECT_TRUE(f.pane->showsMinimumTextLengthRow());
    EXPECT_EQ(f.model->minTextLength.get(), 7) << "the hidden row's value is kept";
}

TEST(GeneralPaneRows, HotkeyTextAndTabSwitches) {
    PaneFixture f;
    EXPECT_EQ(f.pane->showHistoryHotkeyText(), "Ctrl+Alt+V");
    f.shortcuts.setShortcut(GlobalHotkeys::showClipboard, std::nullopt);
    EXPECT_EQ(f.pane->showHistoryHotkeyText(), "None");

    f.pane->customizeHotkey();
    EXPECT_EQ(f.defaults->stringForKey("selectedSettingsTab"), "Hotkeys");
    f.pane->openHistoryStorage();
    EXPECT_EQ(f.defaults->stringForKey("selectedSettingsTab"), "Storage");
}

TEST(GeneralPaneAppearance, TheSelectionReadsTheStoreAndChoosingAppliesAtOnce) {
    struct Case {
        std::optional<std::string> stored;
        AppAppearance shown;
    };
    for (const auto& c : {Case{std::nullopt, AppAppearance::system}, Case{"dark", AppAppearance::dark},
                          Case{"light", AppAppearance::light}, Case{"Dark", AppAppearance::system},
                          Case{"sepia", AppAppearance::system}}) {
        DefaultsValue::Dictionary stored;
        if (c.stored) stored.emplace("appAppearance", *c.stored);
        PaneFixture f(stored);
        EXPECT_EQ(f.pane->appAppearanceSelection(), c.shown) << c.stored.value_or("<absent>");
    }

    PaneFixture f(DefaultsValue::Dictionary{{"appAppearance", "sepia"}});
    f.pane->setAppAppearanceSelection(AppAppearance::dark);
    f.pane->setAppAppearanceSelection(AppAppearance::light);
    f.pane->setAppAppearanceSelection(AppAppearance::system);
    EXPECT_EQ(f.defaults->stringForKey("appAppearance"), "system");
    EXPECT_EQ(f.appearance.applied,
              (std::vector<std::optional<ColorScheme>>{ColorScheme::dark, ColorScheme::light, std::nullopt}));
}

TEST(GeneralPaneReset, ResetRestoresTheGeneralDefaultsAndLeavesTheRestAlone) {
    PaneFixture f({{"appAppearance", "dark"},
                   {"ignoreRapidChanges", true},
                   {"rapidChangeThreshold", 12.5},
                   {"confirmSavedCopies", false},
                   {"copyFeedbackSound", true},
                   {"aiOrganizationEnabled", false},
                   {"captureRuleStripTrackingParameters", true},
                   {"captureRuleTrimWhitespace", true},
                   {"captureRuleNormalizeLineEndings", true},
                   {"LaunchAtLogin", true},
                   {"showInDock", true},
                   {"maxHistoryItems", 77},
                   {"ShowNotifications", false},
                   {"KeyboardShortcuts_showClipboard", "ctrl+shift+h"},
                   {"ExcludeImages", true},
                   {"MaxImageSize", 900},
                   {"minTextLength", 40},
                   {"ignoreShortSelections", false},
                   {"enableAutoPaste", false},
                   {"PromoteRestoredItems", false},
                   {"PromoteRestoredItemsDefaultsVersion", 1}});
    f.trusted = true;
    f.loginItems.current = LaunchAtLoginManaging::Status::enabled;
    f.pane->appeared();
    const int enableCalls = f.loginItems.enableCalls;

    f.pane->resetGeneralSettings();

    auto& d = *f.defaults;
    EXPECT_EQ(d.stringForKey("appAppearance"), "system");
    EXPECT_EQ(f.appearance.applied, (std::vector<std::optional<ColorScheme>>{std::nullopt}));
    EXPECT_FALSE(d.boolForKey("ignoreRapidChanges"));
    EXPECT_DOUBLE_EQ(d.doubleForKey("rapidChangeThreshold"), 3.0);
    EXPECT_TRUE(d.boolForKey("confirmSavedCopies"));
    EXPECT_FALSE(d.boolForKey("copyFeedbackSound"));
    EXPECT_TRUE(d.boolForKey("aiOrganizationEnabled"));
    for (const auto& rule : ClipboardCaptureRule::all()) EXPECT_FALSE(GeneralPaneSettings::captureRuleIsOn(d, rule));
    // The model's settings are saved at once, without waiting for the debounce.
    EXPECT_TRUE(d.boolForKey("PromoteRestoredItems"));
    EXPECT_TRUE(d.boolForKey("ignoreShortSelections"));
    EXPECT_EQ(d.integerForKey("minTextLength"), 3);
    EXPECT_TRUE(d.boolForKey("enableAutoPaste"));
    EXPECT_FALSE(d.boolForKey("ExcludeImages"));
    EXPECT_EQ(d.integerForKey("MaxImageSize"), 100);
    EXPECT_FALSE(f.model->successMessage.get());
    // Untouched.
    EXPECT_TRUE(d.boolForKey("LaunchAtLogin"));
    EXPECT_TRUE(f.model->launchAtLogin.get());
    EXPECT_EQ(f.loginItems.enableCalls, enableCalls);
    EXPECT_TRUE(d.boolForKey("showInDock"));
    EXPECT_EQ(d.integerForKey("maxHistoryItems"), 77);
    EXPECT_FALSE(d.boolForKey("ShowNotifications"));
    EXPECT_EQ(d.stringForKey("KeyboardShortcuts_showClipboard"), "ctrl+shift+h");
}

TEST(GeneralPaneStoredSettings, AbsentKeysReadAsTheirDefaults) {
    auto defaults = UserDefaults::makeInMemory();
    EXPECT_FALSE(GeneralPaneSettings::ignoreRapidChanges(*defaults));
    EXPECT_DOUBLE_EQ(GeneralPaneSettings::rapidChangeThreshold(*defaults), 3.0);
    EXPECT_TRUE(GeneralPaneSettings::confirmSavedCopies(*defaults));
    EXPECT_FALSE(GeneralPaneSettings::copyFeedbackSound(*defaults));
    EXPECT_EQ(GeneralPaneSettings::appAppearanceRaw(*defaults), "system");
    EXPECT_TRUE(GeneralPaneSettings::aiOrganizationEnabled(*defaults));
    defaults->set("rapidChangeThreshold", 0.0);
    EXPECT_DOUBLE_EQ(GeneralPaneSettings::rapidChangeThreshold(*defaults), 0.0) << "a stored value is kept as stored";
}

} // namespace
} // namespace velmora
