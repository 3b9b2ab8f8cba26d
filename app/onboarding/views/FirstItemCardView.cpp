/*
 * Paints one card that shows the newest history clip, or an invitation when there is none. Showing
 * the widget makes the model take a new snapshot, then sizes the widget to what was found, then
 * starts the frames; hiding it stops both. Painting reads opacity, vertical offset and text from
 * the model and keeps no copy of them. The height arithmetic and the painting use the same
 * constants and fonts, so a change to one has to be matched in the other.
 */
#include "app/onboarding/views/FirstItemCardView.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/security/protection/ScreenCaptureProtection.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>

#include <cmath>

namespace velmora {

namespace {

namespace paint = OnboardingIllustrationPainting;

constexpr double firstItemCorner = 20;
constexpr double firstItemInset = 16;
constexpr double firstItemEmptyInset = 20;
constexpr double firstItemSpacing = 12;
constexpr double firstItemLineSpacing = 4;
constexpr double firstItemEmptySpacing = 8;
constexpr double firstItemSymbolSize = 18;

QFont firstItemBadgeFont() { return paint::font(10, FontWeight::semibold, true); }
QFont firstItemSecretFont() { return paint::font(TextStyle::callout, FontWeight::regular, true); }
QFont firstItemTextFont() { return paint::font(13); }
QFont firstItemCaptionFont() { return paint::font(10); }
QFont firstItemEmptyFont() { return paint::font(12); }

// Rounding up keeps a fractional font height from being cut: a height of 15.2 reserves 16.
// Measuring and painting both go through here, so their boxes agree.
double firstItemLine(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

} // namespace

// The relayout() here comes before the snapshot taken in showEvent(), so the size it sets is
// provisional until then. The test given to frames_ counts pending beats as well as movement,
// because nothing moves yet during the wait before the drop.
FirstItemCardView::FirstItemCardView(Executor& main, NewestHistoryClip newest, const OnboardingPalette& palette,
                                     bool reduceMotion, FirstItemCardModel::OnSnapshot onSnapshot, QWidget* parent)
    : QWidget(parent), palette_(palette), model_(main, std::move(newest), reduceMotion, std::move(onSnapshot)),
      frames_(new OnboardingIllustrationFrames(this, [this] { return model_.isMoving() || model_.pendingBeats() > 0; })) {
    setObjectName(QStringLiteral("onboarding.first-item-card"));
    paint::setAccessibleRole(this, QAccessible::StaticText);
    relayout();
}

FirstItemCardView::~FirstItemCardView() = default;

void FirstItemCardView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

// The height follows from the model's state, so a change of that state needs a relayout() after
// it. With a 15-high text line the empty card is 2 * 20 + 18 + 8 + 15 = 81.
double FirstItemCardView::cardHeight() const {
    if (!model_.hasContent()) {
        return 2 * firstItemEmptyInset + firstItemSymbolSize + firstItemEmptySpacing + firstItemLine(firstItemEmptyFont());
    }
    const double content = firstItemLine(model_.isSensitive() ? firstItemSecretFont() : firstItemTextFont()) +
                           firstItemLineSpacing + firstItemLine(firstItemCaptionFont());
    // The 8 is the badge's vertical padding and must match badgeRect in paintEvent(). Badge and
    // text stand side by side, so the taller one sets the height, not their sum.
    const double badge = model_.isSensitive() ? firstItemLine(firstItemBadgeFont()) + 8 : 0;
    return 2 * firstItemInset + std::max(content, badge);
}

// Leaves out the drop's current offset, which paintEvent() adds itself, so the layout holds still
// while the card falls.
QRectF FirstItemCardView::cardRect() const {
    const QMarginsF room = paint::shadowRoom();
    return {room.left(), room.top() + FirstItemCardModel::dropHeight, FirstItemCardModel::maxWidth, cardHeight()};
}

void FirstItemCardView::relayout() {
    const QRectF card = cardRect();
    const QMarginsF room = paint::shadowRoom();
    setFixedSize(static_cast<int>(std::ceil(card.right() + room.right())),
                 static_cast<int>(std::ceil(card.bottom() + room.bottom())));
    // The shadow falls below the card and takes no room of its own.
    setOnboardingDrawnBelow(this, height() - static_cast<int>(std::ceil(card.bottom())));
    setAccessibleName(QString::fromStdString(model_.accessibilityLabel()));
}

void FirstItemCardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The card shows the user's clipboard; this desktop cannot keep a window out of captures,
    // which the call logs once.
    ScreenCaptureProtection::excludeFromScreenCapture();
    // The snapshot has to come before relayout(), which reads from the model whether there is
    // content, whether it is sensitive and which label to announce. The other way round, the
    // widget would keep the height and label of its earlier state.
    model_.snapshotAndDrop();
    relayout();
    frames_->start();
}

void FirstItemCardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.disappear();
    frames_->stop();
}

