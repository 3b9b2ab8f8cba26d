#include "tests/app/shell_launch/DelegateFixture.hpp"

#include "app/selftest/SelfTestHarness.hpp"
#include "app/shell/assembly/SelfTestParts.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gmock/gmock.h>

namespace velmora::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The delegate starts the run last in its initialisation and ends it through its own quit path.
class SelfTestWiringTest : public AppDelegateTest {
protected:
    SelfTestWiringTest() {
        onboarded();
        services.selfTestHarness = [this](SelfTestShellPart shell) {
            SelfTestHarness::Environment env;
            env.main = shell.main;
            env.clock = shell.clock;
            env.arguments = shell.arguments;
            env.logPath = home / SelfTestHarness::logFileName;
            env.standardOutput = [this](const std::string& line) { lines.push_back(line); };
            env.isPopupPanelVisible = shell.isPopupPanelVisible;
            env.showClipboardHistoryPopup = [this] { host.popupVisible = true; };
            env.flushPendingHistoryWrites = [this]() -> Task<void> {
                journal.push_back("flushPendingHistoryWrites");
                co_return;
            };
            env.exit = shell.exit;
            harness = std::make_shared<SelfTestHarness>(std::move(env));
            return harness;
        };
    }

    void launchAndRun() {
        launch();
        for (int i = 0; i < 4000 && !(harness && harness->isFinished()); ++i)
            main.advance(std::chrono::milliseconds(5));
        main.runUntilIdle();
    }

    TemporaryFolder home;
    std::vector<std::string> lines;
    std::shared_ptr<SelfTestHarness> harness;
};

TEST_F(SelfTestWiringTest, TheRunStartsAfterInitialisationAndQuitsThroughTheDelegateWithItsStatus) {
    arguments.push_back("--self-test");
    launchAndRun();

    ASSERT_NE(harness, nullptr);
    EXPECT_EQ(delegate().selfTest(), harness.get());
    // Started once the initialisation was complete: the delegate had said so first.
    const auto complete = std::find_if(logs.begin(), logs.end(), [](const std::string& line) {
        return line.find("Application initialization complete") != std::string::npos;
    });
    const auto starting = std::find_if(logs.begin(), logs.end(), [](const std::string& line) {
        return line.find("🧪 Starting self-test harness") != std::string::npos;
    });
    ASSERT_NE(complete, logs.end());
    ASSERT_NE(starting, logs.end());
    EXPECT_LT(complete, starting);
    // The popup the run asked for was seen through the shell's own window list.
    EXPECT_THAT(lines, Contains("✅ SELFTEST: Clipboard popup panel became visible (waited 0ms)"));
    // The seams this test leaves out fail, so the run quits with 1, after the history writes and
    // through the same hold for them as any quit.
    EXPECT_THAT(lines.back(), ::testing::StartsWith("🧪 SELFTEST: RESULT FAIL ("));
    const auto flushed = std::find(journal.begin(), journal.end(), "flushPendingHistoryWrites");
    ASSERT_NE(flushed, journal.end());
    const std::vector<std::string> after(flushed, journal.end());
    const auto held = std::find(after.begin(), after.end(), "holdQuit:3s");
    const auto exited = std::find(after.begin(), after.end(), "host.exitEventLoop:1");
    ASSERT_NE(held, after.end());
    ASSERT_NE(exited, after.end());
    EXPECT_LT(held, exited);
    EXPECT_TRUE(delegate().isTerminating());
}

TEST_F(SelfTestWiringTest, AnOrdinaryLaunchBuildsNoHarness) {
    launchAndRun();
    EXPECT_EQ(harness, nullptr);
    EXPECT_EQ(delegate().selfTest(), nullptr);
    EXPECT_THAT(journal, ::testing::Not(Contains("makeSelfTestHarness")));
}

} // namespace
} // namespace velmora::testing
