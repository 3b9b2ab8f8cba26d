#pragma once

#include "tests/app/collaboration_members/MembersFixture.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <string>

namespace velmora::testing::collaboration_members {

// The live services of MembersFixture under the widgets: the one test application, and a way
// to let the services' tasks and the widgets' deferred redraws run out.
class MemberViewsFixture : public MembersFixture {
protected:
    static void SetUpTestSuite() {
        // Pictures are taken of the real screen; everything else runs offscreen.
        if (std::getenv("VELMORA_SCREENSHOT_DIR")) ensureDesktopTestApplication();
        ensureTestApplication();
    }

    // Runs the manual executors and Qt's queued events until neither has anything left.
    void settle() {
        for (int round = 0; round < 50; ++round) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (main.runUntilIdle() + actor.runUntilIdle() == 0) {
                QApplication::processEvents();
                if (main.runUntilIdle() + actor.runUntilIdle() == 0) return;
            }
        }
    }

    // A left click at `at` in `widget`, as the pointer makes it.
    static void click(QWidget* widget, QPoint at) {
        const QPointF local(at);
        const QPointF global(widget->mapToGlobal(at));
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &release);
    }
    // Types `text` into a field key by key.
    static void type(QWidget* field, const QString& text) {
        field->setFocus();
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &up);
        }
    }
    // The alert's text lines: its title and its message.
    static std::string alertText(QMessageBox* box) {
        if (!box) return "(no alert)";
        return box->text().toStdString() + " | " + box->informativeText().toStdString();
    }
    // Presses the alert's button of that title.
    static void answer(QMessageBox* box, const QString& title) {
        ASSERT_NE(box, nullptr);
        for (auto* button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }

    // Waits until the window is on the screen, then a little for the compositor.
    static void waitShown(QWidget* widget) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && !(widget->windowHandle() && widget->windowHandle()->isExposed())) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        timer.restart();
        while (timer.elapsed() < 300) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }
};

} // namespace velmora::testing::collaboration_members
