#pragma once

#include "app/onboarding/OnboardingMotion.hpp"
#include "app/onboarding/OnboardingPalette.hpp"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainterPath;
class QRectF;
class QVariantAnimation;

namespace velmora {

class DesktopAnimationSetting;

// What the onboarding widgets share: the palette and reduce-motion of a widget, colours, the
// continuous rounded shapes, an animator over the named curves and an overlay that follows
// another widget (the focus ring, the card shadow).
namespace OnboardingViewSupport {

// The environment key of reduce motion, inherited down the widget tree like the design
// environment (`DesignStyle::setEnvironmentValue`). Whoever owns the window sets it from the
// desktop's animation setting; unset means motion is allowed.
inline constexpr const char* reduceMotionKey = "vlReduceMotion";
bool reduceMotionOf(const QWidget* widget);
void setReduceMotion(QWidget* widget, bool reduce);
// Keeps `root`'s reduce motion equal to the desktop's animation setting, now and whenever it
// changes, for as long as both exist.
void followDesktopAnimationSetting(QWidget* root, DesktopAnimationSetting& setting);

// The palette for a widget's colour scheme and contrast.
OnboardingPalette paletteOf(const QWidget* widget);

QColor qColor(const RGBAColor& color);
// Gives a label the primary button's label look: the font (15, semibold) and `btnLabel`.
void onboardingButtonLabel(QWidget* label, const OnboardingPalette& palette);
// `from` moved `t` of the way to `to`, every channel alpha included.
QColor mixed(const QColor& from, const QColor& to, double t);

// A rounded rectangle whose corners blend into the sides (the continuous corner): each corner
// begins about 1.28 radii from its vertex instead of one. Clamped to half the shorter side.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// A capsule: the rectangle with fully rounded ends.
QPainterPath capsule(const QRectF& rect);

} // namespace OnboardingViewSupport

// Runs one value along an onboarding curve: `animate(to, curve)` moves the value from where it is
// now to `to`, calling `apply` on every frame; with no curve (reduce motion) the value jumps at
// once. A new target takes over from the current value.
class OnboardingAnimator : public QObject {
    Q_OBJECT
public:
    OnboardingAnimator(double initial, std::function<void(double)> apply, QObject* parent);
    ~OnboardingAnimator() override;

    void animate(double to, const std::optional<OnboardingAnimation>& curve);
    double value() const { return value_; }
    double target() const { return to_; }
    bool isRunning() const;

private:
    void step(double seconds);

    double value_;
    double from_ = 0;
    double to_;
    OnboardingAnimation curve_;
    std::function<void(double)> apply_;
    QVariantAnimation* timeline_;
};

// A widget laid over (or under) another one, `outset` larger on every side, that follows the
// other's place, visibility and parent. Takes no pointer events and no focus.
class OnboardingTrackingOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Stacking { above, below };

    QWidget* target() const { return target_; }

protected:
    OnboardingTrackingOverlay(QWidget* target, Stacking stacking);
    // The overlay's margins beyond the target: left, top, right, bottom.
    virtual QMargins outsets() const = 0;
    // Called when the target gains or loses focus.
    virtual void targetFocusChanged() {}
    // Places the overlay around the target; each subclass calls it at the end of its constructor
    // and whenever its outsets change.
    void follow();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void adoptParent();

    QPointer<QWidget> target_;
    Stacking stacking_;
};

} // namespace velmora
