// The Hotkeys pane against a real X server (Xvfb under scripts/with-session): the
// recorder takes chords pressed with XTEST, another client holds a key grab, and the
// shortcuts the pane stores are grabbed for the whole desktop.

#include "app/desktop/hotkeys/GlobalHotkeys.hpp"
#include "app/desktop/hotkeys/KeyboardShortcuts.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/settings/views/HotkeySettingsView.hpp"
#include "app/settings/views/ShortcutRecorderControl.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "app/desktop/views/X11HotkeyGrabber.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include "tests/support/X11OtherClient.hpp"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace velmora::testing {
namespace {

// Times the grabber's keyboard hold, which no shortcut here asks for.
ManualExecutor& holdTimer() {
    // Built on the first call and kept for the whole process, so it outlives every grabber the
    // fixture hands it to. No test here advances it.
    static ManualExecutor executor;
    return executor;
}

// The modifier half of a combination: with "p" it makes the chord the pane shows as Ctrl+Alt+P.
constexpr unsigned ctrlAlt = KeyCombination::control | KeyCombination::alt;


// Wires settings, grabber, shortcuts, stack and pane together for each test, with `keyboard`
// pressing keys from outside the pane. GoogleTest makes a new fixture object per test, so recorded
// shortcuts and `fired` start empty each time.
class HotkeyPaneOnScreenTest : public ::testing::Test {
protected:
    // Qt allows no widget before its application object exists, so this runs once ahead of the
    // first SetUp.
    static void SetUpTestSuite() { ensureDesktopTestApplication(); }

    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does; its
        // resets then act on empty pointers, which is allowed.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
        grabber = X11HotkeyGrabber::forApplication(holdTimer());
        ASSERT_NE(grabber, nullptr);
        shortcuts = std::make_unique<KeyboardShortcuts>(*settings, grabber.get(), nullptr);
        for (const auto& name : GlobalHotkeys::allRegisteredNames()) {
            shortcuts->registerName(name, GlobalHotkeys::defaultShortcut(name));
            // The handler runs long after this loop, so it takes its own copy of `name`. `fired`
            // ends up holding the names in the order their shortcuts went off.
            shortcuts->onKeyUp(name, [this, name] { fired.push_back(name); });
        }
        // Comes after the loop, so each name already has its default and its handler when its
        // shortcut is switched on.
        shortcuts->enable(GlobalHotkeys::allRegisteredNames());
        main = std::make_unique<QtMainExecutor>();
        stack = std::make_unique<PasteStackManager>(*settings);
        // Sources carries plain pointers and owns nothing: all four objects must stay alive for as
        // long as the pane does.
        pane = std::make_unique<HotkeySettingsView>(
            HotkeySettingsView::Sources{main.get(), settings.get(), shortcuts.get(), stack.get()});
        pane->resize(620, 720);
        pane->show();
        pane->activateWindow();
        // Activation is a request that is answered later through events. The tests press real
        // keys, so they must not start before the window has become active.
        ASSERT_TRUE(pumpQtEventsUntil([this] { return pane->isActiveWindow(); }));
    }

    // Users go before what they use: the pane points at the stack and the shortcuts, and the
    // shortcuts point at the grabber. Left to the destructor, `fired` and `keyboard`, being
    // declared last, would be destroyed first, while the handlers that write to `fired` still
    // existed.
    void TearDown() override {
        pane.reset();
        stack.reset();
        shortcuts.reset();
        grabber.reset();
    }

