// The feedback road, end to end against the real executable on a display of the test's own
// with a window manager and a tray: the tray menu's "Send Feedback…" opens the form with the
// diagnostics report attached, and "Preview…" shows the diagnostics export sheet over it, built
// through the application's own recipe; closing the sheet leaves the form as it was.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/X11TestTray.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmora::testing {
namespace {

class FeedbackRoadTest : public DesktopProcessTest {};

TEST_F(FeedbackRoadTest, TheTrayOpensTheFormWithDiagnosticsAndPreviewShowsTheExportSheetOverIt) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    // A desktop with no mail program for mailto: links.
    const auto tools = data.path() / "bin";
    std::filesystem::create_directories(tools);
    std::ofstream(tools / "xdg-mime") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(tools / "xdg-mime", std::filesystem::perms::owner_all);
    extraEnvironment["PATH"] = tools.string() + ":" + std::getenv("PATH");
    desktop = std::make_unique<PrivateDesktop>();
    X11TestTray tray(desktop->name(), X11TestTray::Icons::docked);
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(tray.waitForIcon(20s)) << app->output();

    // The tray menu: "Send Feedback…" stands above "Account & Sync…", "Settings…" and "Quit Velmora".
    const auto [iconX, iconY] = tray.iconCentre();
    clickAt(desktop->display(), iconX, iconY, 3);
    ASSERT_TRUE(app->waitForLine("Status menu shown", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->keyboardGrabbed(); })) << "the menu takes the keyboard\n"
                                                                       << app->output();
    for (int step = 0; step < 4; ++step) pressChord(desktop->display(), {XK_Up});
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Send Feedback selected", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Send Feedback"; })) << app->output();
    EXPECT_EQ(app->count("No diagnostics builder"), 0u) << "the form builds through the application's recipe";
    const auto form = desktop->activeWindow();
    typeText(desktop->display(), "pasting froze");
    keepScreen("road-feedback");

    // "Preview…" is the button of the row below the diagnostics switch, at the form's right edge
    // (below the editor and the two lines that say this build has no feedback service).
    const auto area = windowArea(desktop->display(), form);
    ASSERT_TRUE(area);
    clickAt(desktop->display(), area->x + area->width - 72, area->y + 398, 1);
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Export diagnostics"; }))
        << desktop->activeWindowTitle() << "\n" << app->output();
    keepScreen("road-feedback-preview"); // once the report, built off the main thread, is shown

    // Escape closes the sheet; the form is active again and keeps the typed message.
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Send Feedback"; }))
        << desktop->activeWindowTitle() << "\n" << app->output();

    // Send, with no feedback service and no mail program: the draft with the report finds no
    // mail app, and the form offers Copy Report.
    pressChord(desktop->display(), {XK_Control_L, XK_Return});
    ASSERT_TRUE(app->waitForLine("The desktop names no mail program", 20s)) << app->output();
    // The form shows the outcome and its buttons, laid out and drawn, before one is clicked.
    ASSERT_TRUE(desktop->screenSettles(windowArea(desktop->display(), form).value_or(ScreenArea{}))) << app->output();
    keepScreen("road-feedback-no-mail-app");

    // Copy Report (beside Send in the toolbar, in every category while there is no feedback
    // service): the problem report with the category and the message typed goes to the clipboard
    // as the program's own copy, with the alert.
    const auto savedBefore = app->count("saved(");
    const auto ownWritesBefore = app->count("Skipped the app's own pasteboard write");
    const auto now = windowArea(desktop->display(), form);
    ASSERT_TRUE(now);
    clickAt(desktop->display(), now->x + now->width - 140, now->y + 23, 1);
    // The alert's title bar names the app; its text says there is no mail app.
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Velmora"; }))
        << desktop->activeWindowTitle() << "\n" << app->output();
    keepScreen("road-feedback-copied");
    const std::string read = "DISPLAY='" + desktop->name() + "' xclip -o -selection clipboard 2>/dev/null";
    std::string clipboard;
    if (FILE* pipe = ::popen(read.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) clipboard.append(buffer, got);
        ::pclose(pipe);
    }
    EXPECT_TRUE(clipboard.starts_with("Subject: Velmora problem report 0.1.0 (")) << clipboard.substr(0, 200);
    EXPECT_NE(clipboard.find("\n\nCategory: Bug Report (Problem with the app)\n\npasting froze\n\n"), std::string::npos)
        << clipboard.substr(0, 400);
    EXPECT_EQ(clipboard.find("What went wrong? (Replace this line.)"), std::string::npos) << "not the blank template";
    EXPECT_NE(clipboard.find("\"documentSchemaVersion\" : 1"), std::string::npos);
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Send Feedback"; })) << app->output();
    // The clipboard watch has seen the change and taken it for the program's own write, so the
    // report does not enter the history; no save followed the copy.
    EXPECT_TRUE(app->waitForLine("Skipped the app's own pasteboard write", 20s, ownWritesBefore + 1)) << app->output();
    EXPECT_EQ(app->count("saved("), savedBefore) << "the report does not enter the history\n" << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
