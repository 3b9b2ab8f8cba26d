/*
 * Shared tools for the view tests: a fixture that ensures the Qt application exists, and helpers
 * that turn a widget into something comparable, either a picture or a list of strings. The
 * pictures start transparent and leave out the window background, which is what lets isBlank tell
 * a hidden illustration from a drawn one.
 */
#pragma once

#include "app/shell/views/TestApplication.hpp"
#include "tests/support/TextRecordingPaintDevice.hpp"

#include "app/design/views/DesignStyle.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <cstdlib>

namespace velmora::testing {

class DemoViewTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, because Qt does not allow a QWidget to be built
    // before the application object.
    static void SetUpTestSuite() { ensureTestApplication(); }
};

inline void useWidgetScheme(QWidget& widget, ColorScheme scheme) {
    DesignStyle::setEnvironmentValue(&widget, DesignStyle::Keys::colorScheme,
                                     scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

// The widget painted on a transparent image of its size.
inline QImage pictureOf(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing DrawChildren alone drops the default DrawWindowBackground flag. With that flag the
    // background could fill the image and nothing would ever count as blank.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One pixel with any alpha at all makes the picture non-blank; an image of zero size counts as
// blank.
inline bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) return false;
        }
    }
    return true;
}

// Every string the widget paints, and what it tells assistive technology.
inline QStringList everythingShown(QWidget& widget) {
    TextRecordingDevice device(widget.width(), widget.height());
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    QStringList shown = device.engine.texts;
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&widget)) {
        shown << node->text(QAccessible::Name) << node->text(QAccessible::Description);
        for (int i = 0; i < node->childCount(); ++i) shown << node->child(i)->text(QAccessible::Name);
    }
    return shown;
}

// With VELMORA_SCREENSHOT_DIR set, keeps a picture for a person to look at.
inline void keepDemoPicture(QWidget& widget, const QString& name) {
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(folder));
        // Twice the pixels at a device pixel ratio of 2 keeps the layout size and doubles the
        // detail: a 92-wide widget gives a 184-wide file.
        QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(DesignStyle::colorSchemeOf(&widget) == ColorScheme::dark ? QColor(0x12, 0x1a, 0x16)
                                                                            : QColor(0xf7, 0xf4, 0xee));
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

} // namespace velmora::testing
