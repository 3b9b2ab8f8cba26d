#include "app/onboarding/views/SecuritySealView.hpp"

#include "app/onboarding/views/OnboardingIllustrationPainting.hpp"

#include <QPainter>
#include <QShowEvent>

namespace velmora {

namespace {

namespace paint = OnboardingIllustrationPainting;
using Seal = SecuritySealGeometry;

} // namespace

SecuritySealView::SecuritySealView(Executor& main, const OnboardingPalette& palette, bool reduceMotion,
                                   QWidget* parent)
    : QWidget(parent), palette_(palette), model_(main, reduceMotion),
      frames_(new OnboardingIllustrationFrames(this, [this] { return model_.isMoving(); })) {
    setObjectName(QStringLiteral("onboarding.security-seal"));
    setFixedSize(static_cast<int>(Seal::width), static_cast<int>(Seal::height));
    paint::setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(QString::fromStdString(SecuritySealModel::accessibilityLabel()));
}

SecuritySealView::~SecuritySealView() = default;

void SecuritySealView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

void SecuritySealView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.appear();
    if (model_.isMoving()) frames_->start();
}

void SecuritySealView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSeal(painter, QPointF(0, 0), model_.pose(), palette_);
}

void SecuritySealView::paintSeal(QPainter& painter, const QPointF& origin, const SecuritySealPose& pose,
                                 const OnboardingPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin + QPointF(Seal::width / 2, Seal::height / 2));
    enclaveOutline(painter, palette);
    sealingItem(painter, pose, palette);
    padlock(painter, pose, palette);
    painter.restore();
}

void SecuritySealView::enclaveOutline(QPainter& painter, const OnboardingPalette& palette) {
    // The outline, its stroke centred on the edge, and two rows of pins standing out of its sides.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(paint::color(OnboardingPalette::jade()), Seal::outlineLine));
    painter.drawPath(paint::roundedRect(QRectF(-Seal::outlineWidth / 2, -Seal::outlineHeight / 2, Seal::outlineWidth,
                                               Seal::outlineHeight),
                                        Seal::outlineRadius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::color(palette.brandBorder));
    for (const double above : Seal::pinRowAbove) {
        const double y = -above - Seal::pinHeight / 2;
        painter.drawPath(paint::capsule(QRectF(-Seal::pinRowWidth / 2, y, Seal::pinWidth, Seal::pinHeight)));
        painter.drawPath(
            paint::capsule(QRectF(Seal::pinRowWidth / 2 - Seal::pinWidth, y, Seal::pinWidth, Seal::pinHeight)));
    }
}

void SecuritySealView::sealingItem(QPainter& painter, const SecuritySealPose& pose, const OnboardingPalette& palette) {
    if (pose.itemOpacity <= 0) return;
    painter.save();
    painter.setOpacity(pose.itemOpacity);
    painter.translate(0, pose.itemOffsetY);
    painter.setBrush(paint::color(palette.chipFill));
    painter.setPen(QPen(paint::color(OnboardingPalette::jade()), Seal::itemLine));
    painter.drawPath(paint::roundedRect(
        QRectF(-Seal::itemWidth / 2, -Seal::itemHeight / 2, Seal::itemWidth, Seal::itemHeight), Seal::itemRadius));
    painter.restore();
}

void SecuritySealView::padlock(QPainter& painter, const SecuritySealPose& pose, const OnboardingPalette& palette) {
    if (pose.padlockOpacity <= 0) return;
    painter.save();
    painter.setOpacity(pose.padlockOpacity);
    painter.translate(0, pose.padlockOffsetY);
    painter.scale(pose.padlockScale, pose.padlockScale);
    const QColor accent = paint::color(palette.accent);
    // The shackle: the upper half of a circle of radius 6 whose 16 × 16 box is moved 7 up.
    painter.setPen(QPen(accent, Seal::shackleLine, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath arc;
    const QRectF circle(-Seal::shackleRadius, -Seal::shackleBoxUp - Seal::shackleRadius, 2 * Seal::shackleRadius,
                        2 * Seal::shackleRadius);
    arc.arcMoveTo(circle, 180);
    arc.arcTo(circle, 180, -180);
    painter.drawPath(arc);
    // The body, moved 4 down.
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawPath(paint::roundedRect(QRectF(-Seal::padlockWidth / 2, Seal::bodyDown - Seal::bodyHeight / 2,
                                               Seal::padlockWidth, Seal::bodyHeight),
                                        Seal::bodyRadius));
    painter.restore();
}

} // namespace velmora
