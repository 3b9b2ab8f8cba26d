/*
 * Supplies the onboarding views with motion settings, colours, rounded shapes, a value animator
 * and an overlay that tracks another widget. The animator runs a timeline from 0 to 1, turns each
 * fraction into seconds on a curve and passes the resulting value to a callback. The overlay
 * filters its target's events and copies its geometry, visibility and place in the stack. Its
 * constructor does not place it, so follow has to be called once the subclass is built.
 */
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/OnboardingControls.hpp"
#include "platform/qt/DesktopAnimationSetting.hpp"

#include <QEvent>
#include <QPalette>
#include <QPainterPath>
#include <QRectF>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace OnboardingViewSupport {

bool reduceMotionOf(const QWidget* widget) {
    const QVariant value = DesignStyle::environmentValue(widget, reduceMotionKey);
    // A widget with no value for the key counts as not reducing motion.
    return value.isValid() && value.toBool();
}

void setReduceMotion(QWidget* widget, bool reduce) { DesignStyle::setEnvironmentValue(widget, reduceMotionKey, reduce); }

void followDesktopAnimationSetting(QWidget* root, DesktopAnimationSetting& setting) {
    if (root == nullptr) return;
    // The signal only reports later changes, so the present value is set here first.
    setReduceMotion(root, setting.reducesMotion());
    // `root` is also the context object: the connection ends when it is destroyed, and the lambda
    // never runs with a dangling pointer to it.
    QObject::connect(&setting, &DesktopAnimationSetting::changed, root,
                     [root, setting = &setting] { setReduceMotion(root, setting->reducesMotion()); });
}

void onboardingButtonLabel(QWidget* label, const OnboardingPalette& palette) {
    if (label == nullptr) return;
    label->setFont(DesignStyle::font(OnboardingButtonMetrics::of(OnboardingButtonKind::primary).font));
    // Widgets draw their text in different roles, a QLabel in WindowText and a button in
    // ButtonText, so all three roles get the same colour.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, qColor(palette.btnLabel));
    colours.setColor(QPalette::ButtonText, qColor(palette.btnLabel));
    colours.setColor(QPalette::Text, qColor(palette.btnLabel));
    label->setPalette(colours);
}

OnboardingPalette paletteOf(const QWidget* widget) {
    const DesignEnvironment environment = DesignStyle::environmentOf(widget);
    return OnboardingPalette::current(environment.colorScheme, environment.contrast);
}

QColor qColor(const RGBAColor& color) { return DesignStyle::toQColor(color); }

