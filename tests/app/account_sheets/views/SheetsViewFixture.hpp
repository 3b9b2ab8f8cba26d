#pragma once

// The key sheets over the real account view model, against the test account service. The model
// lives on the fixture's manual main executor; the sheets watch it there, so every wait below
// runs that executor and the application's events together.

// The screen monitor's header names a member "signals", which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include "tests/app/account_support/AccountKeysFixture.hpp"
#pragma pop_macro("signals")
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtScreenPicture.hpp"

#include "app/design/views/DesignPalette.hpp"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWindow>

#include <cstdlib>
#include <string>

namespace velmora::testing {

class KeySheetsOverService : public AccountKeysOverService {
protected:
    static void SetUpTestSuite() {
        // Pictures are taken of the real screen; everything else runs offscreen.
        if (std::getenv("VELMORA_SCREENSHOT_DIR")) ensureDesktopTestApplication();
        ensureTestApplication();
    }

    // Runs the model's executor and the application's events until `done` holds.
    bool settle(const std::function<bool()>& done) {
        return runUntil([&] {
            QApplication::processEvents();
            main.runUntilIdle();
            return done();
        });
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            main.runUntilIdle();
        }
    }

    // Types as the keyboard does, one character at a time.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }
    static void press(QWidget* widget, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
    }

    // With VELMORA_SCREENSHOT_DIR set: shows `window`, waits until it is on screen, and keeps a
    // picture of the whole screen under `name`.
    void picture(QWidget& window, const std::string& name) {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        ASSERT_NE(folder, nullptr);
        QDir().mkpath(QString::fromUtf8(folder));
        EXPECT_TRUE(keepScreenPicture(window, std::string(folder) + "/" + name + ".png", [this] { main.runUntilIdle(); }));
    }
    static void useScheme(ColorScheme scheme) { QApplication::setPalette(DesignPalette::make(scheme)); }
    static const char* schemeName(ColorScheme scheme) { return scheme == ColorScheme::light ? "light" : "dark"; }
};

} // namespace velmora::testing
