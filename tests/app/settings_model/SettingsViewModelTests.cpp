#include "app/desktop/launch/LaunchAtLoginService.hpp"
#include "tests/app/settings_model/SettingsModelFakes.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using settings_test::SettingsModelFixture;

TEST(SettingsViewModelLoad, AnEmptyStoreGivesTheDefaultsAndPushesThemWithoutSaving) {
    SettingsModelFixture f;
    auto& model = f.make();

    const AppSettings expected{};
    EXPECT_EQ(model.currentSettings(), expected);
    EXPECT_EQ(expected.maxImageSize, 100);
    EXPECT_EQ(expected.minTextLength, 3);
    EXPECT_TRUE(expected.requireAuthentication);
    EXPECT_EQ(expected.authenticationFrequency, AuthenticationFrequency::hourly);
    EXPECT_FALSE(model.hasUnsavedChanges.get());

    EXPECT_EQ(f.dock.writes, std::vector<bool>{false});
    EXPECT_EQ(f.access.requiresWrites, std::vector<bool>{true});
    EXPECT_EQ(f.access.frequencyWrites, std::vector<AuthenticationFrequency>{AuthenticationFrequency::hourly});
    EXPECT_EQ(f.loginItems.enableCalls + f.loginItems.disableCalls, 0);
    EXPECT_EQ(f.main.pendingCount(), 0u) << "loading schedules no check and no save";
    EXPECT_TRUE(f.defaults->dictionaryRepresentation().empty()) << "loading writes nothing";
}

