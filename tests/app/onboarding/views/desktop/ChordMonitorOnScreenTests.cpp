// The chord monitor on a real X display: keys pressed with XTEST reach it through the onboarding
// window's key events and through the desktop-wide grab of the popup shortcut.

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/desktop/views/X11HotkeyGrabber.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "app/onboarding/ChordMonitor.hpp"
#include "app/onboarding/views/ChordKeyEventFilter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/support/X11OtherClient.hpp"
// X11 names an event type KeyPress; the name here is Qt's.
#undef KeyPress

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// Times the grabber's keyboard hold, which no shortcut here asks for.
ManualExecutor& holdTimer() {
    static ManualExecutor executor;
    return executor;
}

// Counts the presses of V that reach the focused field.
class VPressCounter final : public QObject {
public:
    int presses = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_V) ++presses;
        return QObject::eventFilter(watched, event);
    }
};

class ChordMonitorOnScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureDesktopTestApplication(); }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
        window = std::make_unique<QWidget>();
        field = new QLineEdit(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(field);
        window->resize(320, 120);
        window->show();
        window->activateWindow();
        field->setFocus();
        ASSERT_TRUE(pumpQtEventsUntil([this] { return window->isActiveWindow() && field->hasFocus(); }));
        filter = std::make_unique<ChordKeyEventFilter>(relay, *window);
        field->installEventFilter(&fieldPresses);
    }

    void TearDown() override {
        monitor.reset();
        filter.reset();
        shortcuts.reset();
        grabber.reset();
        window.reset();
    }

    void makeMonitor() {
        monitor = std::make_unique<ChordMonitor>(
            relay,
            [this]() -> std::optional<KeyCombination> {
                if (!shortcuts) return std::nullopt;
                return shortcuts->shortcut(GlobalHotkeys::showClipboard);
            },
            [this] { ++detections; });
    }

    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    ChordKeyRelay relay;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    std::unique_ptr<ChordKeyEventFilter> filter;
    std::unique_ptr<X11HotkeyGrabber> grabber;
    std::unique_ptr<KeyboardShortcuts> shortcuts;
    std::unique_ptr<ChordMonitor> monitor;
    VPressCounter fieldPresses;
    X11OtherClient keyboard;
    int detections = 0;
    std::vector<std::string> popupsShown;
};

TEST_F(ChordMonitorOnScreenTest, TheWindowsKeysReachTheMonitorAndOnlyOthersReachTheFocusedField) {
    makeMonitor();
    monitor->start();
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return detections == 1; })) << "the default chord was not seen";
    keyboard.press({XK_a});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return field->text() == "a"; }));
    // Shift held as well is another chord: it reaches the field, not the monitor.
    keyboard.press({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v});
    keyboard.press({XK_b});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return field->text() == "ab"; }));
    EXPECT_EQ(detections, 1);
    EXPECT_EQ(fieldPresses.presses, 1) << "only the chord the monitor did not take reached the field";

    monitor->stop();
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return fieldPresses.presses == 2; }));
    EXPECT_EQ(detections, 1) << "a stopped monitor sees nothing";
}

TEST_F(ChordMonitorOnScreenTest, TheGrabbedPopupShortcutGoesToTheMonitorInsteadOfOpeningThePopup) {
    grabber = X11HotkeyGrabber::forApplication(holdTimer());
    ASSERT_NE(grabber, nullptr);
    shortcuts = std::make_unique<KeyboardShortcuts>(*settings, grabber.get(), nullptr);
    shortcuts->registerName(GlobalHotkeys::showClipboard, GlobalHotkeys::defaultShortcut(GlobalHotkeys::showClipboard));
    shortcuts->onKeyUp(GlobalHotkeys::showClipboard,
                       routePopupShortcutThroughRelay(
                           relay, *shortcuts, [] { return QApplication::activeWindow() != nullptr; },
                           [this] { popupsShown.push_back("popup"); }));
    shortcuts->enable({GlobalHotkeys::showClipboard});
    ASSERT_TRUE(shortcuts->isGrabbed(GlobalHotkeys::showClipboard));

    makeMonitor();
    monitor->start();
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return detections >= 1; })) << "the grabbed chord was not seen";
    // A key typed after the chord reaches the field once the chord's own keys have all been handled
    // (the server hands them over in order): by then the popup would have been asked for.
    keyboard.press({XK_a});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return field->text() == "a"; }));
    EXPECT_TRUE(popupsShown.empty());

    monitor.reset();
    const int seen = detections;
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return popupsShown.size() == 1; })) << "the popup opens again once it stops";
    keyboard.press({XK_b});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return field->text() == "ab"; }));
    EXPECT_EQ(detections, seen);
}

} // namespace
} // namespace velmora::testing
