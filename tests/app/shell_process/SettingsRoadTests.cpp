// The settings road, end to end against the real executable on a display of the test's own with
// a window manager and a tray: the tray menu's "Settings…", a search for the setting, a click on
// its switch as the screen shows it, a two-letter copy that is now kept, and a second launch that
// still keeps such copies. What the window shows is read back from the screen (the root window).

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/X11TestTray.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

namespace velmora::testing {
namespace {

// Where the topmost switch that is on stands in an area of the screen: a row of at least 10
// pixels of the accent's green (the track beside the knob; text and icons have no such run).
std::optional<std::pair<int, int>> firstSwitchOnScreen(Display* display, const ScreenArea& area) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    std::optional<std::pair<int, int>> found;
    for (int row = 0; row < area.height && !found; ++row) {
        int run = 0;
        for (int column = 0; column < area.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            const int red = static_cast<int>((pixel >> 16) & 0xFF);
            const int green = static_cast<int>((pixel >> 8) & 0xFF);
            const int blue = static_cast<int>(pixel & 0xFF);
            const bool accent = green > 100 && green - red > 60 && green > blue + 10;
            run = accent ? run + 1 : 0;
            if (run == 10) {
                // Inside the track: a few rows down from its top edge.
                found = std::make_pair(area.x + column - 4, area.y + row + 6);
                break;
            }
        }
    }
    XDestroyImage(image);
    return found;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsRoadTest : public DesktopProcessTest {
protected:
    std::filesystem::path defaultsFile() const { return config.path() / "Velmora" / "defaults.json"; }

    // Copies `text` in another application and returns the application's outcome line for it.
    std::string copyAndReadOutcome(const std::string& text) {
        const auto before = app->count("Copy outcome:");
        std::ofstream(data.path() / "copy.txt") << text;
        copyWithXclip("text/plain", data.path() / "copy.txt", desktop->name());
        if (!app->waitForLine("Copy outcome:", 20s, before + 1)) return "no outcome";
        std::istringstream lines(app->output());
        std::string last;
        for (std::string line; std::getline(lines, line);)
            if (line.find("Copy outcome:") != std::string::npos) last = line;
        return last;
    }
};

TEST_F(SettingsRoadTest, ASettingTurnedOffInTheSettingsWindowIsHonouredAndKeptAcrossLaunches) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    desktop = std::make_unique<PrivateDesktop>();
    X11TestTray tray(desktop->name(), X11TestTray::Icons::docked);
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(tray.waitForIcon(20s)) << app->output();

    // Two letters are too short to keep while short selections are ignored (the default).
    EXPECT_NE(copyAndReadOutcome("ok").find("skipped("), std::string::npos) << app->output();

