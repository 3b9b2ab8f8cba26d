// Where a file dialog opens, on the real executable: started from a folder that is not the home
// folder, with nothing remembered from an earlier dialog, the import dialog opens at home, so a
// bare file name typed into it names a file in the home folder. The popup's image save dialog
// belongs to the popup, so the window manager keeps it in front of it, and it saves at home too.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::testing {
namespace {

class FileDialogRoadTest : public DesktopProcessTest {
protected:
    void TearDown() override {
        if (!startedIn.empty()) std::filesystem::current_path(startedIn);
        DesktopProcessTest::TearDown();
    }

    std::filesystem::path startedIn;
    TemporaryFolder home;
    TemporaryFolder elsewhere;
};

TEST_F(FileDialogRoadTest, TheImportDialogOpensAtHomeNotWhereTheProcessWasStarted) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;

    // Not an export: the import refuses it once the dialog has found it.
    std::ofstream(home.path() / "probe.vxexport") << "not an export";
    extraEnvironment["HOME"] = home.path().string();
    // The application starts in another folder, as it does from a terminal.
    startedIn = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(openImportPanel());
    ASSERT_TRUE(activeWindowIs("Import History")) << app->output();
    keepScreen("import-dialog");

    // A bare name: the dialog takes it in the folder it shows. Return may first only take the
    // completion the dialog offers for what was typed, so it is pressed again when nothing followed.
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == "fileNameEdit"; })) << app->output();
    typeText(desktop->display(), "probe.vxexport");
    pressChord(desktop->display(), {XK_Return});
    if (!app->waitForLine("The chosen import file was refused", 5s)) pressChord(desktop->display(), {XK_Return});
    EXPECT_TRUE(app->waitForLine("The chosen import file was refused", 15s))
        << "the dialog did not find probe.vxexport in the home folder\n"
        << app->output();
}

TEST_F(FileDialogRoadTest, TheImageSaveDialogStandsInFrontOfThePopupAndSavesAtHome) {
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;

    // No Pictures folder in this home: the dialog opens at home.
    extraEnvironment["HOME"] = home.path().string();
    startedIn = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    copyWithXclip("image/png", std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/picture-300x200.png",
                  desktop->name());
    ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s)) << app->output();

    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows 1 of 1 clips", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }));
    const unsigned long popup = desktop->activeWindow();
    pressChord(desktop->display(), {XK_Control_L, XK_k});
    ASSERT_TRUE(app->waitForLine("Action panel shows", 10s)) << app->output();
    typeText(desktop->display(), "save image");
    ASSERT_TRUE(app->waitForLine("action(s) for 10 typed character(s)", 10s)) << app->output();
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(activeWindowIs("Save Image")) << app->output();
    keepScreen("image-save-dialog");

    // The dialog is the popup's: the window manager stacks it above the popup.
    Window owner = 0;
    XGetTransientForHint(desktop->display(), desktop->activeWindow(), &owner);
    EXPECT_EQ(owner, popup) << "the dialog does not belong to the popup";

    ASSERT_TRUE(app->waitForLine("File dialog takes a name: Save Image", 10s)) << app->output();
    pressChord(desktop->display(), {XK_Control_L, XK_a});
    typeText(desktop->display(), "road.png");
    // Return may first only take the completion the dialog offers for what was typed.
    ASSERT_TRUE(acceptDialog("Save Image")) << app->output();
    const auto saved = home.path() / "road.png";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(saved) && std::filesystem::file_size(saved) > 8; }))
        << app->output();
    std::ifstream in(saved, std::ios::binary);
    const std::string head(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(head.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

} // namespace
} // namespace velmora::testing
