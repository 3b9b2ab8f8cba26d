/*
 * Lays out and paints a tip bubble that spans its parent's width while its card takes a fixed 300
 * pixels of it. showBelow chooses the card's and the arrow's position and writes the card's into
 * the layout margins, so the grid's contents land on the card that paintEvent draws. cardX_ ties
 * these together: margins, card rectangle and arrow all derive from it, and a resize may move it.
 * An event filter on the window hides the bubble along with the window.
 */
#include "app/popup/views/MultiClipPasteTipView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace velmora {

namespace {

constexpr int tipBubbleWidth = 300;
constexpr int tipCornerRadius = 10;
// Space left under the card, before the list.
constexpr int tipBottomGap = 6;
// The card's own insets around its grid of symbol, texts and close button.
constexpr int tipInsetLeft = 14;
constexpr int tipInsetTop = 12;
constexpr int tipInsetRight = 10;
constexpr int tipInsetBottom = 14;

} // namespace

MultiClipPasteTipView::MultiClipPasteTipView(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(MultiClipPasteTip::title));
    setAccessibleDescription(QString::fromLatin1(MultiClipPasteTip::message));
    auto* grid = new QGridLayout(this);
    // The arrow's height is added above the card and the gap to the list below it, giving margins
    // of 12 + 7 = 19 and 14 + 6 = 20.
    grid->setContentsMargins(tipInsetLeft, tipInsetTop + arrowHeight, tipInsetRight, tipInsetBottom + tipBottomGap);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    symbol_ = new QLabel(this);
    symbol_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Spans both rows, so the message lines up under the title and not under the symbol.
    grid->addWidget(symbol_, 0, 0, 2, 1, Qt::AlignTop);
    title_ = new QLabel(QString::fromLatin1(MultiClipPasteTip::title), this);
    title_->setFont(DesignStyle::font(FontSpec::style(TextStyle::headline)));
    grid->addWidget(title_, 0, 1);
    message_ = new QLabel(QString::fromLatin1(MultiClipPasteTip::message), this);
    message_->setWordWrap(true);
    message_->setFont(DesignStyle::font(FontSpec::style(TextStyle::subheadline)));
    grid->addWidget(message_, 1, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("velmora-popup.multi-clip-tip.close"));
    close_->setAutoRaise(true);
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close tip"));
    close_->setIconSize(QSize(12, 12));
    grid->addWidget(close_, 0, 2, Qt::AlignTop | Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    connect(close_, &QToolButton::clicked, this, [this] {
        hide();
        if (onClose) onClose();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Has to follow the creation of the children, since restyle writes to the symbol, the message
    // and the close button.
    restyle();
    // Hidden explicitly, as a child widget would otherwise appear as soon as its parent is shown;
    // showBelow brings it up.
    hide();
}

QSize MultiClipPasteTipView::sizeHint() const {
    // The height the card's grid needs at the card's width; the bubble is as wide as its column.
    const QMargins margins = layout()->contentsMargins();
    // Taking the card's insets off the margins leaves the space outside the card. With that added,
    // the contents are measured at 300 - 14 - 10 = 276, however wide the column is.
    const int gridWidth = tipBubbleWidth + margins.left() + margins.right() - tipInsetLeft - tipInsetRight;
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(gridWidth)
                                                     : layout()->sizeHint().height();
    return {tipBubbleWidth + 2 * 8, height};
}

// A minimum width of 0 means the tip does not force its column to be wider; only the height is
// insisted on.
QSize MultiClipPasteTipView::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRect MultiClipPasteTipView::cardRect() const {
    return {cardX_, arrowHeight, tipBubbleWidth, height() - arrowHeight - tipBottomGap};
}

void MultiClipPasteTipView::showBelow(QWidget* anchor) {
    if (parentWidget() == nullptr || anchor == nullptr) return;
    // The bubble spans its column (a hidden one has no size of its own yet): the card goes
    // under the anchor's middle, kept 8 points inside the column.
    QWidget* column = parentWidget();
    const int span = column->width();
    // Both points are mapped to the window, so their difference is the anchor's middle in the
    // column's coordinates even when the anchor is not a child of the column.
    const int anchorX = anchor->mapTo(window(), QPoint(anchor->width() / 2, 0)).x() - column->mapTo(window(), QPoint(0, 0)).x();
    // In a column 400 wide with the anchor's middle at 350, the card would start at 200 but is
    // held to 400 - 300 - 8 = 92. The inner max keeps the upper bound from falling below 8 in a
    // narrow column, which std::clamp does not allow.
    cardX_ = std::clamp(anchorX - tipBubbleWidth / 2, 8, std::max(8, span - tipBubbleWidth - 8));
    // Limits of 17 and 283 keep the arrow's base, 7 to either side of its tip, clear of the
    // rounded corners. In the same example the tip lies at 350 - 92 = 258.
    arrowX_ = std::clamp(anchorX - cardX_, tipCornerRadius + arrowHeight, tipBubbleWidth - tipCornerRadius - arrowHeight);
    layout()->setContentsMargins(cardX_ + tipInsetLeft, tipInsetTop + arrowHeight,
                                 std::max(0, span - cardX_ - tipBubbleWidth) + tipInsetRight,
                                 tipInsetBottom + tipBottomGap);
    // Comes after the margins are set, because sizeHint reads them back.
    setFixedHeight(sizeHint().height());
    // Removed before it is added, so repeated calls leave a single filter on the window.
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    show();
    update();
}

void MultiClipPasteTipView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The column was resized (the window widened or narrowed): the card keeps inside it, and its
    // text keeps to the card's width whatever the column's width was when it was placed.
    if (width() < cardX_ + tipBubbleWidth + 8 && cardX_ > 8) cardX_ = std::max(8, width() - tipBubbleWidth - 8);
    // A column shrinking from 400 to 380 has just moved a card at 92 to 72. The margins follow it,
    // and the right one takes up all width beyond the card; arrowX_ is relative to the card, so
    // the arrow moves along.
    layout()->setContentsMargins(cardX_ + tipInsetLeft, tipInsetTop + arrowHeight,
                                 std::max(0, width() - cardX_ - tipBubbleWidth) + tipInsetRight,
                                 tipInsetBottom + tipBottomGap);
}

bool MultiClipPasteTipView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Hide) hide();
    // False lets the window go on to handle the event itself.
    return false;
}

void MultiClipPasteTipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset centres the one-pixel outline on whole pixels.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, tipCornerRadius, tipCornerRadius);
    QPainterPath arrow;
    const double tip = cardX_ + arrowX_;
    // The arrow's base lies one pixel inside the card, so the two shapes overlap and united gives
    // one outline with no line across the joint.
    arrow.moveTo(tip - arrowHeight, card.top() + 1);
    arrow.lineTo(tip, 0.5);
    arrow.lineTo(tip + arrowHeight, card.top() + 1);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.16);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawPath(shape);
}

void MultiClipPasteTipView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (DesignStyle::isRestyleEvent(event)) restyle();
}

// The pixmap, the icon and the message colour are fixed values made from the current style, so
// they have to be made anew on each restyle event. The palette is set on the label and not on this
// widget, so the change does not come back through changeEvent.
void MultiClipPasteTipView::restyle() {
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    const QColor accent = DesignStyle::toQColor(PopupStyles::resolvedAccent(scheme));
    const int side = SymbolIcons::symbolSize(DesignStyle::font(FontSpec::style(TextStyle::title2)));
    symbol_->setPixmap(SymbolIcons::pixmap(MultiClipPasteTip::symbolName, QSize(side, side), accent, devicePixelRatioF()));
    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.7);
    close_->setIcon(SymbolIcons::icon("xmark", secondary));
    QPalette messagePalette = message_->palette();
    messagePalette.setColor(QPalette::WindowText, secondary);
    message_->setPalette(messagePalette);
}

} // namespace velmora
