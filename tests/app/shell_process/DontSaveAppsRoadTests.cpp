// The don't-save road, end to end against the real executable on a display of the test's own
// with a window manager: an application of the test's own ("Vault Test", a desktop entry in the
// private data folder and a window whose WM_CLASS its StartupWMClass names) copies while its
// window is the active one. Its first copy is kept; the user adds it through the Privacy pane's
// "Add App…" chooser (search, choose, "Add"), by keyboard as the settings window's focus log
// reports it; its next copy is not kept while another window's copy still is; the user turns the
// entry's switch off and its copies are kept again; the user removes the entry. The popup's
// search shows at the end which copies the history holds.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace velmora::testing {
namespace {

// Asks the window manager to make `window` the active one, as a task bar does.
void activateWindow(Display* display, unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager does not second-guess it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// A small application of the test's own: one top-level window with a WM_CLASS, a title and a
// process id, which takes the CLIPBOARD when it copies and hands its text to whoever asks, as
// any program's copy does. Its connection to the X server is used on its own thread only.
class CopyingWindow {
public:
    CopyingWindow(const std::string& displayName, const std::string& wmClass, const std::string& title)
        : display_(XOpenDisplay(displayName.c_str())) {
        if (display_ == nullptr) throw std::runtime_error("cannot open " + displayName);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 100, 320, 200, 0, 0, 0xF0F0F0);
        XStoreName(display_, window_, title.c_str());
        std::string instance = wmClass;
        std::string windowClass = wmClass;
        XClassHint hint{instance.data(), windowClass.data()};
        XSetClassHint(display_, window_, &hint);
        XWMHints wmHints{};
        wmHints.flags = InputHint;
        wmHints.input = True;
        XSetWMHints(display_, window_, &wmHints);
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targets_ = XInternAtom(display_, "TARGETS", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        plainUTF8_ = XInternAtom(display_, "text/plain;charset=utf-8", False);
        plain_ = XInternAtom(display_, "text/plain", False);
        XMapWindow(display_, window_);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }

    ~CopyingWindow() {
        stopping_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    CopyingWindow(const CopyingWindow&) = delete;
    CopyingWindow& operator=(const CopyingWindow&) = delete;

    unsigned long window() const { return window_; }

    // Takes the CLIPBOARD with `text` (on the window's thread, a moment later).
    void copy(const std::string& text) {
        std::lock_guard lock(mutex_);
        pendingCopy_ = text;
    }

private:
    void serve() {
        while (!stopping_) {
            {
                std::lock_guard lock(mutex_);
                if (pendingCopy_) {
                    text_ = std::move(*pendingCopy_);
                    pendingCopy_.reset();
                    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
                    XFlush(display_);
                }
            }
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
            }
            pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&descriptor, 1, 10);
        }
    }

    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = request.display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == clipboard_ && request.target == targets_) {
            const Atom offered[] = {targets_, utf8_, plainUTF8_, plain_, XA_STRING};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), static_cast<int>(std::size(offered)));
            reply.property = property;
        } else if (request.selection == clipboard_ &&
                   (request.target == utf8_ || request.target == plainUTF8_ || request.target == plain_ ||
                    request.target == XA_STRING)) {
            XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
            reply.property = property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
    }

    Display* display_;
    Window window_ = 0;
    Atom clipboard_ = 0, targets_ = 0, utf8_ = 0, plainUTF8_ = 0, plain_ = 0;
    std::string text_;
    std::mutex mutex_;
    std::optional<std::string> pendingCopy_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class DontSaveAppsRoadTest : public DesktopProcessTest {
protected:
    std::string activeTitle() const { return desktop->activeWindowTitle(); }

    // Brings `window` to the front and waits until the window manager says it is there and the
    // application, which learns of the switch on a thread of its own, has taken it in.
    void bringToFront(unsigned long window) {
        if (desktop->activeWindow() == window) return;
        const auto changes = app->count("Front application changed");
        activateWindow(desktop->display(), window);
        ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() == window; })) << app->output();
        ASSERT_TRUE(app->waitForLine("Front application changed", 15s, changes + 1)) << app->output();
    }

    // Copies in `window` while it is in front and returns the application's outcome line.
    std::string copyIn(CopyingWindow& window, const std::string& text) {
        bringToFront(window.window());
        const auto before = app->count("Copy outcome:");
        window.copy(text);
        if (!app->waitForLine("Copy outcome:", 20s, before + 1)) return "no outcome";
        std::istringstream lines(app->output());
        std::string last;
        for (std::string line; std::getline(lines, line);)
            if (line.find("Copy outcome:") != std::string::npos) last = line;
        return last;
    }

    std::string storedSettings() const {
        std::ifstream in(config.path() / "Velmora" / "defaults.json");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The stored text array under `key`, as written ("[...]"), or empty when it is not stored.
    std::string storedList(const std::string& key) const {
        const auto text = storedSettings();
        const auto at = text.find("\"" + key + "\"");
        if (at == std::string::npos) return {};
        const auto open = text.find('[', at);
        const auto close = text.find(']', open);
        if (open == std::string::npos || close == std::string::npos) return {};
        return text.substr(open, close - open + 1);
    }
    bool listHoldsVaultTest(const std::string& key) const {
        return storedList(key).find("\"vaulttest\"") != std::string::npos;
    }

    static constexpr const char* excludedKey = "Velmora.excludedSourceBundleIDs";
    static constexpr const char* disabledKey = "Velmora.excludedSourceBundleIDs.disabled";
};

