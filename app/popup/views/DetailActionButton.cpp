/*
 * Draws a bordered push button with a symbol and a title entirely by itself, without the platform
 * style. Measuring and painting share titleFont, glyphSide and the spacing constants, so a change
 * to one of these moves both together. Pointer, enabled and restyle events update the state and
 * ask for a repaint, and paintEvent works out the look anew each time.
 */
#include "app/popup/views/DetailActionButton.hpp"

#include "app/design/DesignColor.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/PopupStylesPainting.hpp"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora {

namespace {

constexpr int detailButtonHorizontalPadding = 10;
constexpr int detailButtonVerticalPadding = 4;
constexpr int detailButtonSpacing = 5;
constexpr double detailButtonCornerRadius = 6;
// Room between the bezel and the widget's edge, where the focus ring is drawn.
constexpr int detailButtonRingInset = 2;

} // namespace

// The accessibility label doubles as the tooltip, while the title is the text that is drawn and
// measured. The fixed size policy holds the button at its size hint in a layout.
DetailActionButton::DetailActionButton(const std::string& title, const std::string& symbol,
                                       const std::string& accessibilityLabel, const std::string& identifier,
                                       QWidget* parent)
    : QPushButton(QString::fromStdString(title), parent), symbol_(symbol) {
    setAccessibleName(QString::fromStdString(accessibilityLabel));
    setObjectName(QString::fromStdString(identifier));
    setToolTip(QString::fromStdString(accessibilityLabel));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

// The design font, not the widget's own font(), so calling setFont on the button changes neither
// its size nor its drawing.
QFont DetailActionButton::titleFont() const { return DesignStyle::font(FontSpec::style(TextStyle::callout)); }

int DetailActionButton::glyphSide() const { return SymbolIcons::symbolSize(titleFont(), 0.9); }

// Adds padding and ring inset on both sides of the content, then raises the result to the minimum
// click target. A glyph of 12 and a title 40 wide give 12 + 5 + 40 = 57, plus 2 * (10 + 2), so 81.
QSize DetailActionButton::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    const int contentWidth = glyphSide() + detailButtonSpacing + metrics.horizontalAdvance(text());
    const int contentHeight = std::max(glyphSide(), metrics.height());
    const int width = contentWidth + 2 * (detailButtonHorizontalPadding + detailButtonRingInset);
    const int height = contentHeight + 2 * (detailButtonVerticalPadding + detailButtonRingInset);
    return {std::max(PopupStyles::hitTargetMinimum, width), std::max(PopupStyles::hitTargetMinimum, height)};
}

void DetailActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    const bool dark = scheme == ColorScheme::dark;
    const QRectF bezel = QRectF(rect()).adjusted(detailButtonRingInset, detailButtonRingInset, -detailButtonRingInset,
                                                 -detailButtonRingInset);

    // The bordered look: a faint fill under a hairline, a little stronger under the pointer
    // and while pressed.
    double fillAlpha = dark ? 0.10 : 0.04;
    // Pressed is tested before hovered because the pointer is usually over the button during a
    // press. A disabled button keeps the faintest fill in both cases.
    if (isEnabled() && isDown()) {
        fillAlpha = dark ? 0.22 : 0.12;
    } else if (isEnabled() && hovered_) {
        fillAlpha = dark ? 0.15 : 0.07;
    }
    const QColor ink = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    QColor fill = ink;
    fill.setAlphaF(fillAlpha);
    QColor border = ink;
    border.setAlphaF(dark ? 0.18 : 0.16);
    QPainterPath shape;
    // A pen 1 wide is centred on its path, so the half-pixel inset puts the hairline wholly inside
    // the bezel: the path at 2.5 covers 2 to 3.
    shape.addRoundedRect(bezel.adjusted(0.5, 0.5, -0.5, -0.5), detailButtonCornerRadius, detailButtonCornerRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);

    QColor tint = DesignStyle::resolve(SystemColor::label, this);
    // Scales the alpha the label colour already has instead of replacing it, so 0.5 becomes 0.2.
    // Glyph and title share this tint and fade together.
    if (!isEnabled()) tint.setAlphaF(tint.alphaF() * 0.4);
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int glyph = glyphSide();
    const int contentWidth = glyph + detailButtonSpacing + metrics.horizontalAdvance(text());
    // Centres glyph and title as one block. At the 81 width from the size hint the bezel is 77
    // wide, so x is 2 + (77 - 57) / 2 = 12, and the title starts at 12 + 12 + 5 = 29.
    int x = static_cast<int>(bezel.left() + (bezel.width() - contentWidth) / 2);
    const QRect glyphRect(x, static_cast<int>(bezel.top() + (bezel.height() - glyph) / 2), glyph, glyph);
    painter.drawPixmap(glyphRect, SymbolIcons::pixmap(symbol_, glyphRect.size(), tint, devicePixelRatioF()));
    x += glyph + detailButtonSpacing;
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(QRect(x, static_cast<int>(bezel.top()), static_cast<int>(bezel.right()) - x + 1,
                           static_cast<int>(bezel.height())),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());

    // The ring goes around the whole widget, outside the bezel, and is painted last so that
    // nothing covers it.
    if (hasFocus() && isEnabled()) PopupStylesPainting::paintFocusRing(painter, QRectF(rect()), scheme);
}

void DetailActionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A disabled button is out of the focus chain; one that held the focus gives it up.
        setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
        if (!isEnabled() && hasFocus()) clearFocus();
        update();
    }
    QPushButton::changeEvent(event);
}

void DetailActionButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void DetailActionButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

// A restyle can change the title font and with it the size hint, so the layout is told to measure
// again as well as the button to repaint. The event still goes on to the base class.
bool DetailActionButton::event(QEvent* event) {
    if (DesignStyle::isRestyleEvent(event)) {
        updateGeometry();
        update();
    }
    return QPushButton::event(event);
}

} // namespace velmora