    // Clicks the recorder of `name` and presses `keys` as a person would.
    void record(const std::string& name, std::initializer_list<KeySym> keys) {
        auto* recorder = pane->recorder(name);
        recorder->field()->click();
        // Keys pressed before this state would miss the recorder. The ASSERT macros need a void
        // function, and a failure leaves only this helper, not the test that called it.
        ASSERT_TRUE(pumpQtEventsUntil([recorder] { return recorder->model().state() == ShortcutRecorderModel::State::recording; }));
        // The recorder holds the keyboard from here: its grab waits for the server's answer.
        ASSERT_FALSE(keyboard.keyboardIsFree()) << "the recorder does not hold the keyboard";
        keyboard.press(keys);
        // Idle only says that recording is over: a stored chord, a refused one and Escape all end
        // here. Callers check the stored text or the message to tell which it was.
        ASSERT_TRUE(pumpQtEventsUntil([recorder] { return recorder->model().state() == ShortcutRecorderModel::State::idle; }))
            << "the recorder took no chord";
        // Its letting go must reach the server before the next key, or that key goes to the recorder.
        ASSERT_TRUE(pumpQtEventsUntil([this] { return keyboard.keyboardIsFree(); })) << "the recorder kept the keyboard";
    }

    // Shows that nothing fired since the last check: presses `keys`, the shortcut `name` fires on,
    // and waits for it. The server hands keys over in the order they were pressed, so anything
    // pressed before it that fired stands ahead of it in `fired`.
    void pressMarker(std::initializer_list<KeySym> keys, const std::string& name) {
        // Counts this name alone, because the marker may have fired earlier in the test and other
        // names may arrive first. With one "showClipboard" already in the list, `seen` is 1 and
        // the wait ends at 2. The caller then compares the whole list to find strays.
        const auto seen = std::count(fired.begin(), fired.end(), name);
        keyboard.press(keys);
        ASSERT_TRUE(pumpQtEventsUntil([&] { return std::count(fired.begin(), fired.end(), name) > seen; }))
            << name << " did not fire";
    }

    // Reads the setting itself, not what the pane shows. "(default)" means that no value is saved
    // under the key; a saved chord comes back in its storage form, such as "ctrl+alt+shift+k".
    std::string stored(const std::string& name) const {
        return settings->stringForKey(KeyboardShortcuts::storageKey(name)).value_or("(default)");
    }

    // Kept in memory, so no shortcut saved on the machine or by another test can change the
    // expected defaults.
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    std::unique_ptr<X11HotkeyGrabber> grabber;
    std::unique_ptr<KeyboardShortcuts> shortcuts;
    std::unique_ptr<QtMainExecutor> main;
    std::unique_ptr<PasteStackManager> stack;
    std::unique_ptr<HotkeySettingsView> pane;
    // Acts as a separate X client, so its view of whether the keyboard is free reflects a grab
    // held by the application.
    X11OtherClient keyboard;
    std::vector<std::string> fired;
};

TEST_F(HotkeyPaneOnScreenTest, ARecordedChordIsStoredGrabbedAndReported) {
    auto* reset = pane->resetButton(GlobalHotkeys::showClipboard);
    EXPECT_FALSE(reset->isEnabled()) << "the shown shortcut is the default";
    EXPECT_EQ(pane->recorder(GlobalHotkeys::showClipboard)->field()->text(), "Ctrl+Alt+V");

    // Modifiers are listed first and the main key last, so they are already down when K arrives.
    record(GlobalHotkeys::showClipboard, {XK_Control_L, XK_Alt_L, XK_Shift_L, XK_k});
    EXPECT_EQ(stored(GlobalHotkeys::showClipboard), "ctrl+alt+shift+k");
    EXPECT_EQ(pane->recorder(GlobalHotkeys::showClipboard)->field()->text(), "Ctrl+Alt+Shift+K");
    EXPECT_TRUE(reset->isEnabled());
    // This row is built from the popup's shortcut, so recording a new one must rewrite its first
    // half; the slot shortcuts after the semicolon stay as they were.
    EXPECT_EQ(pane->pasteItemLabel()->text(), "Ctrl+Alt+Shift+K, then Ctrl+1\u20139; from any app, Ctrl+Alt+1\u20139");
    EXPECT_TRUE(fired.empty()) << "recording fires nothing";
    // Any chord with Ctrl and K opens the popup's actions panel: saved, with a warning.
    auto* message = pane->recorder(GlobalHotkeys::showClipboard)->messageLabel();
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), "Saved. In the popup, Ctrl+Alt+Shift+K is also the key to open the actions panel; this "
                               "shortcut takes it over there.");

    keyboard.press({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_k});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return fired.size() == 1; }));
    EXPECT_EQ(fired[0], "showClipboard");
    // Nothing should happen on the old chord, and an absence can't be waited for, so a marker
    // follows. Were Ctrl+Alt+V still grabbed, a second "showClipboard" would stand before
    // "pasteFromStack" in the list.
    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    pressMarker({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v}, GlobalHotkeys::pasteFromStack);
    EXPECT_EQ(fired, (std::vector<std::string>{"showClipboard", GlobalHotkeys::pasteFromStack}))
        << "the old combination was let go";
}