TEST_F(DontSaveAppsRoadTest, CopiesFromAnAppAddedThroughThePrivacyPaneAreNotKeptUntilItsEntryIsOff) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;

    // The application as the desktop knows it: a desktop entry in the user's data folder.
    const auto applications = data.path() / "share" / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "vaulttest.desktop") << "[Desktop Entry]\nType=Application\nName=Vault Test\n"
                                                         "Exec=vaulttest\nIcon=dialog-password\n"
                                                         "StartupWMClass=vaulttest\n";

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    CopyingWindow other(desktop->name(), "othertest", "Other Test");
    CopyingWindow vault(desktop->name(), "vaulttest", "Vault Test");
    ASSERT_TRUE(waitUntil([&] { return activeTitle() == "Vault Test" || activeTitle() == "Other Test"; }))
        << app->output();

    // Before it is listed, a copy made in Vault Test is kept.
    EXPECT_NE(copyIn(vault, "Vault ledger line one for the harbour office").find("saved("), std::string::npos)
        << app->output();

    // The settings window on the Privacy pane, by a link and the settings search.
    VelmoraProcess link(executable, environment(), {"velmora://settings"});
    ASSERT_TRUE(app->waitForLine("Settings window shows", 15s)) << app->output();
    ASSERT_TRUE(waitUntil([&] {
        const auto title = activeTitle();
        return !title.empty() && title != "Vault Test" && title != "Other Test";
    })) << app->output();
    pressChord(desktop->display(), {XK_Control_L, XK_f});
    typeText(desktop->display(), "exclude app");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("Settings search opened Privacy", 15s)) << app->output();
    ASSERT_TRUE(activeWindowIs("Privacy")) << app->output();
    const unsigned long settingsWindow = desktop->activeWindow();

    // Add App…: the chooser opens on its search field; the search narrows it to Vault Test, Tab takes
    // the keyboard into the list, which chooses it, and Return adds it.
    ASSERT_TRUE(focusOn("Add App…")) << app->output();
    keepScreen("dontsave-pane-filled");
    pressChord(desktop->display(), {XK_space});
    ASSERT_TRUE(activeWindowIs("Add App")) << activeTitle() << "\n" << app->output();
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == "Search apps"; })) << app->output();
    keepScreen("dontsave-chooser");
    typeText(desktop->display(), "vault");
    ASSERT_TRUE(focusOn("privacy.dont-save-app-list")) << app->output();
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(activeWindowIs("Privacy")) << app->output();
    ASSERT_TRUE(waitUntil([&] { return listHoldsVaultTest(excludedKey); })) << storedSettings() << "\n" << app->output();

    // Now a copy made in Vault Test is not kept, and one made in another window still is.
    EXPECT_NE(copyIn(vault, "Vault ledger line two for the harbour office").find("skipped(dontSaveList)"),
              std::string::npos)
        << app->output();
    EXPECT_NE(copyIn(other, "Other window note about the tide tables").find("saved("), std::string::npos)
        << app->output();

    // The entry's switch off: Vault Test's copies are kept again.
    bringToFront(settingsWindow);
    ASSERT_TRUE(focusOn("Don't save copies from Vault Test")) << app->output();
    pressChord(desktop->display(), {XK_space});
    ASSERT_TRUE(waitUntil([&] { return listHoldsVaultTest(disabledKey); })) << storedSettings() << "\n" << app->output();
    EXPECT_NE(copyIn(vault, "Vault ledger line three for the harbour office").find("saved("), std::string::npos)
        << app->output();

    // Removed from the list, the entry is gone from what is stored.
    bringToFront(settingsWindow);
    ASSERT_TRUE(focusOn("Remove Vault Test from the list")) << app->output();
    pressChord(desktop->display(), {XK_space});
    ASSERT_TRUE(waitUntil([&] { return !listHoldsVaultTest(excludedKey) && !listHoldsVaultTest(disabledKey); }))
        << storedSettings() << "\n" << app->output();
    EXPECT_NE(copyIn(vault, "Vault ledger line four for the harbour office").find("saved("), std::string::npos)
        << app->output();

    // What the history holds, as the popup's search shows it: four clips, the other window's
    // and every Vault Test copy but the second.
    bringToFront(other.window());
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Hotkey pressed - showing clipboard history popup", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] {
        const auto active = desktop->activeWindow();
        return active != 0 && active != other.window();
    })) << app->output();
    typeText(desktop->display(), "harbour office");
    EXPECT_TRUE(app->waitForLine("Popup list shows 3 of 4 clips", 15s)) << app->output();
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();
}

} // namespace
} // namespace velmora::testing