TEST(SettingsViewModelLoad, StoredValuesAreReadAsTheirReadersReadThem) {
    struct Case {
        const char* name;
        DefaultsValue::Dictionary stored;
        std::function<void(const AppSettings&)> check;
    };
    const Case cases[] = {
        {"a stored 0 is kept", {{"minTextLength", 0}}, [](const AppSettings& s) { EXPECT_EQ(s.minTextLength, 0); }},
        {"notifications off", {{"ShowNotifications", false}},
         [](const AppSettings& s) { EXPECT_FALSE(s.showNotifications); }},
        {"a raw frequency", {{"AuthenticationFrequency", "Daily"}},
         [](const AppSettings& s) { EXPECT_EQ(s.authenticationFrequency, AuthenticationFrequency::daily); }},
        {"a frequency in the wrong case is ignored", {{"AuthenticationFrequency", "daily"}},
         [](const AppSettings& s) { EXPECT_EQ(s.authenticationFrequency, AuthenticationFrequency::hourly); }},
        {"a former default item limit", {{"maxHistoryItems", 500}},
         [](const AppSettings& s) { EXPECT_EQ(s.historyLimit, 0); }},
        {"a former default image cap", {{"MaxImageSize", 50}}, [](const AppSettings& s) { EXPECT_EQ(s.maxImageSize, 100); }},
        {"text under a Boolean key", {{"ignoreShortSelections", "NO"}},
         [](const AppSettings& s) { EXPECT_FALSE(s.ignoreShortSelections); }},
        {"launch at login and Dock on", {{"LaunchAtLogin", true}, {"showInDock", true}},
         [](const AppSettings& s) {
             EXPECT_TRUE(s.launchAtLogin);
             EXPECT_TRUE(s.showInDock);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsModelFixture f(c.stored);
        auto& model = f.make();
        c.check(model.currentSettings());
        EXPECT_FALSE(model.hasUnsavedChanges.get());
        EXPECT_EQ(f.loginItems.enableCalls + f.loginItems.disableCalls, 0) << "loading never registers the login item";
        EXPECT_EQ(f.main.pendingCount(), 0u);
    }
}

TEST(SettingsViewModelLoad, ALegacyDockValueMovesToTheCurrentKey) {
    SettingsModelFixture f({{"ShowInDock", true}});
    auto& model = f.make();
    EXPECT_TRUE(model.showInDock.get());
    EXPECT_FALSE(f.defaults->objectForKey("ShowInDock"));
    EXPECT_TRUE(f.defaults->boolForKey("showInDock"));
    EXPECT_EQ(f.dock.writes, std::vector<bool>{true});
}

TEST(SettingsViewModelDebounce, ABurstGivesOneCheckAndOneSaveAfterTheLastChange) {
    SettingsModelFixture f;
    auto& model = f.make();

    model.minTextLength.set(5);
    f.main.advance(100ms);
    model.excludeImages.set(true);
    f.main.advance(100ms);
    model.playSound.set(false);

    f.main.advance(199ms);
    EXPECT_FALSE(model.hasUnsavedChanges.get()) << "no check before 200 ms after the last change";
    f.main.advance(1ms);
    EXPECT_TRUE(model.hasUnsavedChanges.get());
    EXPECT_FALSE(f.defaults->objectForKey("minTextLength")) << "not saved yet";

    f.main.advance(199ms);
    EXPECT_TRUE(model.hasUnsavedChanges.get());
    EXPECT_FALSE(f.defaults->objectForKey("ExcludeImages"));
    f.main.advance(1ms);
    EXPECT_FALSE(model.hasUnsavedChanges.get());
    EXPECT_EQ(f.defaults->integerForKey("minTextLength"), 5);
    EXPECT_TRUE(f.defaults->boolForKey("ExcludeImages"));
    EXPECT_FALSE(f.defaults->boolForKey("PlaySound"));
    EXPECT_EQ(f.defaults->stringForKey("AuthenticationFrequency"), "Hourly");
    EXPECT_FALSE(f.defaults->objectForKey("requireAuthentication")) << "never stored";
    EXPECT_FALSE(model.successMessage.get()) << "the automatic save announces nothing";
    EXPECT_EQ(f.main.pendingCount(), 0u);
}

TEST(SettingsViewModelDebounce, AChangeUndoneInTimeLeavesNoUnsavedChangesButStillSaves) {
    SettingsModelFixture f;
    auto& model = f.make();
    model.secureDelete.set(false);
    f.main.advance(50ms);
    model.secureDelete.set(true);
    f.main.advance(200ms);
    EXPECT_FALSE(model.hasUnsavedChanges.get());
    f.main.advance(200ms);
    EXPECT_TRUE(f.defaults->objectForKey("SecureDelete"));
    EXPECT_TRUE(f.defaults->boolForKey("SecureDelete"));
}

TEST(SettingsViewModelDebounce, SettingAnEqualValueSchedulesNothing) {
    SettingsModelFixture f;
    auto& model = f.make();
    model.minTextLength.set(3);
    model.showInDock.set(false);
    EXPECT_EQ(f.main.pendingCount(), 0u);
    EXPECT_EQ(f.dock.writes.size(), 1u) << "only the load's push";
}

TEST(SettingsViewModelDebounce, AnExplicitSaveDropsThePendingWorkAndAnnouncesWhenAsked) {
    SettingsModelFixture f;
    auto& model = f.make();
    model.historyLimit.set(250);
    model.saveSettings(false);
    EXPECT_EQ(f.main.pendingCount(), 0u);
    EXPECT_EQ(f.defaults->integerForKey("maxHistoryItems"), 250);
    EXPECT_FALSE(model.successMessage.get());
    model.saveSettings(true);
    EXPECT_EQ(model.successMessage.get(), "Settings saved successfully");
    EXPECT_FALSE(model.isProcessing.get());
}

TEST(SettingsViewModelDebounce, PendingWorkOfAReleasedModelDoesNothing) {
    SettingsModelFixture f;
    f.make().minTextLength.set(9);
    f.model.reset();
    f.main.advance(1s);
    EXPECT_FALSE(f.defaults->objectForKey("minTextLength"));
}

TEST(SettingsViewModelServices, TheThreeLiveSettingsReachTheirServicesAtOnce) {
    SettingsModelFixture f;
    auto& model = f.make();
    model.showInDock.set(true);
    model.requireAuthentication.set(false);
    model.authenticationFrequency.set(AuthenticationFrequency::always);
    EXPECT_EQ(f.dock.writes, (std::vector<bool>{false, true}));
    EXPECT_EQ(f.access.requiresWrites, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.access.frequencyWrites,
              (std::vector<AuthenticationFrequency>{AuthenticationFrequency::hourly, AuthenticationFrequency::always}));

    // requireAuthentication is not kept: the next model pushes true again.
    f.main.advance(1s);
    settings_test::RecordingAccessControl next;
    SettingsViewModel second(ViewModelDependencies{&f.dock, &next}, *f.defaults, f.main, f.loginItems);
    EXPECT_EQ(next.requiresWrites, std::vector<bool>{true});
    EXPECT_EQ(next.frequencyWrites, std::vector<AuthenticationFrequency>{AuthenticationFrequency::always});
}

TEST(SettingsViewModelServices, MissingServicesAreSkippedWithoutFailing) {
    SettingsModelFixture f;
    SettingsViewModel model(ViewModelDependencies{}, *f.defaults, f.main, f.loginItems);
    model.showInDock.set(true);
    f.main.advance(1s);
    EXPECT_TRUE(f.defaults->boolForKey("showInDock")) << "the setting is still saved";
}

TEST(SettingsViewModelLaunchAtLogin, SwitchingRegistersAndRemovesTheLoginItem) {
    SettingsModelFixture f;
    auto& model = f.make();
    model.launchAtLogin.set(true);
    EXPECT_EQ(f.loginItems.enableCalls, 1);
    model.launchAtLogin.set(false);
    EXPECT_EQ(f.loginItems.disableCalls, 1);
    f.main.advance(1s);
    EXPECT_FALSE(model.errorMessage.get());
    EXPECT_FALSE(f.defaults->boolForKey("LaunchAtLogin"));
}

TEST(SettingsViewModelLaunchAtLogin, ARefusalIsReportedAndTheSwitchGoesBack) {
    struct Case {
        bool startsOn;
        const char* message;
    };
    for (const Case c : {Case{false, "Failed to enable launch at login: The autostart entry could not be written in "
                                     "/home/u/.config/autostart: Read-only file system."},
                         Case{true, "Failed to disable launch at login: The autostart entry in "
                                    "/home/u/.config/autostart could not be removed: Read-only file system."}}) {
        SCOPED_TRACE(c.message);
        SettingsModelFixture f({{"LaunchAtLogin", c.startsOn}});
        auto& model = f.make();
        f.loginItems.refuse = true;
        model.launchAtLogin.set(!c.startsOn);
        f.main.runUntilIdle();
        EXPECT_EQ(model.errorMessage.get(), c.message);
        EXPECT_EQ(model.launchAtLogin.get(), c.startsOn);
        EXPECT_EQ(f.loginItems.enableCalls + f.loginItems.disableCalls, 1) << "the revert calls no service";
        f.main.advance(1s);
        EXPECT_EQ(f.defaults->boolForKey("LaunchAtLogin"), c.startsOn) << "the reverted value is the one saved";
    }
}

TEST(SettingsViewModelLaunchAtLogin, TheAutostartEntrysWriteFailureReachesTheUser) {
    // /proc/self is a folder in which no one, root included, can create a file: the entry's write fails.
    LaunchAtLoginService service("/proc/self", "/usr/bin/velmora");
    SettingsModelFixture f;
    SettingsViewModel model(ViewModelDependencies{&f.dock, &f.access}, *f.defaults, f.main, service);
    model.launchAtLogin.set(true);
    f.main.runUntilIdle();
    EXPECT_EQ(model.errorMessage.get(), "Failed to enable launch at login: The autostart entry could not be written in "
                                        "/proc/self: No such file or directory.");
    EXPECT_FALSE(model.launchAtLogin.get());
}

TEST(SettingsViewModelLaunchAtLogin, TheRefreshFollowsTheLoginItemWithoutCallingOrSaving) {
    SettingsModelFixture f;
    auto& model = f.make();

    f.loginItems.current = LaunchAtLoginManaging::Status::requiresApproval;
    model.refreshLaunchAtLoginStatus();
    EXPECT_TRUE(model.launchAtLoginNeedsApproval.get());
    EXPECT_FALSE(model.launchAtLogin.get());

    f.loginItems.current = LaunchAtLoginManaging::Status::enabled;
    model.refreshLaunchAtLoginStatus();
    EXPECT_FALSE(model.launchAtLoginNeedsApproval.get());
    EXPECT_TRUE(model.launchAtLogin.get());
    EXPECT_EQ(f.loginItems.enableCalls, 0);
    EXPECT_EQ(f.main.pendingCount(), 0u) << "a correction schedules no save";
    EXPECT_FALSE(f.defaults->objectForKey("LaunchAtLogin"));
}

} // namespace
} // namespace velmora
