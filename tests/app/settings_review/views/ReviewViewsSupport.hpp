#pragma once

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

// A paint device that keeps every string drawn on it and draws nothing else.
class ReviewTextRecordingEngine : public QPaintEngine {
public:
    ReviewTextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class ReviewTextRecordingDevice : public QPaintDevice {
public:
    ReviewTextRecordingDevice(int width, int height) : width_(width), height_(height) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable ReviewTextRecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return width_;
        case PdmHeight: return height_;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return QPaintDevice::metric(metric);
        }
    }

private:
    int width_;
    int height_;
};

// Every text `widget` draws now.
inline QStringList paintedTexts(QWidget& widget) {
    ReviewTextRecordingDevice device(widget.width(), widget.height());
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
