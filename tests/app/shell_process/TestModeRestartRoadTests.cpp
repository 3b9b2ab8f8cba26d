// A restart in test mode, against the real executable on a desktop of the test's own: a run that
// keeps its keys on the session's keyring (as the account roads do to reach the test account
// service) opens after a quit the history it wrote, as a normal launch does.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace velmora::testing {
namespace {

class TestModeRestartRoadTest : public DesktopProcessTest {
protected:
    // Copies `text` from another program on the desktop and waits until it is saved.
    void copySaved(const std::string& text, std::size_t savedBefore) {
        const auto file = data.path() / ("copied-" + std::to_string(savedBefore) + ".txt");
        std::ofstream(file) << text;
        ASSERT_NO_FATAL_FAILURE(copyWithXclip("text/plain", file, desktop->name()));
        ASSERT_TRUE(app->waitForLine("Copy outcome: saved", 60s, savedBefore + 1)) << app->output();
    }
};

TEST_F(TestModeRestartRoadTest, TheHistoryOpensAgainAfterARestartWithTheKeysOnTheKeyring) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    extraArguments = {"--testing", "--testing-account-keyring"};
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(copySaved("Tide table for the north pier", 0));
    ASSERT_NO_FATAL_FAILURE(copySaved("Ferry timetable, winter", 1));
    ASSERT_TRUE(quit(*app)) << app->output();

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    EXPECT_TRUE(app->waitForLine("History ready: 2 clips loaded", 120s)) << app->output();
    const auto lists = app->count("Popup list shows");
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows", 15s, lists + 1)) << app->output();
    EXPECT_TRUE(app->waitForLine("Popup list shows 2 of 2 clips", 15s)) << app->output();
    EXPECT_EQ(app->count("did not open"), 0u) << "every row of the history opens\n" << app->output();
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
