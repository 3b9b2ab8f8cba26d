// The paste keystroke and the paste target against a real X server (Xvfb
// under scripts/with-session): the keystroke types into a line edit of this
// process, and the test plays the window manager for the target's activation.

#include "app/capture/views/DesktopEntryResolver.hpp"
#include "app/desktop/hotkeys/KeyCombination.hpp"
#include "app/shell/views/X11PasteKeystrokePoster.hpp"
#include "app/shell/views/X11PasteTargetWindows.hpp"
#include "platform/qt/X11Display.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// Gives up after three seconds. The wait has to run Qt's events, since the line edit lives in this
// process and would not receive a keystroke while the thread merely slept.
bool pumpUntilTrue(const std::function<bool()>& done) {
    return testing::pumpQtEventsUntil(done, std::chrono::milliseconds(3000));
}

// Shows the line edit the keystrokes type into and waits until it has the focus.
bool showFocused(QLineEdit& edit) {
    edit.setWindowTitle("paste target");
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // Both conditions are needed: setFocus picks the widget within its window, but the X server
    // delivers keys to the line edit only once its window is the active one.
    return pumpUntilTrue([&] { return edit.isActiveWindow() && edit.hasFocus(); });
}

// Holds a second X connection beside Qt's, through which the tests act as another program: they
// create windows, hold keys down and write the properties a window manager would. The three member
// functions are test bodies taking the paste target as a parameter, so each can run once per way
// of connecting.
class X11PasteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureDesktopTestApplication(); }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        // Runs after a skipped or failed SetUp too, when no connection was opened.
        if (other) XCloseDisplay(other);
    }
    void readsTheActiveWindowAndAsksTheWindowManagerToBringItBack(X11PasteTargetWindows& targets);
    void eachReadGivesTheFactsOfTheWindowInFrontAsTheyAreNow(X11PasteTargetWindows& targets);
    void tellsTheWindowsThatTakeNoPaste(X11PasteTargetWindows& targets);
    Display* other = nullptr;
};

TEST_F(X11PasteTest, CtrlVTypesThePasteIntoTheFocusedWindowEvenWithAnotherModifierHeld) {
    const auto poster = X11PasteKeystrokePoster::forDisplay();
    ASSERT_TRUE(poster->hasXTest());

    QLineEdit edit;
    ASSERT_TRUE(showFocused(edit));
    QGuiApplication::clipboard()->setText("first paste");

    const unsigned ctrl = KeyCombination::control;
    // One paste takes two posts, the press and then the release, both with Ctrl.
    ASSERT_TRUE(poster->post({true, ctrl}));
    ASSERT_TRUE(poster->post({false, ctrl}));
    EXPECT_TRUE(pumpUntilTrue([&] { return edit.text() == "first paste"; })) << edit.text().toStdString();

    // The user still holds Alt from the shortcut that asked for the paste:
    // Ctrl+Alt+V would not paste, Ctrl+V does.
    edit.clear();
    QGuiApplication::clipboard()->setText("second paste");
    // XTest works with key codes, so the keysym is looked up in the server's current keyboard
    // mapping.
    const KeyCode alt = XKeysymToKeycode(other, XK_Alt_L);
    XTestFakeKeyEvent(other, alt, True, CurrentTime);
    // Requests on different connections have no order between them. Waiting here makes sure the
    // server already counts Alt as held when the poster sends its keys on its own connection.
    XSync(other, False);
    ASSERT_TRUE(poster->post({true, ctrl}));
    ASSERT_TRUE(poster->post({false, ctrl}));
    EXPECT_TRUE(pumpUntilTrue([&] { return edit.text() == "second paste"; })) << edit.text().toStdString();
    // A held key is state of the server and not of this connection, so Alt would stay down for
    // whatever runs next.
    XTestFakeKeyEvent(other, alt, False, CurrentTime);
    XSync(other, False);
}

