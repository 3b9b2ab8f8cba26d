#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>

// Qt's own entry to the shortcut map, which its test library uses to press a key as the desktop
// would (exported by QtGui).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace velmora::testing {

inline bool waitFor(const std::function<bool()>& done, int milliseconds = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Presses a key in the active window the way the desktop hands it over: shortcuts first.
inline bool pressShortcut(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return qt_sendShortcutOverrideEvent(window.windowHandle(), 0, key, modifiers, QString(), false, 1);
}

inline void showActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    waitFor([&] { return window.isActiveWindow(); }, 1000);
}

// Colours that differ by at most `tolerance` in every 0–255 channel.
inline ::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance = 2) {
    const int dr = std::abs(actual.red() - expected.red());
    const int dg = std::abs(actual.green() - expected.green());
    const int db = std::abs(actual.blue() - expected.blue());
    const int da = std::abs(actual.alpha() - expected.alpha());
    if (dr <= tolerance && dg <= tolerance && db <= tolerance && da <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not near "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// The widget drawn on a clear image, without the window background a top-level widget gets.
inline QImage drawn(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline QColor pixel(QWidget& widget, int x, int y) { return drawn(widget).pixelColor(x, y); }

// With VELMORA_SCREENSHOT_DIR set, keeps a picture of the widget for a person to look at.
inline void keepPicture(QWidget& widget, const QString& name) {
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(folder));
        widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

class OnboardingLookViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureTestApplication();
        QApplication::setFont(QFont(QApplication::font().family(), 13));
    }
};

} // namespace velmora::testing
