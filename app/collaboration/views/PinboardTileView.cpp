/*
 * Paints a fixed-size tile from a stored symbol name and folder colour. setTile only keeps the two
 * values and asks for a repaint; paintEvent turns them into pixels, converting the stored point
 * measures each time it runs.
 */
#include "app/collaboration/views/PinboardTileView.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

PinboardTileView::PinboardTileView(int side, double cornerRadius, double symbolPointSize, QWidget* parent)
    : QWidget(parent), side_(side), cornerRadius_(cornerRadius), symbolPointSize_(symbolPointSize) {
    // sizeHint() reads side_, which the initialiser list has already set; the size is fixed once
    // and a new tile never changes it.
    setFixedSize(sizeHint());
}

void PinboardTileView::setTile(const std::string& symbolName, FolderColor color) {
    symbol_ = symbolName;
    color_ = color;
    setAccessibleName(QString::fromStdString(symbolName));
    update();
}

QSize PinboardTileView::sizeHint() const { return {DesignStyle::points(side_), DesignStyle::points(side_)}; }

void PinboardTileView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = DesignStyle::points(cornerRadius_);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, DesignStyle::toQColor(velmora::color(color_)));
    // Without a symbol the tile stays a plain coloured square.
    if (symbol_.empty()) return;
    // The symbol is drawn a little larger than its point size, as a glyph of that size would be.
    const int glyph = DesignStyle::points(symbolPointSize_ * 1.15);
    const QPixmap pixmap = SymbolIcons::pixmap(symbol_, QSize(glyph, glyph), Qt::white, devicePixelRatioF());
    // Centres by whole pixels: a width of 40 and a glyph of 23 give (40 - 23) / 2 = 8.
    painter.drawPixmap(QPoint((width() - glyph) / 2, (height() - glyph) / 2), pixmap);
}

} // namespace velmora