TEST_F(HotkeyPaneOnScreenTest, AChordAnotherProgramHoldsIsRefusedAndTheOldOneKeepsWorking) {
    X11OtherClient holder;
    // X gives a key and modifier pair to one client at a time, so the application's own request
    // for Ctrl+Alt+J fails while this grab lasts. Mod1 is the usual modifier for Alt.
    holder.grab(XK_j, ControlMask | Mod1Mask);
    record(GlobalHotkeys::showClipboard, {XK_Control_L, XK_Alt_L, XK_j});
    // Released only after recording has ended; any earlier and the chord could be free when the
    // application asks for it.
    holder.ungrab(XK_j, ControlMask | Mod1Mask);

    auto* recorder = pane->recorder(GlobalHotkeys::showClipboard);
    EXPECT_TRUE(recorder->messageLabel()->isVisible());
    EXPECT_EQ(recorder->messageLabel()->text(),
              "Ctrl+Alt+J is already used by another program. The old shortcut (Ctrl+Alt+V) was kept.");
    // A refused chord must leave no trace in the settings, or it would be tried again from there
    // later.
    EXPECT_EQ(stored(GlobalHotkeys::showClipboard), "(default)");
    EXPECT_EQ(recorder->field()->text(), "Ctrl+Alt+V");
    EXPECT_FALSE(pane->resetButton(GlobalHotkeys::showClipboard)->isEnabled());

    keyboard.press({XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return fired.size() == 1; })) << "the old shortcut is still grabbed";
    EXPECT_EQ(fired[0], "showClipboard");

    // A chord that is already one of ours reaches the recorder instead of pasting slot 2.
    record(GlobalHotkeys::pauseResume, {XK_Control_L, XK_Alt_L, XK_2});
    // One "showClipboard" is already in the list, so the marker makes two. A paste of slot 2 set
    // off by the recorded keys would show up between them.
    pressMarker({XK_Control_L, XK_Alt_L, XK_v}, "showClipboard");
    EXPECT_EQ(fired, (std::vector<std::string>{"showClipboard", "showClipboard"}));
    // This action has no shortcut by default, so the message says it stays unset, where the
    // refusal above names the old shortcut that was kept.
    EXPECT_EQ(pane->recorder(GlobalHotkeys::pauseResume)->messageLabel()->text(),
              "Ctrl+Alt+2 is already Velmora's shortcut to paste slot 2. The shortcut stays unset.");
    EXPECT_EQ(stored(GlobalHotkeys::pauseResume), "(default)");
}

