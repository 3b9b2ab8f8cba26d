// The popup's desktop side against a real X server (Xvfb under
// scripts/with-session): coordinates between the shell's y-up space and Qt's,
// the panel the host places, shows and hides, and the presses and activations
// the host reports while the popup is shown.

#include "app/desktop/views/ScreenCoordinates.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/shell/PopupHistoryAdapter.hpp"
#include "app/shell/PopupHosting.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "platform/qt/X11PointerPressMonitor.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Point = WindowPositioner::Point;
using Rect = WindowPositioner::Rect;

// Qt counts y down from the top and the shell counts it up from the primary's bottom edge, so a
// point's y becomes primary bottom minus y. A rectangle is named by its lower edge in the shell's
// space: the one at Qt y 320 with height 560 ends at 880, which gives 1000 - 880 = 120. Width,
// height and x stay as they are on a primary at Qt's origin.
TEST(ScreenCoordinatesTest, ConvertsPointsAndRectanglesOnOneScreen) {
    const QRect primary(0, 0, 1600, 1000);
    EXPECT_EQ(ScreenCoordinates::toGlobal(QPointF(0, 0), primary), (Point{0, 1000}));
    EXPECT_EQ(ScreenCoordinates::toGlobal(QPointF(100, 1000), primary), (Point{100, 0}));
    EXPECT_EQ(ScreenCoordinates::toGlobal(QRect(580, 320, 440, 560), primary), (Rect{580, 120, 440, 560}));
    EXPECT_EQ(ScreenCoordinates::toQt(Rect{580, 120, 440, 560}, primary), QRect(580, 320, 440, 560));
    EXPECT_EQ(ScreenCoordinates::toQt(Point{800, 700}, primary), QPointF(800, 300));
    // The second rectangle is the part of the screen left free by panels. It starts 30 down and
    // ends at 1000, so its shell y is 0 and just the height drops to 970.
    const auto screen = ScreenCoordinates::screen(primary, QRect(0, 30, 1600, 970), primary);
    EXPECT_EQ(screen.frame, (Rect{0, 0, 1600, 1000}));
    EXPECT_EQ(screen.visibleFrame, (Rect{0, 0, 1600, 970})) << "a panel at the top takes the top of the frame";
}