// The launch opens no connection for the keystroke: the first keystroke does. One that found
// the display unreachable leaves the next keystroke to open it, and an open one is kept.
TEST_F(X11PasteTest, TheKeystrokesConnectionIsOpenedByTheFirstKeystrokeAndAgainAfterItCouldNotBe) {
    int opened = 0;
    bool reachable = false;
    // Stands in for opening the display: it counts each call and throws until reachable is set, so
    // the test can tell a new connection from a reused one.
    X11PasteKeystrokePoster poster([&]() -> std::unique_ptr<X11Display> {
        ++opened;
        if (!reachable) throw std::runtime_error("Cannot open the X display");
        return std::make_unique<X11Display>(nullptr);
    });
    EXPECT_EQ(opened, 0) << "opened before any keystroke";

    QLineEdit edit;
    ASSERT_TRUE(showFocused(edit));
    QGuiApplication::clipboard()->setText("after the display came back");

    const unsigned ctrl = KeyCombination::control;
    // The exception from the opener must not escape post; it becomes a plain false.
    EXPECT_FALSE(poster.post({true, ctrl})) << "sent without a display";
    EXPECT_EQ(opened, 1);

    reachable = true;
    ASSERT_TRUE(poster.post({true, ctrl}));
    ASSERT_TRUE(poster.post({false, ctrl}));
    EXPECT_TRUE(pumpUntilTrue([&] { return edit.text() == "after the display came back"; }))
        << edit.text().toStdString();
    // The count goes 0 before any keystroke, 1 after the failed press, 2 after the press that
    // succeeds, and stays 2 through the release.
    EXPECT_EQ(opened, 2) << "the open connection is kept for the next keystrokes";
}

// The paste target on a connection of its own and on the application's (Qt's) one.
struct TargetsMaker {
    const char* name;
    std::unique_ptr<X11PasteTargetWindows> (*make)();
};
// The resolvers are built from empty arguments, and the tests then expect the bundle ID to be the
// window's instance name, for example "xterm" and not the class "XTerm".
const TargetsMaker targetsMakers[] = {
    {"own connection", [] { return X11PasteTargetWindows::open(DesktopEntryResolver({}, {})); }},
    {"application's connection", [] { return X11PasteTargetWindows::forApplication(DesktopEntryResolver({}, {})); }},
};

TEST_F(X11PasteTest, ReadsTheActiveWindowAndAsksTheWindowManagerToBringItBack) {
    for (const auto& maker : targetsMakers) {
        SCOPED_TRACE(maker.name);
        const auto targets = maker.make();
        ASSERT_NE(targets, nullptr);
        // A failed ASSERT in the called function leaves only that function, so the loop still goes
        // on to the next connection.
        readsTheActiveWindowAndAsksTheWindowManagerToBringItBack(*targets);
    }
}

void X11PasteTest::readsTheActiveWindowAndAsksTheWindowManagerToBringItBack(X11PasteTargetWindows& targets) {
    const Window terminal = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("xterm"), const_cast<char*>("XTerm")};
    XSetClassHint(other, terminal, &hint);
    // Xlib reads format 32 data as an array of long, even where long has 64 bits, so the value
    // must not be an int.
    long pid = 4321;
    XChangeProperty(other, terminal, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    long active = static_cast<long>(terminal);
    const Atom activeWindow = XInternAtom(other, "_NET_ACTIVE_WINDOW", False);
    // The root window's property is normally kept by the window manager. Writing it here decides
    // which window counts as the one in front.
    XChangeProperty(other, DefaultRootWindow(other), activeWindow, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&active), 1);
    // Xlib buffers requests, and the target may read through another connection. Without this wait
    // it could look before the window's properties are set.
    XSync(other, False);

    const auto front = targets.activeWindow();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->windowID, terminal);
    EXPECT_EQ(front->instanceName, "xterm");
    EXPECT_EQ(front->className, "XTerm");
    EXPECT_EQ(front->pid, 4321);
    EXPECT_EQ(front->bundleID, "xterm");
    EXPECT_TRUE(targets.isAlive(*front));

    // The test is the window manager now: it receives the activation request.
    XSelectInput(other, DefaultRootWindow(other), SubstructureRedirectMask);
    // The selection must have reached the server before the request is sent, because events from
    // before it are not delivered later.
    XSync(other, False);
    ASSERT_TRUE(targets.activate(*front));
    XEvent event{};
    bool received = false;
    // Waits at most about two seconds, 200 rounds of 10 ms. XPending is asked first because
    // XNextEvent would block on an empty queue.
    for (int attempt = 0; attempt < 200 && !received; ++attempt) {
        while (XPending(other) > 0) {
            XNextEvent(other, &event);
            if (event.type == ClientMessage && event.xclient.message_type == activeWindow) received = true;
        }
        if (!received) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Given up before the assertion, so it happens even when no request came. While it is held,
    // other clients' attempts to map top-level windows are redirected here instead of being
    // carried out.
    XSelectInput(other, DefaultRootWindow(other), NoEventMask);
    ASSERT_TRUE(received);
    EXPECT_EQ(event.xclient.window, terminal);
    EXPECT_EQ(event.xclient.data.l[0], 2) << "sent as a pager's request";

    XDeleteProperty(other, DefaultRootWindow(other), activeWindow);
    XDestroyWindow(other, terminal);
    XSync(other, False);
    // The facts in front were read while the window existed, so this answer has to come from
    // asking the server again.
    EXPECT_FALSE(targets.isAlive(*front));
    EXPECT_FALSE(targets.activeWindow());
}

