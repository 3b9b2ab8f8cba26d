/*
 * Turns a text into a QR picture and paints it over a fixed square. setText replaces the stored
 * image even on failure, so an old code does not stay on show beside a new text.
 */
#include "app/account/views/RecoveryKitQRView.hpp"

#include "app/account/RecoveryKitQRCode.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QPainter>

#include <cstring>

namespace velmora {

QImage RecoveryKitQRView::image(std::string_view text) {
    const std::optional<RecoveryKitQRImage> code = RecoveryKitQRCode::makeImage(text, pixelScale);
    if (!code || code->width < 1 || code->height < 1) return {};
    QImage picture(code->width, code->height, QImage::Format_Grayscale8);
    // Copied row by row because QImage pads each line to a multiple of four bytes while the source
    // rows are packed: a picture 210 wide has lines of 212 bytes.
    for (int row = 0; row < code->height; ++row) {
        std::memcpy(picture.scanLine(row), code->pixels.data() + static_cast<std::size_t>(row) * code->width,
                    static_cast<std::size_t>(code->width));
    }
    return picture;
}

RecoveryKitQRView::RecoveryKitQRView(int sidePoints, QWidget* parent)
    : QWidget(parent), side_(DesignStyle::points(sidePoints)) {
    setFixedSize(side_, side_);
}

bool RecoveryKitQRView::setText(std::string_view text) {
    image_ = image(text);
    update();
    return hasCode();
}

QSize RecoveryKitQRView::sizeHint() const { return {side_, side_}; }

void RecoveryKitQRView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), image_);
}

} // namespace velmora
