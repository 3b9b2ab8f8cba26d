#include "app/onboarding/views/ShortcutDemoView.hpp"

#include "app/design/views/DesignStyle.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velmora {

namespace {

namespace paint = OnboardingIllustrationPainting;

QFont shortcutDemoHintFont() { return paint::font(TextStyle::caption2, FontWeight::regular, true); }
QFont shortcutDemoTextFont() { return paint::font(TextStyle::caption, FontWeight::regular, true); }

} // namespace

ShortcutDemoView::ShortcutDemoView(Executor& main, const OnboardingPalette& palette, bool reduceMotion, bool isOpen,
                                   QWidget* parent)
    : QWidget(parent), palette_(palette), model_(main, reduceMotion, isOpen),
      frames_(new OnboardingIllustrationFrames(this, [this] { return model_.isMoving(); })) {
    setObjectName(QStringLiteral("onboarding.shortcut-demo"));
    paint::setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(QString::fromStdString(ShortcutDemoModel::accessibilityLabel()));
    updateAccessibility();
    setFixedSize(sizeHint());
    // The rows stay reachable inside the demo: each reads its key and its text.
    paint::setAccessibleElements(this, [this] {
        std::vector<paint::PaintedElement> rows;
        for (std::size_t i = 0; i < ShortcutDemoModel::rows().size(); ++i) {
            const auto& row = ShortcutDemoModel::rows()[i];
            rows.push_back({QString::fromStdString(row.keyHint + ", " + row.text), rowRect(i)});
        }
        return rows;
    });
}

QRectF ShortcutDemoView::rowRect(std::size_t index) const {
    const QRectF card = cardRect();
    return {card.left() + ShortcutDemoModel::inset,
            card.top() + ShortcutDemoModel::inset + static_cast<double>(index) * (rowHeight() + ShortcutDemoModel::rowSpacing),
            card.width() - 2 * ShortcutDemoModel::inset, rowHeight()};
}

ShortcutDemoView::~ShortcutDemoView() {
    // The rows are read from this widget's model: none once it is going.
    paint::setAccessibleElements(this, {});
}

void ShortcutDemoView::setOpen(bool isOpen) {
    model_.setOpen(isOpen);
    updateAccessibility();
    if (model_.isMoving()) frames_->start();
    update();
}

void ShortcutDemoView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

void ShortcutDemoView::updateAccessibility() { paint::setAccessiblyHidden(this, !model_.isShown()); }

double ShortcutDemoView::rowHeight() const {
    const double line = std::max(QFontMetricsF(shortcutDemoHintFont()).height(), QFontMetricsF(shortcutDemoTextFont()).height());
    return std::ceil(line) + 2 * ShortcutDemoModel::rowPadding;
}

double ShortcutDemoView::cardHeight() const {
    const auto rows = static_cast<double>(ShortcutDemoModel::rows().size());
    return 2 * ShortcutDemoModel::inset + rows * rowHeight() + (rows - 1) * ShortcutDemoModel::rowSpacing;
}

QRectF ShortcutDemoView::cardRect() const {
    const QMarginsF room = paint::shadowRoom();
    return {room.left(), room.top(), ShortcutDemoModel::width, cardHeight()};
}

QSize ShortcutDemoView::sizeHint() const {
    const QRectF card = cardRect();
    const QMarginsF room = paint::shadowRoom();
    return {static_cast<int>(std::ceil(card.right() + room.right())),
            static_cast<int>(std::ceil(card.bottom() + room.bottom() + ShortcutDemoModel::hiddenOffsetY))};
}

bool ShortcutDemoView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A change of colour scheme redraws the shadow (and the mark's colours).
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

void ShortcutDemoView::paintEvent(QPaintEvent*) {
    const ShortcutDemoPose pose = model_.pose();
    if (pose.opacity <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setOpacity(pose.opacity);
    const QRectF card = cardRect();
    painter.translate(card.center() + QPointF(0, pose.offsetY));
    painter.scale(pose.scale, pose.scale);
    painter.translate(-card.center());

    shadow_.paint(painter, card, ShortcutDemoModel::cornerRadius, DesignStyle::colorSchemeOf(this), devicePixelRatioF());
    paint::paintCard(painter, card, ShortcutDemoModel::cornerRadius, palette_);

    const QFont hintFont = shortcutDemoHintFont();
    const QFont textFont = shortcutDemoTextFont();
    for (std::size_t i = 0; i < ShortcutDemoModel::rows().size(); ++i) {
        const auto& row = ShortcutDemoModel::rows()[i];
        const QRectF rowRect = this->rowRect(i);
        if (row.isSelected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paint::color(palette_.btnFill));
            painter.drawPath(paint::roundedRect(rowRect, ShortcutDemoModel::selectedRowRadius));
        }
        const QRectF inner = rowRect.adjusted(ShortcutDemoModel::rowPadding, ShortcutDemoModel::rowPadding,
                                              -ShortcutDemoModel::rowPadding, -ShortcutDemoModel::rowPadding);
        const QString hint = QString::fromStdString(row.keyHint);
        painter.setFont(hintFont);
        painter.setPen(row.isSelected ? paint::color(palette_.btnLabel, 0.85) : paint::color(palette_.muted));
        const double hintWidth = QFontMetricsF(hintFont).horizontalAdvance(hint);
        painter.drawText(QRectF(inner.left(), inner.top(), hintWidth + 1, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         hint);
        const QRectF textRect(inner.left() + hintWidth + ShortcutDemoModel::rowSpacingInside, inner.top(),
                              inner.width() - hintWidth - ShortcutDemoModel::rowSpacingInside, inner.height());
        painter.setFont(textFont);
        painter.setPen(row.isSelected ? paint::color(palette_.btnLabel) : paint::color(palette_.bodyText));
        const QString text = QFontMetricsF(textFont).elidedText(QString::fromStdString(row.text), Qt::ElideRight,
                                                                textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

} // namespace velmora