TEST_F(HotkeyPaneOnScreenTest, ResetRestoresTheDefaultAndGrabsItAgain) {
    record(GlobalHotkeys::pasteFromStack, {XK_Super_L, XK_F5});
    ASSERT_EQ(stored(GlobalHotkeys::pasteFromStack), "super+f5");
    keyboard.press({XK_Super_L, XK_F5});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return fired.size() == 1; })) << "a function key by its lower-case name";

    auto* reset = pane->resetButton(GlobalHotkeys::pasteFromStack);
    ASSERT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_FALSE(reset->isEnabled());
    // Reset removes the saved value instead of saving the default's text, so the name follows its
    // default again.
    EXPECT_EQ(stored(GlobalHotkeys::pasteFromStack), "(default)");
    EXPECT_EQ(pane->recorder(GlobalHotkeys::pasteFromStack)->field()->text(), "Ctrl+Alt+Shift+V");

    keyboard.press({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_v});
    ASSERT_TRUE(pumpQtEventsUntil([this] { return fired.size() == 2; }));
    EXPECT_EQ(fired[1], "pasteFromStack");
    keyboard.press({XK_Super_L, XK_F5});
    // The marker has to be another shortcut than the one under test. If Super+F5 were still
    // grabbed, a third "pasteFromStack" would precede "showClipboard".
    pressMarker({XK_Control_L, XK_Alt_L, XK_v}, "showClipboard");
    EXPECT_EQ(fired, (std::vector<std::string>{GlobalHotkeys::pasteFromStack, GlobalHotkeys::pasteFromStack,
                                               "showClipboard"}));
}

TEST_F(HotkeyPaneOnScreenTest, EscapeCancelsAndBackspaceRemovesTheShortcut) {
    auto* recorder = pane->recorder(GlobalHotkeys::togglePasteStackRecording);
    // With no default and nothing saved, the field shows its prompt instead of a chord.
    EXPECT_EQ(recorder->field()->text(), "Record Shortcut");
    record(GlobalHotkeys::togglePasteStackRecording, {XK_Control_L, XK_Super_L, XK_r});
    EXPECT_EQ(stored(GlobalHotkeys::togglePasteStackRecording), "ctrl+super+r");
    EXPECT_TRUE(pane->resetButton(GlobalHotkeys::togglePasteStackRecording)->isEnabled());

    // Escape is a key like any other to the helper: recording starts, the key arrives, and the
    // recorder goes idle with the saved chord untouched.
    record(GlobalHotkeys::togglePasteStackRecording, {XK_Escape});
    EXPECT_EQ(stored(GlobalHotkeys::togglePasteStackRecording), "ctrl+super+r");
    EXPECT_EQ(recorder->field()->text(), "Ctrl+Super+R");

    // From the keyboard alone: Space on the focused recorder starts it.
    recorder->setFocus(Qt::TabFocusReason);
    // The key goes where the X server's focus is: wait until the window holds it too (a loaded
    // machine can lag behind the toolkit's own focus).
    ASSERT_TRUE(pumpQtEventsUntil([recorder] { return recorder->hasFocus() && recorder->window()->isActiveWindow(); },
                                  std::chrono::seconds(10)));
    // Sent directly, since record() would start the recorder with a click and leave the keyboard
    // route untested.
    keyboard.press({XK_space});
    ASSERT_TRUE(pumpQtEventsUntil(
        [recorder] { return recorder->model().state() == ShortcutRecorderModel::State::recording; },
        std::chrono::seconds(10)));
    ASSERT_FALSE(keyboard.keyboardIsFree()) << "the recorder does not hold the keyboard";
    keyboard.press({XK_BackSpace});
    ASSERT_TRUE(pumpQtEventsUntil([recorder] { return recorder->model().state() == ShortcutRecorderModel::State::idle; }));
    EXPECT_EQ(stored(GlobalHotkeys::togglePasteStackRecording), "");
    EXPECT_EQ(recorder->field()->text(), "Record Shortcut");
    // Having no shortcut is this action's default, so after the removal there is nothing to
    // restore.
    EXPECT_FALSE(pane->resetButton(GlobalHotkeys::togglePasteStackRecording)->isEnabled());
    // Clearing the field is not enough: the desktop-wide grab must go too, or the chord would stay
    // taken from other programs.
    EXPECT_FALSE(shortcuts->isGrabbed(GlobalHotkeys::togglePasteStackRecording));
}

