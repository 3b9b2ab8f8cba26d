#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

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

    // The widget the keyboard is on in the open alert (the alert itself when none is).
    static QWidget* keyboardTarget(QMessageBox& box) {
        return QApplication::focusWidget() ? QApplication::focusWidget() : &box;
    }

    // Calls `run` (which shows an alert modally) and, once the alert is up, does `interact`
    // with it; answers what `run` answers.
    template <typename Run>
    static auto runWith(Run run, std::function<void(QMessageBox&)> interact) {
        QTimer::singleShot(100, [interact] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            interact(*box);
        });
        return run();
    }
};

} // namespace velmora::testing
