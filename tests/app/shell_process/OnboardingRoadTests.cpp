#include "tests/app/shell_process/DesktopProcessFixture.hpp"

#include <X11/keysym.h>

#include <filesystem>
#include <memory>

namespace velmora::testing {
namespace {

// A first run: no settings at all, the application opens its onboarding window and the user goes
// through it with the keyboard alone.
class OnboardingRoadTest : public DesktopProcessTest {
protected:
    void SetUp() override {
        DesktopProcessTest::SetUp();
        if (IsSkipped()) return;
        if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
        if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
        // An empty configuration folder: nothing onboarded, no terms accepted.
        std::filesystem::remove_all(config.path() / "Velmora");
    }

    void launchFirstRun() {
        if (!desktop) desktop = std::make_unique<PrivateDesktop>();
        auto environment = this->environment();
        environment["DISPLAY"] = desktop->name();
        environment["VELMORA_LOG_LEVEL"] = "debug";
        app = std::make_unique<VelmoraProcess>(executable, environment, std::vector<std::string>{});
        ASSERT_TRUE(app->waitForLine("Onboarding window shown", 30s)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 10s)) << app->output();
        ASSERT_TRUE(app->waitForLine("Onboarding step welcome offers Take a quick tour", 10s)) << app->output();
    }

    // Presses keys and waits for the window to say it shows `state` ("<step> offers <primary>").
    ::testing::AssertionResult press(std::initializer_list<KeySym> keys, const std::string& state) {
        const auto before = app->count("Onboarding step " + state);
        pressChord(desktop->display(), keys);
        if (app->waitForLine("Onboarding step " + state, 10s, before + 1)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window never showed " << state << "\n" << app->output();
    }

    UserDefaults storedSettings() const {
        return UserDefaults(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
    }
};

TEST_F(OnboardingRoadTest, AFirstRunGoesThroughEveryStepByKeyboardAndEndsWithThePopupShortcutWorking) {
    ASSERT_NO_FATAL_FAILURE(launchFirstRun());
    ASSERT_TRUE(press({XK_Return}, "smartHistory offers Continue"));
    // Accepting the terms starts capture.
    EXPECT_TRUE(app->waitForLine("Clipboard monitoring started", 10s)) << app->output();
    ASSERT_TRUE(press({XK_Return}, "keyboard offers Show me"));
    // The popup shortcut itself, pressed on the keyboard step, is the detection: no popup opens.
    ASSERT_TRUE(press({XK_Control_L, XK_Alt_L, XK_v}, "keyboard offers Lock it in"));
    EXPECT_EQ(app->count("Hotkey pressed - showing clipboard history popup"), 0u) << app->output();
    ASSERT_TRUE(press({XK_Return}, "trust offers Continue"));
    ASSERT_TRUE(press({XK_Return}, "sharing offers Continue"));
    ASSERT_TRUE(press({XK_Return}, "sync offers Continue"));
    // On X11 auto-paste needs no grant: the step reads "Auto-paste is on." with Continue.
    ASSERT_TRUE(press({XK_Return}, "permission offers Continue"));
    ASSERT_TRUE(press({XK_Return}, "finish offers Start using Velmora"));
    keepScreen("onboarding-road-finish");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Onboarding window cleanup complete", 10s)) << app->output();

    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    EXPECT_TRUE(app->waitForLine("Hotkey pressed - showing clipboard history popup", 10s)) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();

    auto settings = storedSettings();
    EXPECT_TRUE(settings.boolForKey("hasCompletedOnboarding"));
    EXPECT_TRUE(TermsAcceptance::hasAccepted(settings));
}

TEST_F(OnboardingRoadTest, AQuitHalfWayBringsTheOnboardingBackAtTheNextLaunch) {
    ASSERT_NO_FATAL_FAILURE(launchFirstRun());
    ASSERT_TRUE(press({XK_Return}, "smartHistory offers Continue"));
    ASSERT_TRUE(press({XK_Return}, "keyboard offers Show me"));
    EXPECT_TRUE(quit(*app)) << app->output();
    {
        auto settings = storedSettings();
        EXPECT_FALSE(settings.boolForKey("hasCompletedOnboarding"));
        EXPECT_TRUE(TermsAcceptance::hasAccepted(settings)) << "the terms were accepted on the way";
    }

    ASSERT_NO_FATAL_FAILURE(launchFirstRun());
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