TEST_F(HotkeyPaneOnScreenTest, StackRowsFollowTheQueueAndTheOrderSwitchWritesAtOnce) {
    EXPECT_EQ(pane->stackLabel()->text(), "0 queued");
    EXPECT_FALSE(pane->clearStackRow()->isVisible());

    stack->setRecording(true);
    stack->append("a", "first");
    stack->append("b", "second");
    // The pane learns of stack changes through the event loop, so the label is waited for, not
    // read straight after append().
    ASSERT_TRUE(pumpQtEventsUntil([this] { return pane->stackLabel()->text() == "Recording \u00b7 2 queued"; }));
    EXPECT_TRUE(pane->clearStackRow()->isVisible());

    pane->clearStackButton()->click();
    ASSERT_TRUE(pumpQtEventsUntil([this] { return !pane->clearStackRow()->isVisible(); }));
    // Clearing empties the queue but does not stop recording, so the label keeps its first part
    // and only the count drops to 0.
    EXPECT_EQ(pane->stackLabel()->text(), "Recording \u00b7 0 queued");
    EXPECT_TRUE(stack->isRecording());

    auto* newestFirst = pane->findChild<VLSwitch*>("hotkeys.paste-stack-newest-first");
    ASSERT_NE(newestFirst, nullptr);
    newestFirst->click();
    // Read with no event pumping in between: the switch must write within the click itself.
    // Switching back saves an explicit false and does not just drop the key.
    EXPECT_EQ(settings->objectForKey("pasteStackNewestFirst"), DefaultsValue(true));
    newestFirst->click();
    EXPECT_EQ(settings->objectForKey("pasteStackNewestFirst"), DefaultsValue(false));
}

TEST_F(HotkeyPaneOnScreenTest, ShowingThePaneAgainReadsTheStoredShortcuts) {
    pane->hide();
    // Records through the service, behind the hidden pane's back, so that only showing the pane
    // again can bring the new chord into view.
    ASSERT_EQ(shortcuts->record(GlobalHotkeys::pauseResume, KeyCombination{"p", ctrlAlt}).outcome,
              KeyboardShortcuts::RecordOutcome::stored);
    // While hidden, the pane still reflects the old state, which proves that the later change
    // comes from show().
    EXPECT_FALSE(pane->resetButton(GlobalHotkeys::pauseResume)->isEnabled());
    pane->show();
    ASSERT_TRUE(pumpQtEventsUntil([this] { return pane->isVisible(); }));
    EXPECT_EQ(pane->recorder(GlobalHotkeys::pauseResume)->field()->text(), "Ctrl+Alt+P");
    EXPECT_TRUE(pane->resetButton(GlobalHotkeys::pauseResume)->isEnabled());
}

TEST_F(HotkeyPaneOnScreenTest, ControlsCarryTheirIdentifiers) {
    // findChild matches both the type and the object name. The recorder and reset names spell the
    // stack actions differently ("paste-from-stack" against "pasteFromStack"), so one can't be
    // derived from the other.
    for (const char* id : {"hotkeys.showClipboard-recorder", "hotkeys.pauseResume-recorder",
                           "hotkeys.paste-from-stack-recorder", "hotkeys.toggle-paste-stack-recording-recorder"}) {
        EXPECT_NE(pane->findChild<ShortcutRecorderControl*>(id), nullptr) << id;
    }
    for (const char* id : {"hotkeys.showClipboard-reset", "hotkeys.pauseResume-reset", "hotkeys.pasteFromStack-reset",
                           "hotkeys.togglePasteStackRecording-reset"}) {
        auto* reset = pane->findChild<BrandLinkButton*>(id);
        ASSERT_NE(reset, nullptr) << id;
        EXPECT_EQ(reset->toolTip(), "Restore the default shortcut");
    }
    EXPECT_NE(pane->findChild<QPushButton*>("hotkeys.clear-paste-stack"), nullptr);
    // An ASSERT, because the lines below index both sections.
    ASSERT_EQ(pane->sections().size(), 2);
    EXPECT_EQ(pane->sections()[0]->model().title, "Global Shortcuts");
    EXPECT_EQ(pane->sections()[1]->model().title, "Paste Stack");
    EXPECT_FALSE(pane->sections()[0]->model().hasFooter);
    EXPECT_TRUE(pane->sections()[1]->model().hasFooter);
}

