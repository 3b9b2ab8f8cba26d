/*
 * Shows a Qt colour dialog and reports its changes and its closing through two replaceable
 * handlers, converting colours between the two types on the way. The signals are connected once,
 * in the constructor, and look up the current handler each time, so a handler may be set, replaced
 * or left empty at any moment.
 */
#include "app/model/views/QtColorPanel.hpp"

#include <QColorDialog>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// NaN and infinities become 0, since clamping would let NaN through; finite values are limited, so
// 1.5 gives 1.
float unitComponent(double value) {
    return std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 1.0)) : 0.0f;
}

QColor toQColor(const RGBAColor& color) {
    return QColor::fromRgbF(unitComponent(color.red), unitComponent(color.green), unitComponent(color.blue),
                            unitComponent(color.alpha));
}

RGBAColor fromQColor(const QColor& color) {
    // A QColor may hold another model, such as HSV; the components are read after conversion to
    // RGB.
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

} // namespace

QtColorPanel::QtColorPanel(QWidget* parent) : dialog_(std::make_unique<QColorDialog>(parent)) {
    dialog_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons);
    dialog_->setModal(false);
    QObject::connect(dialog_.get(), &QColorDialog::currentColorChanged, [this](const QColor& color) {
        if (colorChanged_) colorChanged_(fromQColor(color));
    });
    // Closing the window (its close button or Escape) rejects the dialog; hiding it does not.
    QObject::connect(dialog_.get(), &QDialog::finished, [this](int) {
        if (willClose_) willClose_();
    });
}

// Defined here because the header only declares QColorDialog, and unique_ptr needs the complete
// type to delete it.
QtColorPanel::~QtColorPanel() = default;

void QtColorPanel::setColor(const RGBAColor& color) {
    // Setting the colour from code is not a pick by the user.
    const QSignalBlocker blocker(dialog_.get());
    dialog_->setCurrentColor(toQColor(color));
}

RGBAColor QtColorPanel::color() const {
    return fromQColor(dialog_->currentColor());
}

void QtColorPanel::setColorChangedHandler(ColorChangedHandler handler) {
    colorChanged_ = std::move(handler);
}

void QtColorPanel::setWillCloseHandler(WillCloseHandler handler) {
    willClose_ = std::move(handler);
}

void QtColorPanel::makeKeyAndOrderFront() {
    dialog_->show();
    // Showing a window that is already visible does not bring it forward, hence the raise and the
    // activation.
    dialog_->raise();
    dialog_->activateWindow();
}

void QtColorPanel::orderOut() {
    dialog_->hide();
}

} // namespace velmora
