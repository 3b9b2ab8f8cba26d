#pragma once

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstdlib>
#include <functional>

namespace velmora::testing {

// The desktop palette of a scheme, set for the application (tests restore the light one).
inline void useScheme(ColorScheme scheme) { QApplication::setPalette(DesignPalette::make(scheme)); }

// Every label shows all of its text: its wrapped height fits the height it was given, and a
// label that does not wrap is as wide as its text; every button is at least as large as it asks.
inline void expectNothingClipped(QWidget& root) {
    for (auto* label : root.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
        }
        const QRect inRoot(label->mapTo(&root, QPoint(0, 0)), label->size());
        EXPECT_TRUE(root.rect().contains(inRoot)) << label->text().toStdString() << " lies outside its window";
    }
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root)) continue;
        // A line edit sizes and places its own action icons.
        if (qobject_cast<QLineEdit*>(button->parentWidget()) != nullptr) continue;
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->objectName().toStdString();
        EXPECT_GE(button->height(), button->minimumSizeHint().height()) << button->objectName().toStdString();
    }
}

// With VELMORA_SCREENSHOT_DIR set, keeps a picture of the widget for a person to look at.
inline void keepPicture(QWidget& widget, const QString& name) {
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(folder));
        widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

// Runs the event loop until `done` holds or `milliseconds` pass.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class DesignViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    void SetUp() override { useScheme(ColorScheme::light); }
    void TearDown() override { useScheme(ColorScheme::light); }
};

} // namespace velmora::testing
