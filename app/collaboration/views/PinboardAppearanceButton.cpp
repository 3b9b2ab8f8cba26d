/*
 * Draws one square icon choice or round colour choice and reports its state through
 * QAbstractButton's checked flag. The constructor used fixes the kind, and paintEvent() branches
 * on it. The header overrides nextCheckState() with an empty body, so a click emits clicked()
 * without changing the mark, and the owner has to call setChecked() on the choice it accepts.
 */
#include "app/collaboration/views/PinboardAppearanceButton.hpp"

#include "app/design/DesignColor.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

constexpr int side = 32;
constexpr double iconCorner = 8;
constexpr double outline = 2;

} // namespace

PinboardAppearanceButton::PinboardAppearanceButton(std::string symbolName, QWidget* parent)
    : QAbstractButton(parent), kind_(Kind::icon), symbol_(std::move(symbolName)) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromStdString(symbol_));
}

PinboardAppearanceButton::PinboardAppearanceButton(FolderColor color, QWidget* parent)
    : QAbstractButton(parent), kind_(Kind::color), color_(color) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void PinboardAppearanceButton::setSelectionColor(FolderColor color) {
    if (selectionColor_ == color) return;
    // Only the icon branch of paintEvent() reads this colour; a colour choice keeps it without any
    // visible effect.
    selectionColor_ = color;
    update();
}

QSize PinboardAppearanceButton::sizeHint() const { return {DesignStyle::points(side), DesignStyle::points(side)}; }

void PinboardAppearanceButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape is a centred square even if a layout stretches the button: at 40 by 32 the side is
    // 32 and the box starts at x = 4.
    const int length = std::min(width(), height());
    const QRectF box((width() - length) / 2.0, (height() - length) / 2.0, length, length);
    const qreal pen = DesignStyle::points(outline);
    // A stroke straddles its path, so the path is moved in by half the pen. With a pen of 2 it
    // moves in by 1 and the outline's outer edge meets the box instead of being clipped.
    const QRectF inset = box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    const bool selected = isChecked();
    QPainterPath shape;
    if (kind_ == Kind::icon) {
        const qreal radius = DesignStyle::points(iconCorner);
        shape.addRoundedRect(inset, radius, radius);
        // The namespace has to be spelled out, because inside the class the plain name finds the
        // member color().
        const QColor chosen = DesignStyle::toQColor(velmora::color(selectionColor_));
        painter.fillPath(shape, selected ? chosen : DesignStyle::resolve(SystemColor::gray.opacity(0.2), this));
        const int glyph = DesignStyle::points(16);
        const QColor tint = selected ? QColor(Qt::white) : palette().color(QPalette::WindowText);
        painter.drawPixmap(QPointF(box.center().x() - glyph / 2.0, box.center().y() - glyph / 2.0),
                           SymbolIcons::pixmap(symbol_, QSize(glyph, glyph), tint, devicePixelRatioF()));
        // Stroked after the glyph and in the same colour as the fill, so a selected icon reads as
        // one solid tile.
        if (selected) painter.strokePath(shape, QPen(chosen, pen));
    } else {
        shape.addEllipse(inset);
        painter.fillPath(shape, DesignStyle::toQColor(velmora::color(color_)));
        if (selected) {
            painter.strokePath(shape, QPen(palette().color(QPalette::WindowText), pen));
            const int glyph = DesignStyle::points(14);
            painter.drawPixmap(QPointF(box.center().x() - glyph / 2.0, box.center().y() - glyph / 2.0),
                               SymbolIcons::pixmap("checkmark", QSize(glyph, glyph), Qt::white, devicePixelRatioF()));
        }
    }
    drawKeyboardFocusRing(painter, *this, box, kind_ == Kind::icon ? DesignStyle::points(iconCorner) : length / 2.0);
}

} // namespace velmora