// Each read names the window in front with its facts as they are now: a window whose WM_CLASS
// or process changed since the last read, and a switch to another window and back.
TEST_F(X11PasteTest, EachReadGivesTheFactsOfTheWindowInFrontAsTheyAreNow) {
    for (const auto& maker : targetsMakers) {
        SCOPED_TRACE(maker.name);
        const auto targets = maker.make();
        ASSERT_NE(targets, nullptr);
        eachReadGivesTheFactsOfTheWindowInFrontAsTheyAreNow(*targets);
    }
}

void X11PasteTest::eachReadGivesTheFactsOfTheWindowInFrontAsTheyAreNow(X11PasteTargetWindows& targets) {
    const Atom activeWindow = XInternAtom(other, "_NET_ACTIVE_WINDOW", False);
    const Atom wmPid = XInternAtom(other, "_NET_WM_PID", False);
    // Only queues its requests; the caller has to sync before the target reads. The process ID is
    // a long for the same format 32 reason as above.
    const auto describe = [this, wmPid](Window window, const char* instance, const char* windowClass, long pid) {
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
        XSetClassHint(other, window, &hint);
        XChangeProperty(other, window, wmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid),
                        1);
    };
    const auto bringForward = [this, activeWindow](Window window) {
        long active = static_cast<long>(window);
        XChangeProperty(other, DefaultRootWindow(other), activeWindow, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&active), 1);
        // Also waits for anything queued earlier on this connection, such as the two describe
        // calls made before the first step.
        XSync(other, False);
    };
    const Window first = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    const Window second = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    describe(first, "xterm", "XTerm", 4321);
    describe(second, "gedit", "Gedit", 5432);

    struct Step {
        const char* what;
        std::function<void()> change;
        Window front;
        const char* instance;
        const char* windowClass;
        int pid;
    };
    // The steps run in order and build on each other. The first window becomes "kitty" with
    // process 6543 in the third step, and the last step must still find that after the second
    // window was in front; facts remembered from the first read would give "xterm" and 4321.
    const std::vector<Step> steps = {
        {"the first window", [&] { bringForward(first); }, first, "xterm", "XTerm", 4321},
        {"the same window read again", [] {}, first, "xterm", "XTerm", 4321},
        {"its WM_CLASS and process changed",
         [&] {
             // The root window's property is left alone here, so the change shows only in the
             // window's own properties.
             describe(first, "kitty", "kitty", 6543);
             XSync(other, False);
         },
         first, "kitty", "kitty", 6543},
        {"another window in front", [&] { bringForward(second); }, second, "gedit", "Gedit", 5432},
        {"the first one again", [&] { bringForward(first); }, first, "kitty", "kitty", 6543},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const auto front = targets.activeWindow();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->windowID, step.front);
        EXPECT_EQ(front->instanceName, step.instance);
        EXPECT_EQ(front->className, step.windowClass);
        EXPECT_EQ(front->pid, step.pid);
        EXPECT_EQ(front->bundleID, std::string(step.instance));
    }

    // Leaves the root window without an active window, so the run over the next connection starts
    // from the same state.
    XDeleteProperty(other, DefaultRootWindow(other), activeWindow);
    XDestroyWindow(other, first);
    XDestroyWindow(other, second);
    XSync(other, False);
    EXPECT_FALSE(targets.activeWindow());
}