// The shell's origin is the primary's bottom left corner wherever Qt puts that screen. For the
// screen above, the primary's bottom is at Qt y 1800 and the other's at 800, giving y 1000. For
// the one on the left, x is 0 - 1280 = -1280 and y is 1000 - 800 = 200.
TEST(ScreenCoordinatesTest, ConvertsAcrossTwoScreensWithTheOriginOnThePrimarysBottomLeft) {
    struct Case {
        std::string name;
        QRect primary;
        QRect other;
        Rect otherExpected;
    };
    const std::vector<Case> cases = {
        // Side by side, tops aligned: the smaller screen's bottom is 200 above the primary's.
        {"right of the primary", QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 800), {1600, 200, 1280, 800}},
        // Above the primary: y-up values beyond the primary's height.
        {"above the primary", QRect(0, 800, 1600, 1000), QRect(0, 0, 1280, 800), {0, 1000, 1280, 800}},
        // Left of a primary that is not at Qt's origin: negative x.
        {"left of the primary", QRect(1280, 0, 1600, 1000), QRect(0, 0, 1280, 800), {-1280, 200, 1280, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever its place in Qt's layout, the primary itself must come out at (0, 0).
        EXPECT_EQ(ScreenCoordinates::toGlobal(c.primary, c.primary), (Rect{0, 0, 1600, 1000}));
        EXPECT_EQ(ScreenCoordinates::toGlobal(c.other, c.primary), c.otherExpected);
        EXPECT_EQ(ScreenCoordinates::toQt(c.otherExpected, c.primary), c.other);
        // The corner goes there and back, so the two point conversions are held to be exact
        // inverses, also where the shell's x is negative.
        const QPointF corner = c.other.topLeft();
        EXPECT_EQ(ScreenCoordinates::toQt(ScreenCoordinates::toGlobal(corner, c.primary), c.primary), corner);
    }
}

// Fixture for the tests that need a display. It keeps a second X connection to act as another
// client, a popup model made on first use, and records of what the host passed to the widget
// callbacks.
class PopupDesktopTest : public testing::LoadingFixture {
protected:
    static void SetUpTestSuite() { testing::ensureDesktopTestApplication(); }
    void SetUp() override {
        // A skip here still leads to TearDown(), which is why that one checks the connection
        // before closing it.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
        other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        if (other) XCloseDisplay(other);
        // The model was built over the fixture's executor, clock and history parts, so it is
        // dropped while those still exist, and runAll() comes after it.
        popupModel.reset();
        runAll();
    }
    // A real model over an empty in-memory history; the panels here only hold on to it.
    ClipboardPopupViewModel& model() {
        // Built on the first call and kept, so later calls in the same test get the same model.
        if (!popupModel) {
            useHistory(make(false));
            popupModel = std::make_unique<ClipboardPopupViewModel>(
                ClipboardPopupViewModel::Dependencies(main, clock, PopupHistoryAdapter::make(*parts)));
        }
        return *popupModel;
    }
    // Gives up after three seconds and returns false, so a missing event fails a test instead of
    // hanging it.
    static bool pumpUntil(const std::function<bool()>& done) {
        return testing::pumpQtEventsUntil(done, std::chrono::milliseconds(3000));
    }
    // The condition is never true, so this pumps events for the whole time given. It suits checks
    // that something does not happen, where there is no event to wait for.
    static void pumpFor(int milliseconds) {
        testing::pumpQtEventsUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
    }
    // A panel as the application makes it, and content that counts its builds.
    QtPopupPanelHost::PopupWidgets plainWidgets() {
        // The callbacks below that capture this write into the fixture. The host holding them is a
        // local of the test body and so is gone before the fixture is.
        QtPopupPanelHost::PopupWidgets widgets;
        widgets.makePanel = [](ClipboardPopupViewModel&, const ShellHost::PopupShowing&) {
            auto panel = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            panel->resize(440, 560);
            return panel;
        };
        widgets.makeContent = [this](QWidget&, ClipboardPopupViewModel&, const ShellHost::PopupShowing&,
                                     std::shared_ptr<PopupHostLifetime>, double amount) -> QWidget* {
            // One entry per build, in order, which lets a test check both the number of builds and
            // the amount each was given.
            amounts.push_back(amount);
            // Made without a parent: putting it into the panel is left to the host, and the test
            // later looks for it among the panel's children.
            return new QLabel(QStringLiteral("history"));
        };
        widgets.placed = [this](QWidget&, Point reference, bool anchored) {
            placedAt = reference;
            placedAnchored = anchored;
        };
        return widgets;
    }

    Display* other = nullptr;
    std::unique_ptr<ClipboardPopupViewModel> popupModel;
    std::vector<double> amounts;
    // Stays empty until the placed callback runs, so a callback that was not called cannot pass
    // for one that got the point (0, 0).
    std::optional<Point> placedAt;
    bool placedAnchored = false;
};

TEST_F(PopupDesktopTest, TheScreensQtSeesComeOutPrimaryFirstInTheShellsSpace) {
    const auto screens = ScreenCoordinates::screens();
    ASSERT_EQ(screens.size(), std::size_t(QGuiApplication::screens().size()));
    ASSERT_FALSE(screens.empty());
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The primary's frame starts at the origin because the shell's space is measured from its
    // bottom left corner.
    EXPECT_EQ(screens.front().frame, (Rect{0, 0, double(primary->geometry().width()), double(primary->geometry().height())}));
    for (const auto& screen : screens) {
        // The visible frame is what remains after panels, so it may equal the full frame but not
        // exceed it.
        EXPECT_LE(screen.visibleFrame.width, screen.frame.width);
        EXPECT_LE(screen.visibleFrame.height, screen.frame.height);
    }
    if (screens.size() < 2) {
        std::cout << "[   NOTE   ] this display shows Qt one screen; the two-screen conversion is covered by the "
                     "constructed geometries above\n";
    }
}

TEST_F(PopupDesktopTest, TheHostBuildsPlacesShowsAndHidesThePanelInTheShellsCoordinates) {
    QtShellHost host;
    // This has to come before setPopupWidgets(), as it checks the host while it has no factory
    // yet.
    EXPECT_FALSE(host.popupHost().createPopupPanel(model(), {})) << "without a panel factory the host refuses";
    EXPECT_FALSE(host.popupHost().hasPopupPanel());

    host.popupHost().setPopupWidgets(plainWidgets());
    ASSERT_TRUE(host.popupHost().createPopupPanel(model(), {}));
    host.popupHost().buildPopupContent(std::make_shared<PopupHostLifetime>(), 0.5);
    // A QPointer turns null when its object is destroyed, so it can show that the first label is
    // really gone and not merely hidden or moved out.
    QPointer<QWidget> firstContent = host.popupHost().popupPanel()->findChild<QLabel*>();
    host.popupHost().buildPopupContent(std::make_shared<PopupHostLifetime>(), 0.8);
    // Objects given to deleteLater() normally wait for the event loop. Sending the deferred
    // deletes by hand carries them out now, before the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstContent.isNull()) << "the old content is replaced, not stacked";
    EXPECT_EQ(host.popupHost().popupPanel()->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(amounts, (std::vector<double>{0.5, 0.8}));

    const QRect primary = ScreenCoordinates::primaryGeometry();
    const Rect frame{100, 120, 440, 560};
    // The frame is in shell coordinates. On a primary 1000 high at Qt's origin it would land at Qt
    // y 1000 - 120 - 560 = 320. The host must move the widget there, hand back the same frame in
    // shell terms, and pass the reference point and the anchored flag on unchanged.
    host.popupHost().placePopup(frame, Point{320, 700}, true);
    EXPECT_EQ(host.popupHost().popupPanel()->geometry(), ScreenCoordinates::toQt(frame, primary));
    EXPECT_EQ(host.popupHost().popupFrame(), frame);
    EXPECT_EQ(placedAt, (Point{320, 700}));
    EXPECT_TRUE(placedAnchored);

    host.popupHost().showPopup();
    EXPECT_TRUE(host.popupHost().isPopupVisible());
    // Lets the window reach the screen before it is hidden. The result is not asserted, since
    // visibility was already checked above.
    pumpUntil([&] { return host.popupHost().popupPanel()->windowHandle() && host.popupHost().popupPanel()->windowHandle()->isExposed(); });
    host.popupHost().hidePopup(ShellHost::HideRoute::userMovedAway);
    EXPECT_FALSE(host.popupHost().isPopupVisible());
}

TEST_F(PopupDesktopTest, PressesInOurOwnWindowsOutsideThePopupAreReportedWhileTheMonitorsAreInstalled) {
    QtShellHost host;
    host.popupHost().setPopupWidgets(plainWidgets());
    ASSERT_TRUE(host.popupHost().createPopupPanel(model(), {}));
    host.popupHost().showPopup();
    // A second top-level window of the same application, standing for a window of ours that is not
    // the popup.
    QWidget settings;
    settings.setGeometry(700, 100, 300, 200);
    settings.show();
    // The presses below are sent to the window handle, which exists once the widget has been
    // shown.
    ASSERT_TRUE(pumpUntil([&] { return settings.windowHandle() && settings.windowHandle()->isExposed(); }));

    std::vector<std::string> reports;
    ShellHost::PopupDismissalEvents events;
    // The two callbacks write different words, so a press reported through the wrong one shows up
    // in the comparison.
    events.ownWindowPress = [&](Point, bool left) { reports.push_back(left ? "own:left" : "own:other"); };
    events.outsidePress = [&](Point, bool) { reports.push_back("outside"); };
    host.popupHost().installPopupDismissalMonitors(events);

    auto press = [](QWidget& widget, Qt::MouseButton button) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget.mapToGlobal(QPointF(5, 5)), button, button,
                          Qt::NoModifier);
        // Sent to the QWindow rather than the QWidget, the level at which presses from the
        // platform enter Qt.
        QCoreApplication::sendEvent(widget.windowHandle(), &event);
    };
    press(*host.popupHost().popupPanel(), Qt::LeftButton);
    press(settings, Qt::LeftButton);
    press(settings, Qt::RightButton);
    // Three presses give two reports: the one on the panel is left out, and no press in our own
    // windows counts as outside.
    EXPECT_EQ(reports, (std::vector<std::string>{"own:left", "own:other"})) << "a press on the popup is its own";

    host.popupHost().removePopupDismissalMonitors();
    press(settings, Qt::LeftButton);
    EXPECT_EQ(reports.size(), 2u) << "nothing is reported once removed";
    host.popupHost().hidePopup(ShellHost::HideRoute::keepFocus);
}

