#pragma once

// The application on a desktop of the test's own (Xvfb with a window manager), logging at
// debug level so that a test can wait for what each step brings about.

#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/VelmoraProcessFixture.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"
#include "tests/support/PollUntil.hpp"

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace velmora::testing {

class DesktopProcessTest : public VelmoraProcessTest {
protected:
    // Starts the application on this test's desktop (made on first use) and waits until it
    // watches the clipboard. Call it again after a quit to restart on the same desktop.
    void startOnDesktop() {
        if (!desktop) desktop = std::make_unique<PrivateDesktop>();
        auto environment = this->environment();
        environment["DISPLAY"] = desktop->name();
        environment["VELMORA_LOG_LEVEL"] = "debug";
        for (const auto& [name, value] : extraEnvironment) environment[name] = value;
        app = std::make_unique<VelmoraProcess>(executable, environment, extraArguments);
        ASSERT_TRUE(app->waitForLine("Started event-driven clipboard monitoring")) << app->output();
    }

    // Checks `predicate` every 20 ms until it holds or `timeout` has passed.
    template <typename Predicate>
    static bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = 15s) {
        return pollUntil(predicate, timeout, 20ms);
    }

    // Until the window in front is the one titled `title`, or 15 s have passed.
    bool activeWindowIs(const std::string& title) {
        return waitUntil([&] { return desktop->activeWindowTitle() == title; });
    }

    // Presses Return in the dialog titled `title` until it is gone: the first press may only take
    // the completion the dialog offers for what was typed. False when it is still there after two.
    bool acceptDialog(const std::string& title) {
        for (int press = 0; press < 2; ++press) {
            pressChord(desktop->display(), {XK_Return});
            if (waitUntil([&] { return desktop->activeWindowTitle() != title; }, 5s)) return true;
        }
        return false;
    }

    // The control the settings window last said has the keyboard focus (it logs each move at
    // debug level: "Settings focus on <name>").
    std::string focusedControl() const {
        static const std::string marker = "Settings focus on ";
        std::istringstream lines(app->output());
        std::string last;
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(marker);
            if (at != std::string::npos) last = line.substr(at + marker.size());
        }
        return last;
    }

    // Tab until the control named `name` has the focus. On a loaded machine the line of one Tab
    // can come after the wait for it gave up, and would then be taken for the next Tab's: a match
    // counts only once no further move follows it.
    bool focusOn(const std::string& name) {
        static const std::string marker = "Settings focus on ";
        if (focusedControl() == name) return true;
        auto seen = app->count(marker);
        for (int press = 0; press < 80; ++press) {
            pressChord(desktop->display(), {XK_Tab});
            if (!app->waitForLine(marker, 5s, seen + 1)) continue;
            seen = app->count(marker);
            if (focusedControl() != name) continue;
            if (!app->waitForLine(marker, 400ms, seen + 1) && focusedControl() == name) return true;
            seen = app->count(marker);
        }
        return false;
    }

    // Presses the settings control named `button` and, in the alert titled `alert` it opens (whose
    // default is Cancel), the button after Cancel: the one that goes ahead.
    void pressAndGoAhead(const std::string& button, const std::string& alert) {
        ASSERT_TRUE(focusOn(button)) << app->output();
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(activeWindowIs(alert)) << app->output();
        pressChord(desktop->display(), {XK_Tab});
        pressChord(desktop->display(), {XK_space});
    }

    // From the running application: the settings window by its link (a second launch), then the
    // pane the settings search opens for `words`, named `pane`.
    void openSettingsBySearch(const std::string& words, const std::string& pane) {
        VelmoraProcess link(executable, environment(), {"velmora://settings"});
        ASSERT_TRUE(app->waitForLine("Settings window shows", 15s)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return !desktop->activeWindowTitle().empty(); }));
        pressChord(desktop->display(), {XK_Control_L, XK_f});
        typeText(desktop->display(), words);
        pressChord(desktop->display(), {XK_Return});
        ASSERT_TRUE(app->waitForLine("Settings search opened " + pane, 15s)) << app->output();
    }

    // From the running application: History & Storage by the settings search, its "Import
    // History…" and the sheet before the file panel accepted, so that the panel comes next.
    void openImportPanel() {
        ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("import history", "History & Storage"));
        ASSERT_TRUE(focusOn("Import History…")) << app->output();
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(activeWindowIs("Import history")) << app->output();
        pressChord(desktop->display(), {XK_Return});
    }

    // With VELMORA_SCREENSHOT_DIR set, keeps the whole screen as <name>.png for a person to look at.
    void keepScreen(const std::string& name) const {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (!folder || !desktop) return;
        // The picture once the window in front has come to rest (a report still being built keeps
        // turning).
        const bool settled = desktop->activeWindow() != 0 ? desktop->activeWindowSettles() : desktop->screenSettles();
        if (!settled) {
            std::fprintf(stderr, "%s: the screen did not come to rest\n", name.c_str());
        }
        std::filesystem::create_directories(folder);
        const std::string command = "DISPLAY='" + desktop->name() + "' import -window root '" + folder + "/" + name +
                                    ".png' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());
    }

    // Copies `text` on this test's desktop with xclip (from a file of its own) and waits for the
    // application's outcome of that copy.
    bool copyText(const std::string& text) {
        const auto name = "copy" + std::to_string(++textsCopied) + ".txt";
        std::ofstream(data.path() / name) << text;
        const auto before = app->count("Copy outcome:");
        copyWithXclip("text/plain", data.path() / name, desktop->name());
        return app->waitForLine("Copy outcome:", 20s, before + 1);
    }

    // Set by a test before it starts the application.
    std::map<std::string, std::string> extraEnvironment;
    std::vector<std::string> extraArguments;
    std::unique_ptr<PrivateDesktop> desktop;
    std::unique_ptr<VelmoraProcess> app;

private:
    int textsCopied = 0;
};

} // namespace velmora::testing
