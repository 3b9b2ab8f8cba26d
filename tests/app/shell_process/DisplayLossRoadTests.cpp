// The display going away under the running application, end to end against the real executable:
// its desktop's X server ends (a session ended by force, a crashed server). The application ends at
// once with status 1 and says why, instead of crashing on its way out (which left a crash record for
// the next launch to report), and the next launch on a new desktop has every clip copied before.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

class DisplayLossRoadTest : public DesktopProcessTest {
protected:
    // The crash records the crash handler leaves in the data folder (whole or partly written).
    int crashRecords() const {
        int found = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Velmora", error)) {
            if (entry.path().filename().string().rfind("PendingCrash", 0) == 0) ++found;
        }
        return found;
    }
};

TEST_F(DisplayLossRoadTest, TheDisplayGoingAwayEndsTheAppAtOnceAndTheNextLaunchHasEveryClip) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    const std::string saved = "Copy outcome: saved";
    ASSERT_TRUE(copyText("written before the display went away")) << app->output();
    ASSERT_TRUE(copyText("the last copy before the display went away")) << app->output();
    ASSERT_EQ(app->count(saved), 2u) << app->output();

    desktop.reset();
    const auto status = app->waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "still running after its display ended\n" << app->output();
    EXPECT_EQ(*status, 1) << "a crash shows as minus its signal\n" << app->output();
    EXPECT_NE(app->output().find("The connection to the display was lost: Velmora ends now."), std::string::npos)
        << app->output();
    EXPECT_EQ(crashRecords(), 0) << app->output();

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 2 clips loaded", 30s)) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
