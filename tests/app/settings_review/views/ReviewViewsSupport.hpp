#pragma once

#include "tests/support/TextRecordingPaintDevice.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/settings_review/ReviewFixture.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

namespace velmora::testing {

// Every text `widget` draws now.
inline QStringList paintedTexts(QWidget& widget) {
    TextRecordingDevice device(widget.width(), widget.height());
    widget.render(&device);
    return device.engine.texts;
}

inline void pressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The review fixture with a test application: a real manager on a hand-driven main executor.
class ReviewViewFixture : public ReviewFixture {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    void SetUp() override {
        ReviewFixture::SetUp();
        useScheme(ColorScheme::light);
    }
    void TearDown() override {
        QApplication::processEvents();
        useScheme(ColorScheme::light);
        ReviewFixture::TearDown();
    }
    // Runs the executors and the event loop until neither has work left.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            runAll();
            QApplication::processEvents();
        }
    }
};

} // namespace velmora::testing