// `t` may lie outside 0 to 1, as when a curve overshoots. The clamp then keeps each channel in the
// range setRgbF accepts: from 0.5 to 1.0 at t = 1.2 the sum is 1.1, which becomes 1.0.
QColor mixed(const QColor& from, const QColor& to, double t) {
    const auto channel = [t](double a, double b) { return a + (b - a) * t; };
    QColor result;
    result.setRgbF(static_cast<float>(std::clamp(channel(from.redF(), to.redF()), 0.0, 1.0)),
                   static_cast<float>(std::clamp(channel(from.greenF(), to.greenF()), 0.0, 1.0)),
                   static_cast<float>(std::clamp(channel(from.blueF(), to.blueF()), 0.0, 1.0)),
                   static_cast<float>(std::clamp(channel(from.alphaF(), to.alphaF()), 0.0, 1.0)));
    return result;
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    // A corner runs from 1.28 r along one side to 1.28 r along the other, its control points
    // 0.354 r from the vertex: the same middle as a circular corner of radius r, with a gentler
    // start.
    const double reach = std::min({radius * 1.28, rect.width() / 2.0, rect.height() / 2.0});
    // Only a radius of zero or less leads here, because an empty rectangle has already returned.
    if (reach <= 0) {
        path.addRect(rect);
        return path;
    }
    // Scaled from `reach` and not from the radius, so a shortened corner keeps its shape. For a
    // radius of 10 in a rectangle of 100 by 20, reach is the least of 12.8, 50 and 10, so 10, and
    // control is about 2.77.
    const double control = reach * (0.354 / 1.28);
    const double l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    // Both control points lie on the sides that meet here, so the curve leaves one side and joins
    // the other without a kink. The other three corners work the same way.
    path.cubicTo(r - control, t, r, t + control, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - control, r - control, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + control, b, l, b - control, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + control, l + control, t, l + reach, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    // Half the shorter side makes the ends semicircles: 60 by 20 gives a radius of 10.
    const double radius = std::min(rect.width(), rect.height()) / 2.0;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace OnboardingViewSupport

// --- OnboardingAnimator ----------------------------------------------------------------------------

OnboardingAnimator::OnboardingAnimator(double initial, std::function<void(double)> apply, QObject* parent)
    : QObject(parent), value_(initial), to_(initial), apply_(std::move(apply)), timeline_(new QVariantAnimation(this)) {
    timeline_->setStartValue(0.0);
    timeline_->setEndValue(1.0);
    // The timeline only gives the share of the time that has passed. Halfway through a curve that
    // settles in 0.4 seconds, step gets 0.2.
    connect(timeline_, &QVariantAnimation::valueChanged, this, [this](const QVariant& fraction) {
        step(fraction.toDouble() * curve_.settlingDuration());
    });
}

OnboardingAnimator::~OnboardingAnimator() = default;

bool OnboardingAnimator::isRunning() const { return timeline_->state() == QAbstractAnimation::Running; }

void OnboardingAnimator::animate(double to, const std::optional<OnboardingAnimation>& curve) {
    // Asking again for the current target does not restart a run. If the last run ended with the
    // value short of the target, the call goes on and animates the rest.
    if (to == to_ && (isRunning() || value_ == to)) return;
    // Starting a timeline that is already running does nothing, so the old run has to be stopped
    // first.
    timeline_->stop();
    to_ = to;
    const int milliseconds = curve ? static_cast<int>(std::lround(curve->settlingDuration() * 1000.0)) : 0;
    // With no curve, or one so short that it rounds to 0 milliseconds, the value jumps and the
    // callback runs once before this returns.
    if (!curve || milliseconds <= 0) {
        value_ = to;
        if (apply_) apply_(value_);
        return;
    }
    // Starts from the value reached so far, so a change of target midway does not jump: a move
    // from 0 to 1 turned back at 0.4 runs from 0.4 to 0.
    from_ = value_;
    curve_ = *curve;
    timeline_->setDuration(milliseconds);
    timeline_->start();
}

void OnboardingAnimator::step(double seconds) {
    // From 2 to 10, a progress of 0.25 gives 2 + 8 * 0.25 = 4.
    value_ = from_ + (to_ - from_) * curve_.progress(seconds);
    if (apply_) apply_(value_);
}

// --- OnboardingTrackingOverlay ---------------------------------------------------------------------

OnboardingTrackingOverlay::OnboardingTrackingOverlay(QWidget* target, Stacking stacking)
    : QWidget(target ? target->parentWidget() : nullptr), target_(target), stacking_(stacking) {
    // Lets clicks through to the widgets underneath, which matters most when the overlay is
    // stacked above its target.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (target_) {
        target_->installEventFilter(this);
        // Goes with its target, also when it had to start without a parent of its own.
        connect(target_, &QObject::destroyed, this, &QObject::deleteLater);
    }
    // The subclass places it (`follow`) once it is built: the outsets are its own.
}

void OnboardingTrackingOverlay::adoptParent() {
    if (!target_) return;
    // The overlay must be a sibling of its target, since follow uses the target's geometry and
    // stacks against it. setParent hides a widget, so follow comes afterwards to show it again.
    if (parentWidget() != target_->parentWidget()) setParent(target_->parentWidget());
    follow();
}

void OnboardingTrackingOverlay::follow() {
    // Without a parent the overlay would show as a window of its own, so it stays hidden until it
    // has one.
    if (!target_ || !parentWidget()) {
        hide();
        return;
    }
    const QMargins margins = outsets();
    // Outsets of 3 on each side turn a target of 100 by 30 at (10, 10) into 106 by 36 at (7, 7).
    setGeometry(target_->geometry().marginsAdded(margins));
    // Repeated on every call, because a change in the target's stacking order would otherwise
    // leave the overlay at the wrong level.
    if (stacking_ == Stacking::above) {
        raise();
    } else {
        stackUnder(target_);
    }
    setVisible(target_->isVisible());
    update();
}

bool OnboardingTrackingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        switch (event->type()) {
        // Qt sends ParentChange after the move, so adoptParent already reads the new parent.
        case QEvent::ParentChange: adoptParent(); break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange: follow(); break;
        case QEvent::FocusIn:
        case QEvent::FocusOut: targetFocusChanged(); break;
        default: break;
        }
    }
    // The filter only watches: the base class returns false, and the target still gets the event.
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
