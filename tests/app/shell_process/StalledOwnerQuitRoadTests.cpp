// A quit while the clipboard's owner stalls, against the real executable on a desktop of the
// test's own: the owner answers its targets and then sends nothing until the test lets it go.
// Every step waits for a line of the application or for the owner's own record.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/StallingX11Owner.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

class StalledOwnerQuitRoadTest : public DesktopProcessTest {};

// A copy whose owner never sends its data: the quit does not wait for the read's own deadline (a
// text's seconds, a picture's tens of seconds). The process ends while the owner still stalls,
// nothing is given up by deadline and the copy is not told as saved.
TEST_F(StalledOwnerQuitRoadTest, AQuitEndsTheReadOfAStalledOwnerAndExitsWhileItStillStalls) {
    for (const std::string target : {"UTF8_STRING", "image/png"}) {
        SCOPED_TRACE(target);
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        StallingX11Owner owner(desktop->name(), target);
        ASSERT_TRUE(waitUntil([&] { return owner.held() > 0; }, 20s)) << "the copy's data was never asked for\n"
                                                                      << app->timedOutput();

        app->signal(SIGTERM);
        // Longer than a quit may take: the process ends by itself, the owner still holding the request.
        const auto status = app->waitForExit(15s);
        EXPECT_EQ(status, 0) << app->timedOutput();
        const auto output = app->output();
        EXPECT_EQ(output.find("Gave up reading the clipboard"), std::string::npos)
            << "the quit waited for the read to reach its deadline\n"
            << app->timedOutput();
        EXPECT_EQ(output.find("The quit did not end within its limit"), std::string::npos) << app->timedOutput();
        EXPECT_EQ(output.find("Copy outcome: saved"), std::string::npos) << app->timedOutput();
        app.reset();
    }
}

// A middle click in a text field asks the primary selection's owner, which never sends its data:
// the quit ends that read too, at once, rather than waiting for it to be given up.
TEST_F(StalledOwnerQuitRoadTest, AQuitEndsAMiddleClicksReadOfAStalledSelection) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    VelmoraProcess link(executable, environment(), {"velmora://settings"});
    ASSERT_TRUE(app->waitForLine("Settings window shows", 15s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return !desktop->activeWindowTitle().empty(); }));
    const auto window = windowArea(desktop->display(), desktop->activeWindow());
    ASSERT_TRUE(window.has_value());
    StallingX11Owner owner(desktop->name(), "UTF8_STRING", "PRIMARY");
    // The settings search field, at the top of the window's sidebar.
    clickAt(desktop->display(), window->x + 100, window->y + 24, 2);
    ASSERT_TRUE(waitUntil([&] { return owner.held() > 0; }, 20s)) << "the selection's data was never asked for\n"
                                                                  << app->timedOutput();

    app->signal(SIGTERM);
    EXPECT_EQ(app->waitForExit(15s), 0) << app->timedOutput();
    EXPECT_EQ(app->output().find("Gave up reading the clipboard"), std::string::npos)
        << "the quit waited for the read to reach its deadline\n"
        << app->timedOutput();
}

} // namespace
} // namespace velmora::testing
