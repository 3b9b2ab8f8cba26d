#pragma once

#include "app/design/views/DesignPalette.hpp"
#include "tests/app/collaboration_join/JoinTestSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtScreenPicture.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

namespace velmora::join_views_support {

// The join fixture (a live collaboration manager and a real invitation manager
// over one in-memory database) with the widgets' event loop: every wait runs
// the manual executors and the application's events together.
class JoinViewsFixture : public join_test_support::JoinFlowFixture {
protected:
    static void SetUpTestSuite() {
        // Pictures are taken of the real screen; everything else runs offscreen.
        if (std::getenv("VELMORA_SCREENSHOT_DIR")) testing::ensureDesktopTestApplication();
        testing::ensureTestApplication();
    }

    // The executors and the event loop until nothing is left to do.
    void settle() {
        for (int round = 0; round < 8; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            drain();
        }
        QApplication::processEvents();
    }

    // With VELMORA_SCREENSHOT_DIR set: shows `window`, waits until it is on screen, and keeps a
    // picture of the whole screen under `name`.
    // `runModel` false: the model's executors are left alone, so a call under way stays under way.
    void picture(QWidget& window, const std::string& name, bool runModel = true) {
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        ASSERT_NE(folder, nullptr);
        QDir().mkpath(QString::fromUtf8(folder));
        EXPECT_TRUE(testing::keepScreenPicture(window, std::string(folder) + "/" + name + ".png", [&] {
            if (runModel) settle();
        }));
    }
    static void useScheme(ColorScheme scheme) { QApplication::setPalette(DesignPalette::make(scheme)); }
    static const char* schemeName(ColorScheme scheme) { return scheme == ColorScheme::light ? "light" : "dark"; }
    static bool picturesWanted() { return std::getenv("VELMORA_SCREENSHOT_DIR") != nullptr; }
};

} // namespace velmora::join_views_support
