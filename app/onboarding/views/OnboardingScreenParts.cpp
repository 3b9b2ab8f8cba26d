/*
 * Draws the symbols as scaled QPainter shapes and builds the widgets and layouts that step screens
 * are put together from. One free function paints every symbol, and the symbol widget calls it
 * from its paint event with its stored colour. The column and vault mark builders return widgets
 * without a parent, which the screen layout function then hands to a scaffold under the screen.
 * The disclosure button paints its chevron from its checked state and measures its title with the
 * same font it draws with.
 */
#include "app/onboarding/views/OnboardingScreenParts.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "app/onboarding/views/VaultMarkView.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velmora {
namespace {

QFont screenPartsBadgeFont() {
    FontSpec spec;
    spec.fixedPointSize = 12;
    spec.weight = FontWeight::semibold;
    QFont font = DesignStyle::font(spec);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return font;
}

// The three points are fractions of `r`, so the tick scales with it: in a 20 by 20 square at the
// origin it runs (5.6, 10.4), (8.8, 13.4), (14.4, 7.2). It leaves its own pen and an empty brush
// on the painter, so the caller has to restore them.
void screenPartsCheckmark(QPainter& painter, const QRectF& r, const QColor& stroke, double width) {
    QPainterPath tick;
    tick.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
    tick.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.67);
    tick.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.36);
    painter.setPen(QPen(stroke, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

} // namespace

void paintOnboardingSymbol(QPainter& painter, OnboardingSymbol symbol, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Every shape is laid out in the largest centred square that fits, so a rect that is not
    // square leaves room at the sides instead of distorting the symbol. A 30 by 20 rect gives a
    // square of 20 that starts 5 in from the left.
    const double s = std::min(rect.width(), rect.height());
    const QRectF r(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    // Strokes grow with the symbol but stay at least 1 wide: a size of 22 gives 2, and a size of 8
    // would give 0.73 and so gets 1.
    const double line = std::max(1.0, s / 11);
    switch (symbol) {
    case OnboardingSymbol::lockFill:
    case OnboardingSymbol::lockShield: {
        // This is the body of the plain lock. The shield case replaces it with a smaller one that
        // fits inside the outline, and the shackle code below works from whichever body is
        // current.
        QRectF body(r.left() + s * 0.18, r.top() + s * 0.45, s * 0.64, s * 0.5);
        if (symbol == OnboardingSymbol::lockShield) {
            QPainterPath shield;
            shield.moveTo(r.center().x(), r.top());
            shield.lineTo(r.right() - s * 0.06, r.top() + s * 0.16);
            shield.cubicTo(r.right() - s * 0.06, r.top() + s * 0.62, r.center().x() + s * 0.2, r.bottom() - s * 0.1,
                           r.center().x(), r.bottom());
            shield.cubicTo(r.center().x() - s * 0.2, r.bottom() - s * 0.1, r.left() + s * 0.06, r.top() + s * 0.62,
                           r.left() + s * 0.06, r.top() + s * 0.16);
            shield.closeSubpath();
            painter.setPen(QPen(colour, line));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shield);
            body = QRectF(r.left() + s * 0.33, r.top() + s * 0.46, s * 0.34, s * 0.26);
        }
        // The shackle is sized from the body's width, so both locks share this code. Its box is
        // 0.9 of that width tall and starts 0.45 above the body, which puts its centre on the
        // body's top edge. With a size of 100 the plain body is 64 wide with its top at 45, so the
        // shackle box runs from 16.2 to 73.8.
        const QRectF shackle(body.left() + body.width() * 0.2, body.top() - body.width() * 0.45, body.width() * 0.6,
                             body.width() * 0.9);
        painter.setPen(QPen(colour, std::max(1.0, body.width() / 7)));
        painter.setBrush(Qt::NoBrush);
        // QPainter counts angles in sixteenths of a degree, counterclockwise from three o'clock,
        // so this is the upper half of the ellipse and its ends meet the body.
        painter.drawArc(shackle, 0, 180 * 16);
        painter.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
        painter.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(body, body.width() * 0.12, body.width() * 0.12);
        break;
    }
    case OnboardingSymbol::checkmarkCircleFill: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        // The tick has to stand out from the disc, so the disc's HSL lightness picks its colour.
        // White (1.0) gets a black tick, while pure green (0.5) gets a white one.
        const QColor tick = colour.lightnessF() > 0.6 ? QColor(0, 0, 0) : QColor(255, 255, 255);
        screenPartsCheckmark(painter, r, tick, line * 1.2);
        break;
    }
    case OnboardingSymbol::uturnBackwardCircle: {
        painter.setPen(QPen(colour, line));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the circle is pulled in by half the stroke to keep the
        // whole line inside the square.
        painter.drawEllipse(r.adjusted(line / 2, line / 2, -line / 2, -line / 2));
        const QRectF turn(r.left() + s * 0.3, r.top() + s * 0.3, s * 0.42, s * 0.36);
        // This starts at six o'clock and goes counterclockwise through three to twelve, giving the
        // right half of the turn. The line after it carries on from the top towards the left,
        // where the arrow head sits.
        painter.drawArc(turn, -90 * 16, 180 * 16);
        painter.drawLine(QPointF(turn.center().x(), turn.top()), QPointF(r.left() + s * 0.3, turn.top()));
        QPainterPath head;
        head.moveTo(r.left() + s * 0.22, turn.top());
        head.lineTo(r.left() + s * 0.36, turn.top() - s * 0.1);
        head.lineTo(r.left() + s * 0.36, turn.top() + s * 0.1);
        head.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(head);
        break;
    }
    }
    // Matches the save at the top, so a widget that paints a symbol among its own content gets
    // back its pen, brush and render hints.
    painter.restore();
}

