/*
 * Paints a key chip and its description directly, in a widget whose fixed size comes from font
 * metrics. The size hint, the chip rectangle and the painter measure the same two fonts with the
 * same padding, so a change to one of them has to be matched in the others. A restyle event makes
 * the layout ask for the size again as well as repainting.
 */
#include "app/popup/views/KeyboardShortcutHint.hpp"

#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora {

KeyboardShortcutHint::KeyboardShortcutHint(KeyboardShortcutHintModel hint, QWidget* parent)
    : QWidget(parent), hint_(std::move(hint)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString spoken = QString::fromStdString(hint_.spokenText());
    setToolTip(spoken);
    // Both texts are only painted, with no child labels behind them, so the accessible name has to
    // carry the sentence.
    setAccessibleName(spoken);
}

QFont KeyboardShortcutHint::chipFont() const {
    // A fixed 10.5-point key text (scaled like every fixed size) that does not follow the text size.
    return DesignStyle::font(FontSpec{std::nullopt, 10.5, FontWeight::medium, false});
}

QFont KeyboardShortcutHint::descriptionFont() const { return DesignStyle::font(FontSpec::style(TextStyle::subheadline)); }

QRect KeyboardShortcutHint::chipRect() const {
    const QFontMetrics metrics(chipFont());
    const int width = metrics.horizontalAdvance(QString::fromStdString(hint_.keys)) + 2 * horizontalPadding;
    const int height = metrics.height() + 2 * verticalPadding;
    // Centred in the current height: a chip 18 high in a widget 22 high starts at y = 2.
    return {0, (this->height() - height) / 2, width, height};
}

QSize KeyboardShortcutHint::sizeHint() const {
    const QFontMetrics chip(chipFont());
    const QFontMetrics text(descriptionFont());
    const int chipWidth = chip.horizontalAdvance(QString::fromStdString(hint_.keys)) + 2 * horizontalPadding;
    // Keys 20 wide and a description 50 wide give 20 + 8 + 3 + 50 = 81.
    const int width = chipWidth + spacing + text.horizontalAdvance(QString::fromStdString(hint_.description));
    return {width, std::max(chip.height() + 2 * verticalPadding, text.height())};
}

void KeyboardShortcutHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor label = DesignStyle::foreground(ForegroundStyle::hierarchical(HierarchyLevel::primary), this);
    // The half-pixel pen is centred on its path, so a quarter-pixel inset keeps the outline's
    // outer edge inside the chip.
    const QRectF chip = QRectF(chipRect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QColor fill = label;
    // Scales the label's own alpha, so a translucent label gets a proportionally fainter chip.
    fill.setAlphaF(label.alphaF() * 0.08f);
    QColor stroke = label;
    stroke.setAlphaF(label.alphaF() * 0.10f);
    painter.setPen(QPen(stroke, 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(chip, 4, 4);

    painter.setPen(label);
    painter.setFont(chipFont());
    painter.drawText(chipRect(), Qt::AlignCenter, QString::fromStdString(hint_.keys));

    const auto environment = DesignStyle::environmentOf(this);
    painter.setPen(DesignStyle::foreground(VLGlassSecondaryText{false}.resolve(environment), this));
    painter.setFont(descriptionFont());
    // QRect::right() is the last pixel inside, hence the + 1. A chip 28 wide puts the text at 27 +
    // 1 + 3 = 31, and a widget 81 wide leaves it 81 - 28 - 3 = 50, just what sizeHint reserved.
    const QRect textRect(chipRect().right() + 1 + spacing, 0, width() - chipRect().width() - spacing, height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(hint_.description));
}

bool KeyboardShortcutHint::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (DesignStyle::isRestyleEvent(event)) {
        // The fonts decide the size hint, so a repaint alone could leave the text in a rectangle
        // measured for the old ones.
        updateGeometry();
        update();
    }
    return handled;
}

} // namespace velmora