    // The tray menu: a right click on the icon, then "Settings…", which stands just above
    // "Quit Velmora" at the menu's end.
    const auto [iconX, iconY] = tray.iconCentre();
    const auto menus = app->count("Status menu shown");
    clickAt(desktop->display(), iconX, iconY, 3);
    ASSERT_TRUE(app->waitForLine("Status menu shown", 10s, menus + 1)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->keyboardGrabbed(); })) << "the menu takes the keyboard\n"
                                                                       << app->output();
    pressChord(desktop->display(), {XK_Up});
    pressChord(desktop->display(), {XK_Up});
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Settings window shows General", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindowTitle() == "General"; }))
        << app->output();
    const auto window = desktop->activeWindow();

    // The whole window is on the screen, title bar and all, once the window manager has framed it.
    Display* display = desktop->display();
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    ASSERT_TRUE(waitUntil([&] {
        const auto area = windowArea(display, window);
        return area && area->width >= 800 && area->x > 0 && area->y > 0 && area->x + area->width <= screenWidth &&
               area->y + area->height <= screenHeight;
    })) << "the settings window reaches past the "
        << screenWidth << "x" << screenHeight << " screen";

    // Ctrl+F and the setting's name: Enter opens the best result, which scrolls the General pane
    // to its "Filtering" section, whose first row is the switch.
    pressChord(desktop->display(), {XK_Control_L, XK_f});
    typeText(desktop->display(), "short sel");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Settings search opened General › Filtering", 10s)) << app->output();

    // The pane's right half, below the window's toolbar, once the scroll has come to rest: the
    // switch stands where it stood at the look before.
    std::optional<std::pair<int, int>> target;
    ASSERT_TRUE(pollUntil(
        [&] {
            const auto area = windowArea(desktop->display(), window);
            if (!area) return false;
            const ScreenArea pane{area->x + area->width / 2, area->y + 48, area->width / 2, area->height - 48};
            const auto before = target;
            target = firstSwitchOnScreen(desktop->display(), pane);
            return target && target == before;
        },
        15s, 150ms))
        << app->output();
    clickAt(desktop->display(), target->first, target->second, 1);

    // The model saves on its own a moment after the change.
    ASSERT_TRUE(waitUntil([&] { return fileText(defaultsFile()).find("\"ignoreShortSelections\": false") != std::string::npos ||
                                     fileText(defaultsFile()).find("\"ignoreShortSelections\":false") != std::string::npos; }))
        << fileText(defaultsFile()) << "\n" << app->output();
    EXPECT_NE(copyAndReadOutcome("hi").find("saved("), std::string::npos) << app->output();

    // A quit while the Hotkeys pane, whose recorders hold the shortcuts, is on screen ends cleanly.
    pressChord(desktop->display(), {XK_Control_L, XK_f});
    pressChord(desktop->display(), {XK_Control_L, XK_a});
    typeText(desktop->display(), "hotkeys");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Settings window shows Hotkeys", 10s)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();

    // A second launch keeps short copies too.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    EXPECT_NE(copyAndReadOutcome("no").find("saved("), std::string::npos) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
}

TEST_F(SettingsRoadTest, TheAgentsSwitchShowsWhatTheIntentsGetAndEachTurnTakesEffectAtOnce) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    // The user's private runtime folder, where the automation socket lives.
    const auto runtime = data.path() / "run";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    extraEnvironment["XDG_RUNTIME_DIR"] = runtime.string();
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("Automation socket ready", 10s)) << app->output();
    EXPECT_NE(copyAndReadOutcome("harbour tide tables").find("saved("), std::string::npos) << app->output();
    const auto search = [&] {
        auto environment = this->environment();
        environment["XDG_RUNTIME_DIR"] = runtime.string();
        VelmoraProcess client(executable, environment, {"intent", "search", "harbour"});
        const auto status = client.waitForExit(30s);
        return std::make_pair(status.value_or(-1), client.output());
    };
    const std::string refusal = "Scripts and AI agents are turned off in Velmora. Turn on Allow scripts and AI "
                                "agents in Settings › Privacy to use them.";

    // A fresh profile: automation is off, and the refusal names the switch.
    auto [status, output] = search();
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(refusal), std::string::npos) << output;

    // The switch, reached by the settings search and the keyboard, is off as the intents are: one
    // press turns automation on, and the next search is answered.
    VelmoraProcess link(executable, environment(), {"velmora://settings"});
    ASSERT_TRUE(app->waitForLine("Settings window shows", 15s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return !desktop->activeWindowTitle().empty(); }));
    pressChord(desktop->display(), {XK_Control_L, XK_f});
    typeText(desktop->display(), "scripts and ai agents");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Settings search opened Privacy", 15s)) << app->output();
    ASSERT_TRUE(focusOn("Allow scripts and AI agents")) << app->output();
    pressChord(desktop->display(), {XK_space});
    ASSERT_TRUE(waitUntil([&] {
        return fileText(defaultsFile()).find("\"velmora.agents.allowed\": true") != std::string::npos;
    })) << fileText(defaultsFile());
    std::tie(status, output) = search();
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("harbour tide tables"), std::string::npos) << output;

    // Off again: refused at once, without a restart.
    pressChord(desktop->display(), {XK_space});
    ASSERT_TRUE(waitUntil([&] {
        return fileText(defaultsFile()).find("\"velmora.agents.allowed\": false") != std::string::npos;
    })) << fileText(defaultsFile());
    std::tie(status, output) = search();
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find(refusal), std::string::npos) << output;
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
