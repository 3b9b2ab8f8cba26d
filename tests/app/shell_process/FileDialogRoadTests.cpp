// Where a file dialog opens, on the real executable: started from a folder that is not the home
// folder, with nothing remembered from an earlier dialog, the import dialog opens at home, so a
// bare file name typed into it names a file in the home folder.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::testing {
namespace {

class FileDialogRoadTest : public DesktopProcessTest {
protected:
    void TearDown() override {
        if (!startedIn.empty()) std::filesystem::current_path(startedIn);
        DesktopProcessTest::TearDown();
    }

    bool activeWindowIs(const std::string& title) {
        return waitUntil([&] { return desktop->activeWindowTitle() == title; });
    }

    std::filesystem::path startedIn;
    TemporaryFolder home;
    TemporaryFolder elsewhere;
};

TEST_F(FileDialogRoadTest, TheImportDialogOpensAtHomeNotWhereTheProcessWasStarted) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    XErrorHandler previousHandler = XSetErrorHandler(ignoreVanishedWindowErrors);
    struct RestoreHandler {
        XErrorHandler previous;
        ~RestoreHandler() { XSetErrorHandler(previous); }
    } restoreHandler{previousHandler};

    // Not an export: the import refuses it once the dialog has found it.
    std::ofstream(home.path() / "probe.vxexport") << "not an export";
    extraEnvironment["HOME"] = home.path().string();
    // The application starts in another folder, as it does from a terminal.
    startedIn = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    VelmoraProcess link(executable, environment(), {"velmora://settings"});
    ASSERT_TRUE(app->waitForLine("Settings window shows", 15s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return !desktop->activeWindowTitle().empty(); }));
    pressChord(desktop->display(), {XK_Control_L, XK_f});
    typeText(desktop->display(), "import history");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Settings search opened History & Storage", 15s)) << app->output();
    ASSERT_TRUE(focusOn("Import History…")) << app->output();
    pressChord(desktop->display(), {XK_space});
    ASSERT_TRUE(activeWindowIs("Import history")) << app->output();
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(activeWindowIs("Import History")) << app->output();
    keepScreen("import-dialog");

    // A bare name: the dialog takes it in the folder it shows.
    std::this_thread::sleep_for(500ms);
    typeText(desktop->display(), "probe.vxexport");
    std::this_thread::sleep_for(500ms);
    pressChord(desktop->display(), {XK_Return});
    EXPECT_TRUE(app->waitForLine("The chosen import file was refused", 15s))
        << "the dialog did not find probe.vxexport in the home folder\n"
        << app->output();
}

} // namespace
} // namespace velmora::testing
