#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace velmora::testing {

// A test suite that runs modal alerts for real: one QApplication for the suite, key
// presses sent to a widget, and an alert run with something done to it once it is up.
class ModalAlertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "velmora_tests";
            static char* argv[] = {name, nullptr};
            app = std::make_unique<QApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { app.reset(); }
    static inline std::unique_ptr<QApplication> app;

    static void press(QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
    }

    // The widget the keyboard is on in the open alert: the application's focus when the alert is
    // the active window, else the control the alert gave its focus to, which is where the keyboard
    // lands once the window is activated (the alert itself when it gave it to none). The display is
    // shared by the tests running beside this one, so whether the window manager has activated the
    // alert yet is theirs to decide, not the alert's.
    static QWidget* keyboardTarget(QMessageBox& box) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && box.isAncestorOf(focus)) return focus;
        focus = box.focusWidget();
        return focus && box.isAncestorOf(focus) ? focus : &box;
    }

    // Calls `run` (which shows an alert modally) and, once the alert is up, does `interact`
    // with it; answers what `run` answers. The alert is looked for every 20 ms until it is shown
    // with the keyboard on it, so a slow machine only takes longer; an alert the interaction leaves open is failed and closed
    // after 15 s rather than holding the test forever.
    template <typename Run>
    static auto runWith(Run run, std::function<void(QMessageBox&)> interact) {
        QTimer look;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] {
            ADD_FAILURE() << "the alert stayed open";
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(-1);
        });
        int looksWithoutFocus = 0;
        bool seenShown = false;
        QObject::connect(&look, &QTimer::timeout, [&look, &giveUp, &looksWithoutFocus, &seenShown, interact] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            // One look more once it is shown, so what the alert does on its loop's first turn (where
            // it puts its focus) has been done.
            if (!std::exchange(seenShown, true)) return;
            // Up means shown with its focus given to one of its controls (or, after 10 s, shown). The
            // window's activation is not waited for: another test's window may hold the display's
            // keyboard for as long as it likes.
            QWidget* focus = keyboardTarget(*box);
            if (focus == box && ++looksWithoutFocus < 500) return;
            look.stop();
            giveUp.start(15000);
            interact(*box);
        });
        look.start(20);
        return run();
    }
};

} // namespace velmora::testing
