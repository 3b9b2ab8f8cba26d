/*
 * Paints the emblem in the canvas units of VaultMarkGeometry and lets one painter transform carry
 * those units to the wanted size. The widget keeps only its size, the pose model and a frame
 * driver: showing it settles the model, the driver is started if that leaves the model moving, and
 * each paint reads the model's current pose. Since paintMark is static and takes its frame, pose
 * and scheme as arguments, the same drawing can go to any painter without a widget. The paint
 * order is part of the picture, because later shapes cover earlier ones.
 */
#include "app/onboarding/views/VaultMarkView.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/OnboardingIllustrationPainting.hpp"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QShowEvent>

#include <cmath>

namespace velmora {

namespace {

namespace paint = OnboardingIllustrationPainting;
using Geometry = VaultMarkGeometry;

QPainterPath vaultClaspPath() {
    QPainterPath path;
    // With the odd-even rule, an area enclosed by two nested outlines stays empty, whichever way
    // the outlines run.
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& element : Geometry::claspPath()) {
        using Kind = Geometry::PathElement::Kind;
        switch (element.kind) {
        case Kind::moveTo: path.moveTo(element.x[0], element.y[0]); break;
        case Kind::lineTo: path.lineTo(element.x[0], element.y[0]); break;
        case Kind::cubicTo:
            path.cubicTo(element.x[0], element.y[0], element.x[1], element.y[1], element.x[2], element.y[2]);
            break;
        case Kind::close: path.closeSubpath(); break;
        }
    }
    return path;
}

// The path does not depend on size, scheme or pose, so it is built on first use and then shared by
// every paint.
const QPainterPath& vaultClasp() {
    static const QPainterPath path = vaultClaspPath();
    return path;
}

QRectF vaultCentred(double cx, double cy, double width, double height) {
    return {cx - width / 2.0, cy - height / 2.0, width, height};
}

// The end points are in the coordinates the painter has when the shape is filled, so a gradient
// moves, turns and scales with its shape.
QLinearGradient vaultJade(const VaultMarkColors& colors, QPointF from, QPointF to) {
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, paint::color(colors.jadeStart));
    gradient.setColorAt(1, paint::color(colors.jadeEnd));
    return gradient;
}

} // namespace

// The frame driver's callback reads model_, which is declared before frames_ and so is already
// built when the driver receives it.
VaultMarkView::VaultMarkView(Executor& main, double size, VaultMarkPhase restingPhase, bool animateEntrance,
                             bool reduceMotion, QWidget* parent)
    : QWidget(parent), size_(size), model_(main, restingPhase, animateEntrance, reduceMotion),
      frames_(new OnboardingIllustrationFrames(this, [this] { return model_.isMoving(); })) {
    setObjectName(QStringLiteral("onboarding.vault-mark"));
    const QRectF frame = markFrame();
    // Both sides are rounded up so that a fractional size loses no edge. The height runs to the
    // frame's bottom, which takes in the room above the mark: for a size of 86, the frame is 93
    // high and the widget is the overhang plus 93.
    setFixedSize(static_cast<int>(std::ceil(frame.width())), static_cast<int>(std::ceil(frame.bottom())));
    paint::setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(QString::fromStdString(model_.accessibilityLabel()));
}

VaultMarkView::~VaultMarkView() = default;

QRectF VaultMarkView::markFrame() const {
    // The overhang is turned from canvas units into widget units and rounded up, so the frame
    // starts on a whole unit and never has less room than the geometry asks for.
    const double overhang = std::ceil(Geometry::claspOverhang * size_ / Geometry::canvasWidth);
    return {0, overhang, size_, Geometry::heightFor(size_)};
}

void VaultMarkView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Settling comes first because it decides whether there is any motion; the driver is not
    // started for a mark that is already at rest.
    model_.settle();
    if (model_.isMoving()) frames_->start();
}

bool VaultMarkView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A change of colour scheme redraws the shadow (and the mark's colours).
    if (DesignStyle::isRestyleEvent(event)) update();
    return handled;
}

void VaultMarkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The scheme is looked up at each paint, which is why a plain update() is enough after a
    // restyle.
    paintMark(painter, markFrame(), model_.pose(), DesignStyle::colorSchemeOf(this));
}

