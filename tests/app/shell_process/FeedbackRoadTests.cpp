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

#include <cstdlib>

namespace velmora::testing {
namespace {

void clickFeedbackAt(Display* display, int x, int y, unsigned button) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
}

// With VELMORA_SCREENSHOT_DIR set, keeps a picture of the whole screen.
void keepScreen(const PrivateDesktop& desktop, const std::string& name) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder) return;
    const std::string command = "import -display '" + desktop.name() + "' -window root '" + folder + "/" + name +
                                ".png' >/dev/null 2>&1";
    std::system(command.c_str());
}

class FeedbackRoadTest : public DesktopProcessTest {};

TEST_F(FeedbackRoadTest, TheTrayOpensTheFormWithDiagnosticsAndPreviewShowsTheExportSheetOverIt) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    desktop = std::make_unique<PrivateDesktop>();
    X11TestTray tray(desktop->name(), X11TestTray::Icons::docked);
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(tray.waitForIcon(20s)) << app->output();

    // The tray menu: "Send Feedback…" stands above "Account & Sync…", "Settings…" and "Quit Velmora".
    const auto [iconX, iconY] = tray.iconCentre();
    clickFeedbackAt(desktop->display(), iconX, iconY, 3);
    ASSERT_TRUE(app->waitForLine("Status menu shown", 10s)) << app->output();
    std::this_thread::sleep_for(200ms);
    for (int step = 0; step < 4; ++step) pressChord(desktop->display(), {XK_Up});
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Send Feedback selected", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Send Feedback"; })) << app->output();
    EXPECT_EQ(app->count("No diagnostics builder"), 0u) << "the form builds through the application's recipe";
    const auto form = desktop->activeWindow();
    typeText(desktop->display(), "pasting froze");
    std::this_thread::sleep_for(300ms);
    keepScreen(*desktop, "road-feedback");

    // "Preview…" is the button of the row below the diagnostics switch, at the form's right edge
    // (below the editor and the two lines that say this build has no feedback service).
    const auto area = windowArea(desktop->display(), form);
    ASSERT_TRUE(area);
    clickFeedbackAt(desktop->display(), area->x + area->width - 72, area->y + 398, 1);
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Export diagnostics"; }))
        << desktop->activeWindowTitle() << "\n" << app->output();
    std::this_thread::sleep_for(1500ms); // the report is built off the main thread, then shown
    keepScreen(*desktop, "road-feedback-preview");

    // Escape closes the sheet; the form is active again and keeps the typed message.
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "Send Feedback"; }))
        << desktop->activeWindowTitle() << "\n" << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