OnboardingSymbolView::OnboardingSymbolView(OnboardingSymbol symbol, const QColor& colour, int pointSize,
                                           QWidget* parent)
    : QWidget(parent), symbol_(symbol), colour_(colour) {
    setFixedSize(pointSize, pointSize);
    // Mouse events pass through to the widget beneath, so a symbol placed on something clickable
    // does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
    setAccessibleDescription(QString());
}

void OnboardingSymbolView::setColour(const QColor& colour) {
    colour_ = colour;
    update();
}

void OnboardingSymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintOnboardingSymbol(painter, symbol_, QRectF(rect()), colour_);
}

OnboardingIllustrationHolder::OnboardingIllustrationHolder(const char* name, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("onboarding.illustration.") + QString::fromUtf8(name));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The holder becomes the parent of the new illustration and so owns it. Passing null just empties
// the holder.
void OnboardingIllustrationHolder::hold(QWidget* illustration) {
    if (illustration_ != nullptr) {
        layout()->removeWidget(illustration_);
        // Deletion waits for the event loop, so the old picture is hidden now to keep it from
        // showing beside the new one.
        illustration_->hide();
        illustration_->deleteLater();
    }
    illustration_ = illustration;
    if (illustration_ != nullptr) {
        illustration_->setParent(this);
        // The cast relies on the QVBoxLayout installed in the constructor, so the holder's layout
        // must stay of that type.
        static_cast<QVBoxLayout*>(layout())->addWidget(illustration_, 0, Qt::AlignCenter);
        illustration_->show();
    }
    // What the held picture draws below its box is the holder's too.
    setOnboardingDrawnBelow(this, onboardingDrawnBelow(illustration_));
    updateGeometry();
}

OnboardingIllustrationHolder* makeOnboardingStillVaultMark(Executor& main) {
    auto* holder = new OnboardingIllustrationHolder("vault-mark");
    holder->hold(new VaultMarkView(main, 92, VaultMarkPhase::sealed));
    return holder;
}

// The rows layout belongs to the content widget, and the content has no parent until the caller
// places it. Both measures go through DesignStyle::points, and a minimum width of 0 or less sets
// no minimum.
OnboardingStepColumn makeOnboardingStepColumn(int spacing, int minimumWidth) {
    auto* content = new QWidget;
    if (minimumWidth > 0) content->setMinimumWidth(DesignStyle::points(minimumWidth));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(DesignStyle::points(spacing));
    return {content, rows};
}

// Call this once for a screen that has no layout yet, because a QWidget takes only one.
void layOutOnboardingScreen(QWidget* screen, QWidget* illustration, QWidget* content, bool stretchBelow) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingScreenScaffold(illustration, content, screen));
    // The scaffold is added with stretch 0, so this item takes the spare height.
    if (stretchBelow) layout->addStretch(1);
}

QWidget* makeOnboardingSymbolCaption(OnboardingSymbol symbol, QLabel* caption, const QColor& colour, int symbolSize,
                                     QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Equal stretches before and after the pair keep it centred at whatever width the row gets.
    layout->addStretch(1);
    layout->addWidget(new OnboardingSymbolView(symbol, colour, symbolSize, row), 0, Qt::AlignVCenter);
    caption->setParent(row);
    caption->setWordWrap(false);
    // One line at its own width (not the column's).
    caption->setMinimumSize(0, 0);
    caption->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout->addWidget(caption, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

OnboardingDisclosureButton::OnboardingDisclosureButton(const QString& title, const OnboardingPalette& palette,
                                                       QWidget* parent)
    : QAbstractButton(parent), palette_(palette) {
    setText(title);
    setCheckable(true);
    // Tab reaches the button, but a click toggles it without moving the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(screenPartsBadgeFont());
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
    ring_ = new OnboardingFocusRingView(this, palette, OnboardingFocusRing::Shape::roundedRectangle, 7);
}

void OnboardingDisclosureButton::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    ring_->setOnboardingPalette(palette);
    update();
}

// The 18 is the chevron's column, which paintEvent also skips before the title, and the 4 is spare
// room at the end. A title 80 wide and 15 high gives 102 by 21. Change the 18 in both places or
// the text gets cut off.
QSize OnboardingDisclosureButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 18 + 4, metrics.height() + 6};
}

void OnboardingDisclosureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = OnboardingViewSupport::qColor(palette_.accent);
    const double h = height();
    // The chevron: right when closed, down when open.
    QPainterPath chevron;
    // Both chevrons are drawn around this point, 8 by 4 when open and 4 by 8 when closed, so they
    // stay clear of the title at 18.
    const QPointF c(7, h / 2);
    if (isChecked()) {
        chevron.moveTo(c.x() - 4, c.y() - 2);
        chevron.lineTo(c.x(), c.y() + 2);
        chevron.lineTo(c.x() + 4, c.y() - 2);
    } else {
        chevron.moveTo(c.x() - 2, c.y() - 4);
        chevron.lineTo(c.x() + 2, c.y());
        chevron.lineTo(c.x() - 2, c.y() + 4);
    }
    painter.setPen(QPen(accent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    painter.setFont(font());
    painter.drawText(QRectF(18, 0, width() - 18, h), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace velmora
