#pragma once

#include "app/design/views/DesignPalette.hpp"
#include "tests/app/collaboration_intro/SettingsTestSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtScreenPicture.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

namespace velmora::testing::collaboration_manager {

// The collaboration windows' fixture: the live manager and fresh-manager factory of the models'
// tests, a QApplication (on the real screen when pictures are asked for), and the small moves a
// user makes.
class IntroViewFixture : public CollaborationWindowFixture {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("VELMORA_SCREENSHOT_DIR")) ensureDesktopTestApplication();
        ensureTestApplication();
    }
    void TearDown() override { QApplication::setPalette(DesignPalette::make(ColorScheme::light)); }

    // Runs the event loop and the manual executors until both are idle.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            QApplication::processEvents();
            drain();
        }
        QApplication::processEvents();
    }
    // Runs the event loop until `done` holds (at most two seconds); whether it does.
    static bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Types `text` into the field key by key, as the user would (each key edits the text).
    static void typeInto(QLineEdit* field, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }
    static void commit(QLineEdit* field) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
    }

    // The folder pictures go to; empty when none are asked for.
    static std::string pictureFolder() {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (folder == nullptr) return {};
        QDir().mkpath(QString::fromUtf8(folder));
        return folder;
    }
    // The real screen with `window` in front, as `name`.png; `settleFirst` false leaves the
    // executors' work where it is (a state that lasts one turn).
    void snap(QWidget& window, const std::string& name, bool settleFirst = true) {
        window.move(40, 40);
        EXPECT_TRUE(keepScreenPicture(window, pictureFolder() + "/" + name + ".png", [&] {
            if (settleFirst) settle();
        }));
    }
    static const char* schemeName(ColorScheme scheme) { return scheme == ColorScheme::light ? "light" : "dark"; }
};

} // namespace velmora::testing::collaboration_manager
