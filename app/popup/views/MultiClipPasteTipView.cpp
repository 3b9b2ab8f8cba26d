#include "app/popup/views/MultiClipPasteTipView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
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

} // namespace

MultiClipPasteTipView::MultiClipPasteTipView(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(MultiClipPasteTip::title));
    setAccessibleDescription(QString::fromLatin1(MultiClipPasteTip::message));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 12 + arrowHeight, 10, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    symbol_ = new QLabel(this);
    symbol_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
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
    // A soft shadow lifts the bubble off the list beneath it.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    restyle();
    hide();
}

QSize MultiClipPasteTipView::sizeHint() const {
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(tipBubbleWidth)
                                                     : layout()->sizeHint().height();
    return {tipBubbleWidth, height};
}

void MultiClipPasteTipView::showBelow(QWidget* anchor) {
    QWidget* root = parentWidget();
    if (root == nullptr || anchor == nullptr) return;
    const QSize size = sizeHint();
    const QPoint anchorBottom = anchor->mapTo(root, QPoint(anchor->width() / 2, anchor->height()));
    const int x = std::clamp(anchorBottom.x() - size.width() / 2, 8, std::max(8, root->width() - size.width() - 8));
    arrowX_ = std::clamp(anchorBottom.x() - x, tipCornerRadius + arrowHeight, size.width() - tipCornerRadius - arrowHeight);
    setGeometry(x, anchorBottom.y() + 2, size.width(), size.height());
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    show();
    raise();
}

bool MultiClipPasteTipView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Hide) hide();
    return false;
}

void MultiClipPasteTipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, arrowHeight + 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, tipCornerRadius, tipCornerRadius);
    QPainterPath arrow;
    arrow.moveTo(arrowX_ - arrowHeight, card.top() + 1);
    arrow.lineTo(arrowX_, 0.5);
    arrow.lineTo(arrowX_ + arrowHeight, card.top() + 1);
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