TEST_F(PopupDesktopTest, TheRawPressMonitorSeesButtonPressesButNotWheelTurnsAndNamesNewActiveWindows) {
    auto monitor = X11PointerPressMonitor::open();
    if (!monitor) GTEST_SKIP() << "this X server has no XInput2 2.2";
    // libXi is opened by the monitor: without it there is none, and the popup falls back.
    for (const char* library : {"libvelmora-absent-xi.so.6", "libc.so.6"}) {
        EXPECT_EQ(X11PointerPressMonitor::open(nullptr, library), nullptr) << library;
    }
    int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
    if (!XTestQueryExtension(other, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor)) GTEST_SKIP() << "no XTEST";

    std::vector<int> buttons;
    std::vector<std::uint64_t> activated;
    int workspaceSwitches = 0;
    monitor->workspaceChanged = [&] { ++workspaceSwitches; };
    monitor->pressed = [&](int button) { buttons.push_back(button); };
    monitor->activeWindowChanged = [&](std::uint64_t window) { activated.push_back(window); };
    // Press and release come from the second connection, as from another program. Xlib buffers
    // requests, so without the flush they might not leave while the test is waiting.
    auto click = [&](unsigned button) {
        XTestFakeButtonEvent(other, button, True, 0);
        XTestFakeButtonEvent(other, button, False, 0);
        XFlush(other);
    };
    const Atom active = XInternAtom(other, "_NET_ACTIVE_WINDOW", False);
    // Xlib takes 32-bit property data as an array of longs, hence the unsigned long. The server
    // does not check that the value names an existing window, so made-up ids will do.
    auto setActive = [&](unsigned long window) {
        XChangeProperty(other, DefaultRootWindow(other), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window), 1);
        XFlush(other);
    };

    click(1);
    pumpFor(200);
    EXPECT_TRUE(buttons.empty()) << "nothing before start";

    monitor->start();
    // X reports wheel turns as presses of buttons 4 and up, so this one must be filtered out. It
    // is sent first, so it would stand ahead of 3 and 1 in the list if it got through.
    click(4); // a wheel turn
    click(3);
    click(1);
    setActive(0x4200001);
    ASSERT_TRUE(pumpUntil([&] { return buttons.size() >= 2 && !activated.empty(); }));
    setActive(0x4200001); // the same window again
    setActive(0);
    const Atom desktop = XInternAtom(other, "_NET_CURRENT_DESKTOP", False);
    const unsigned long second = 1;
    // This also serves as a fence. It is written after the two active window changes on the same
    // connection, so once the switch is reported the monitor has been sent those as well, and
    // their absence from the list means something.
    XChangeProperty(other, DefaultRootWindow(other), desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&second), 1);
    XFlush(other);
    ASSERT_TRUE(pumpUntil([&] { return workspaceSwitches > 0; }));
    pumpFor(100);
    EXPECT_EQ(buttons, (std::vector<int>{3, 1}));
    EXPECT_EQ(activated, (std::vector<std::uint64_t>{0x4200001}))
        << "a rewrite of the same window and no active window are no activations";
    // Button 1 was the last one clicked and was released at once, so there is a recent left press
    // but no button held.
    ASSERT_TRUE(monitor->secondsSinceLeftPress().has_value());
    EXPECT_LT(*monitor->secondsSinceLeftPress(), 3.0);
    EXPECT_FALSE(monitor->leftButtonHeld());

    monitor->stop();
    click(1);
    setActive(0x4200002);
    // Nothing is expected to arrive after stop(), so the test waits a fixed time and then compares
    // the counts with those from before.
    pumpFor(200);
    EXPECT_EQ(buttons.size(), 2u);
    EXPECT_EQ(activated.size(), 1u);
    EXPECT_EQ(workspaceSwitches, 1);
}

} // namespace
} // namespace velmora