bool FirstItemCardView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A change of colour scheme redraws the shadow (and the mark's colours).
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

void FirstItemCardView::paintEvent(QPaintEvent*) {
    const double opacity = model_.opacity();
    if (opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(opacity);
    // Everything below is placed from this shifted rectangle, so shadow, card and contents fall as
    // one piece while the widget stays where it is.
    const QRectF card = cardRect().translated(0, model_.offsetY());
    shadow_.paint(painter, card, firstItemCorner, DesignStyle::colorSchemeOf(this), devicePixelRatioF());
    paint::paintCard(painter, card, firstItemCorner, palette_);

    if (!model_.hasContent()) {
        const QRectF inner = card.adjusted(firstItemEmptyInset, firstItemEmptyInset, -firstItemEmptyInset, -firstItemEmptyInset);
        const QColor muted = paint::color(palette_.muted);
        const QSize symbol(static_cast<int>(firstItemSymbolSize), static_cast<int>(firstItemSymbolSize));
        painter.drawPixmap(QPointF(inner.center().x() - firstItemSymbolSize / 2, inner.top()),
                           SymbolIcons::pixmap("clipboard", symbol, muted, devicePixelRatioF()));
        painter.setFont(firstItemEmptyFont());
        painter.setPen(muted);
        painter.drawText(QRectF(inner.left(), inner.top() + firstItemSymbolSize + firstItemEmptySpacing, inner.width(),
                                firstItemLine(firstItemEmptyFont())),
                         Qt::AlignHCenter | Qt::AlignVCenter, QString::fromUtf8(FirstItemCardModel::emptyText));
        return;
    }

    QRectF inner = card.adjusted(firstItemInset, firstItemInset, -firstItemInset, -firstItemInset);
    if (model_.isSensitive()) {
        const QFont badgeFont = firstItemBadgeFont();
        const QString badge = QString::fromUtf8(FirstItemCardModel::secretBadge);
        const QRectF badgeRect(inner.left(), inner.top(), QFontMetricsF(badgeFont).horizontalAdvance(badge) + 16,
                               firstItemLine(badgeFont) + 8);
        painter.setFont(badgeFont);
        paint::paintSecretBadge(painter, badgeRect, badge, palette_);
        // Text and caption take what the badge leaves. On a 300-wide card inner is 268 wide; a
        // badge text 40 wide makes a 56-wide badge, and after the gap of 12 there are 200 left.
        inner.setLeft(badgeRect.right() + firstItemSpacing);
    }
    const QFont textFont = model_.isSensitive() ? firstItemSecretFont() : firstItemTextFont();
    const double textLine = firstItemLine(textFont);
    painter.setFont(textFont);
    painter.setPen(paint::color(model_.isSensitive() ? palette_.amberText : palette_.bodyText));
    QString line = QString::fromStdString(model_.shownText());
    // drawText() would break at a newline and push the rest out of the one-line box, so the clip
    // is flattened before it is measured and shortened.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString shown = QFontMetricsF(textFont).elidedText(line, Qt::ElideRight, inner.width());
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), textLine), Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter.setFont(firstItemCaptionFont());
    painter.setPen(paint::color(palette_.muted));
    painter.drawText(QRectF(inner.left(), inner.top() + textLine + firstItemLineSpacing, inner.width(),
                            firstItemLine(firstItemCaptionFont())),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(FirstItemCardModel::caption));
}

} // namespace velmora