// A desktop's own window and a panel can have the keyboard, and a window manager may go on naming
// a window the user minimised: each read says so, whatever the window was at the read before.
TEST_F(X11PasteTest, TellsADesktopAPanelAndAWindowPutAwayFromAWindowThatTakesPastes) {
    for (const auto& maker : targetsMakers) {
        SCOPED_TRACE(maker.name);
        const auto targets = maker.make();
        ASSERT_NE(targets, nullptr);
        tellsTheWindowsThatTakeNoPaste(*targets);
    }
}

void X11PasteTest::tellsTheWindowsThatTakeNoPaste(X11PasteTargetWindows& targets) {
    const Atom activeWindow = XInternAtom(other, "_NET_ACTIVE_WINDOW", False);
    const Atom windowType = XInternAtom(other, "_NET_WM_WINDOW_TYPE", False);
    const Atom windowState = XInternAtom(other, "_NET_WM_STATE", False);
    // Replaces the whole list under the property. The last argument of XChangeProperty counts
    // elements and not bytes, and the atoms are stored as long because the format is 32.
    const auto setAtoms = [this](Window window, Atom property, std::vector<const char*> names) {
        std::vector<long> atoms;
        for (const char* name : names) atoms.push_back(static_cast<long>(XInternAtom(other, name, False)));
        XChangeProperty(other, window, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    };
    const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
    XClassHint hint{const_cast<char*>("gedit"), const_cast<char*>("Gedit")};
    XSetClassHint(other, window, &hint);
    long active = static_cast<long>(window);
    // The root window goes on naming this one window through every step, so a change in role or
    // visibility can only come from the window itself.
    XChangeProperty(other, DefaultRootWindow(other), activeWindow, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&active), 1);

    // Role and visibility are separate expectations: a desktop or a panel can be visible, and an
    // ordinary application window can be hidden.
    struct Step {
        const char* what;
        std::function<void()> change;
        PasteWindowRole role;
        bool hidden;
    };
    // A property set in one step stays until a later step replaces or deletes it. The panel's type
    // and the hidden state both stand second in their lists, so a reader that looked only at the
    // first atom would miss them. The window counts as hidden in two ways: by its state while
    // still mapped, and by not being mapped, as in the first and last steps.
    const std::vector<Step> steps = {
        {"not shown yet", [] {}, PasteWindowRole::application, true},
        {"shown", [&] { XMapWindow(other, window); }, PasteWindowRole::application, false},
        {"a normal window among other types",
         [&] { setAtoms(window, windowType, {"_NET_WM_WINDOW_TYPE_NORMAL"}); }, PasteWindowRole::application, false},
        {"the desktop's own window",
         [&] { setAtoms(window, windowType, {"_NET_WM_WINDOW_TYPE_DESKTOP"}); }, PasteWindowRole::desktop, false},
        {"a panel", [&] { setAtoms(window, windowType, {"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_DOCK"}); },
         PasteWindowRole::dock, false},
        {"an editor again", [&] { XDeleteProperty(other, window, windowType); }, PasteWindowRole::application, false},
        {"minimised, still mapped",
         [&] { setAtoms(window, windowState, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_HIDDEN"}); },
         PasteWindowRole::application, true},
        {"back", [&] { XDeleteProperty(other, window, windowState); }, PasteWindowRole::application, false},
        {"unmapped", [&] { XUnmapWindow(other, window); }, PasteWindowRole::application, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The steps only queue their requests, so they are pushed through here before the read.
        XSync(other, False);
        const auto front = targets.activeWindow();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->windowID, window);
        EXPECT_EQ(front->role, step.role);
        EXPECT_EQ(front->hidden, step.hidden);
        // A panel fails on its role although it is visible, and the minimised editor fails on
        // being hidden although its role is application.
        EXPECT_EQ(front->takesPastes(), step.role == PasteWindowRole::application && !step.hidden);
        // Asked about the same window separately, this must agree with the flag that came with the
        // read.
        EXPECT_EQ(targets.isPutAway(*front), step.hidden);
        EXPECT_EQ(front->bundleID, std::string("gedit"));
    }

    XDeleteProperty(other, DefaultRootWindow(other), activeWindow);
    XDestroyWindow(other, window);
    XSync(other, False);
    // With the property deleted, the result is empty and not the last window seen.
    EXPECT_FALSE(targets.activeWindow());
}

} // namespace
} // namespace velmora