void VaultMarkView::paintMark(QPainter& painter, const QRectF& frame, const VaultMarkPose& pose, ColorScheme scheme) {
    const VaultMarkColors colors = VaultMarkColors::of(scheme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.topLeft());
    // Only the frame's width sets the scale, for both axes: a frame 86 wide gives 0.5, and its
    // height is not consulted.
    const double scale = frame.width() / Geometry::canvasWidth;
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);

    // Body.
    const QRectF body = vaultCentred(Geometry::bodyCenterX, Geometry::bodyCenterY, Geometry::bodyWidth,
                                     Geometry::bodyHeight);
    painter.setBrush(vaultJade(colors, body.topLeft(), body.bottomLeft()));
    painter.drawPath(paint::roundedRect(body, Geometry::bodyRadius));

    // Dial face.
    const QPointF dial(Geometry::dialCenterX, Geometry::dialCenterY);
    painter.setBrush(paint::color(colors.markCut));
    painter.drawEllipse(dial, Geometry::dialDiameter / 2, Geometry::dialDiameter / 2);

    // Graduations, turned with the dial.
    painter.save();
    painter.translate(dial);
    painter.rotate(pose.dialRotation);
    painter.setBrush(paint::color(colors.tick));
    // One tick is built upright above the origin, which now lies at the dial's centre, so turning
    // the painter is all it takes to place the others.
    const QPainterPath tick = paint::capsule(QRectF(-Geometry::graduationWidth / 2,
                                                    -Geometry::graduationDistance - Geometry::graduationHeight / 2,
                                                    Geometry::graduationWidth, Geometry::graduationHeight));
    for (int i = 0; i < Geometry::graduationCount; ++i) {
        painter.drawPath(tick);
        // The turns add up over the loop to one full circle; with 8 ticks each step would be 45
        // degrees. Writing 360.0 keeps the division from dropping a fraction.
        painter.rotate(360.0 / Geometry::graduationCount);
    }
    painter.restore();

    // Hub glow.
    if (pose.hubGlow > 0) {
        QRadialGradient glow(dial, Geometry::glowDiameter / 2);
        glow.setColorAt(0, paint::color(OnboardingPalette::welcomeWash(), 0.5));
        glow.setColorAt(1, Qt::transparent);
        painter.save();
        // Opacity must lie between 0 and 1, so a pose that overshoots, say 1.1, is drawn at 1. The
        // inner save and restore keep this opacity off the hub and clasp.
        painter.setOpacity(std::clamp(pose.hubGlow, 0.0, 1.0));
        painter.setBrush(glow);
        painter.drawEllipse(dial, Geometry::glowDiameter / 2, Geometry::glowDiameter / 2);
        painter.restore();
    }

    // Hub.
    const double hubRadius = Geometry::hubDiameter / 2 * pose.hubScale;
    // The gradient's ends follow the scaled radius, so the shading runs corner to corner of the
    // hub at every hubScale.
    painter.setBrush(vaultJade(colors, dial - QPointF(hubRadius, hubRadius), dial + QPointF(hubRadius, hubRadius)));
    painter.drawEllipse(dial, hubRadius, hubRadius);

    // Collar.
    painter.setBrush(paint::color(colors.markCut));
    painter.drawPath(paint::roundedRect(vaultCentred(Geometry::collarCenterX, Geometry::collarCenterY,
                                                     Geometry::collarWidth, Geometry::collarHeight),
                                        Geometry::collarRadius));

    // Clasp: lifted, then turned about its own bottom centre.
    painter.save();
    // The y axis points down, so a negative claspLift raises the clasp.
    const QPointF claspOrigin(Geometry::claspCenterX - Geometry::claspWidth / 2,
                              Geometry::claspCenterY - Geometry::claspHeight / 2 + pose.claspLift);
    const QPointF bottomCentre = claspOrigin + QPointF(Geometry::claspWidth / 2, Geometry::claspHeight);
    painter.translate(bottomCentre);
    painter.rotate(pose.claspRotation);
    // Read from the clasp's side, this places its own box at claspOrigin relative to the pivot,
    // then the rotation and the first translation apply. The box's bottom centre lands on the
    // pivot at any angle, so that point stays put while the clasp turns.
    painter.translate(-bottomCentre + claspOrigin);
    painter.setBrush(vaultJade(colors, QPointF(0, 0), QPointF(0, Geometry::claspHeight)));
    painter.drawPath(vaultClasp());
    painter.restore();

    painter.restore();
}

} // namespace velmora