TEST(HotkeyPaneSources, AMissingServiceIsRefused) {
    // An empty Sources holds null pointers, and the constructor must throw on them instead of
    // building a pane that fails on first use.
    EXPECT_THROW(HotkeySettingsView(HotkeySettingsView::Sources{}), std::invalid_argument);
}

// Where no program can take global shortcuts (a Wayland session, XWayland or not), the pane shows
// none as held: each recorder says it is not available here, and a click on it says why.
TEST(HotkeyPaneWithoutGlobalShortcuts, ShowsNoShortcutAsHeldAndSaysWhyOnAClick) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
    ensureDesktopTestApplication();
    auto settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    // The null grabber is what puts the shortcuts in the unavailable state. The fixture insists on
    // a real one, so this test builds its own objects, declared so that the pane is destroyed
    // first.
    KeyboardShortcuts shortcuts(*settings, nullptr, nullptr);
    for (const auto& name : GlobalHotkeys::allRegisteredNames()) shortcuts.registerName(name, GlobalHotkeys::defaultShortcut(name));
    shortcuts.enable(GlobalHotkeys::allRegisteredNames());
    QtMainExecutor main;
    PasteStackManager stack(*settings);
    HotkeySettingsView pane(HotkeySettingsView::Sources{&main, settings.get(), &shortcuts, &stack});
    pane.resize(620, 720);
    pane.show();
    // Both names have defaults, Ctrl+Alt+V and Ctrl+Alt+Shift+V, which the recorders would show if
    // shortcuts could be grabbed.
    for (const auto* name : {GlobalHotkeys::showClipboard, GlobalHotkeys::pasteFromStack}) {
        auto* recorder = pane.recorder(name);
        ASSERT_NE(recorder, nullptr) << name;
        EXPECT_EQ(recorder->field()->text().toStdString(), ShortcutRecorderModel::unavailableText) << name;
        recorder->field()->click();
        EXPECT_TRUE(pumpQtEventsUntil([recorder] { return recorder->model().message().has_value(); })) << name;
        // The click must explain and stop there: a recorder that began recording would wait for a
        // chord that could never be grabbed.
        EXPECT_EQ(recorder->model().state(), ShortcutRecorderModel::State::idle) << name;
        EXPECT_EQ(recorder->model().message(), std::string(ShortcutRecorderModel::unavailableMessage)) << name;
    }
    const auto* pasteItem = pane.findChild<DesignLabel*>("hotkeys.paste-item-text");
    ASSERT_NE(pasteItem, nullptr);
    // With a grabber this row offers Ctrl+Alt+1–9 from any app; here that promise must be gone.
    EXPECT_FALSE(pasteItem->text().contains("Ctrl+Alt")) << pasteItem->text().toStdString();

    // With VELMORA_SCREENSHOT_DIR set, keeps the pane in both schemes for a person to look at.
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(folder));
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The palette belongs to the whole application and is set before the pane is built, so
            // each scheme gets a new pane made under its own colours.
            QApplication::setPalette(DesignPalette::make(scheme));
            HotkeySettingsView shown(HotkeySettingsView::Sources{&main, settings.get(), &shortcuts, &stack});
            shown.resize(620, 760);
            shown.show();
            // The condition is never true, so this simply runs events for 200 ms to let the pane
            // lay itself out and paint before it is captured.
            pumpQtEventsUntil([] { return false; }, std::chrono::milliseconds(200));
            shown.grab().save(QString::fromUtf8(folder) + "/hotkeys-pane-wayland-" +
                              (scheme == ColorScheme::dark ? "dark" : "light") + ".png");
        }
        // The loop ends on dark; going back to light keeps tests that run later in this process
        // from inheriting it.
        QApplication::setPalette(DesignPalette::make(ColorScheme::light));
    }
}

} // namespace
} // namespace velmora::testing
