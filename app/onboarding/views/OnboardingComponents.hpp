#pragma once

#include "app/onboarding/OnboardingControls.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QShortcut;

namespace velmora {

// The onboarding window's control kit: every screen is built from these. Each control takes its
// colours from an `OnboardingPalette` handed in by its owner (`OnboardingViewSupport::paletteOf`
// gives the one for a widget's appearance) and is drawn to the kit's sizes in points.

// A screen: the illustration in a frame 132 high, centred, then 16 below it the content; the
// whole stretches to the full width.
// An illustration that draws below its own box (a card's shadow, a row still dropping in) says how
// far with `setOnboardingDrawnBelow`: the frame and the gap under it hold only the box, and that
// lower band is drawn behind the content, as a shadow falls without taking room.
class OnboardingScreenScaffold : public QWidget {
    Q_OBJECT
public:
    OnboardingScreenScaffold(QWidget* illustration, QWidget* content, QWidget* parent = nullptr);

    QWidget* illustration() const { return illustration_; }
    QWidget* content() const { return content_; }

    // Tight: for a screen that would not fit its area otherwise. The frame holds only the
    // illustration's own box (no 132 floor), the gap under it is halved, and so are the gaps of
    // the content's own column. Text sizes stay as they are.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeIllustration();

    QWidget* illustration_;
    QWidget* content_;
    QWidget* frame_ = nullptr;
    bool compact_ = false;
    int contentSpacing_ = -1;
};

// How far `illustration` draws below the box it stands in (0 unless set).
void setOnboardingDrawnBelow(QWidget* illustration, int points);
int onboardingDrawnBelow(const QWidget* illustration);
// Whether `widget` stands in the illustration of a scaffold laid out tight. The scaffold marks
// the illustration and everything in it; a picture with room of its own to give up watches for
// the change (QEvent::DynamicPropertyChange).
bool onboardingIsCompact(const QWidget* widget);

// A card: the content on the palette's `card` colour in a continuous rounded rectangle of radius
// 20 with a 1-point `cardLine` border inside it. No padding and no shadow of its own (the content
// brings its padding; `OnboardingCardShadowView` adds the lift).
class OnboardingCard : public QWidget {
    Q_OBJECT
public:
    OnboardingCard(const OnboardingPalette& palette, QWidget* content, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    const OnboardingPalette& onboardingPalette() const { return palette_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPalette palette_;
    QWidget* content_;
};

// The keyboard focus ring of a control: its shape stroked inside in `focusRing`, 2 wide, on a
// frame 4 larger on every side, over the control. Shown while the control has keyboard focus,
// present but invisible otherwise, and never in the way of a click. The option buttons of the
// sharing and sync cards put it on their own shapes.
class OnboardingFocusRingView : public OnboardingTrackingOverlay {
    Q_OBJECT
public:
    OnboardingFocusRingView(QWidget* control, const OnboardingPalette& palette, OnboardingFocusRing::Shape shape,
                            double cornerRadius = 0);

    void setOnboardingPalette(const OnboardingPalette& palette);
    // 1 while the control has focus, 0 otherwise.
    double ringOpacity() const;

protected:
    QMargins outsets() const override;
    void targetFocusChanged() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPalette palette_;
    OnboardingFocusRing::Shape shape_;
    double cornerRadius_;
};

// A button in the kit's press style: the surface behind its content (`OnboardingPressStyle`),
// shrinking to 0.97 while pressed, hover tracking, keyboard focus with the focus ring in the
// button's shape (reached with Tab; a click does not take it), all following reduce motion. A
// subclass draws its content in `paintContent`; the option buttons of the sharing and sync cards
// are such buttons with the surface `none`.
class OnboardingPressableButton : public QAbstractButton {
    Q_OBJECT
public:
    void setOnboardingPalette(const OnboardingPalette& palette);
    const OnboardingPalette& onboardingPalette() const { return palette_; }
    bool isHovering() const { return hovering_; }
    OnboardingFocusRingView* focusRing() const { return ring_; }

    // What is drawn now, animations included: the surface fill (invalid for none), its border
    // (invalid for none) and the scale about the centre.
    QColor currentFill() const;
    QColor currentStroke() const;
    double currentScale() const;
    // How far the hover and press changes have come, 0 to 1.
    double hoverProgress() const;
    double pressProgress() const;

protected:
    OnboardingPressableButton(const OnboardingPalette& palette, OnboardingPressStyle::Surface surface,
                              OnboardingFocusRing::Shape ringShape, double ringCornerRadius,
                              std::function<void()> action, QWidget* parent);

    // Draws the content over the surface, in the button's (already scaled) coordinates.
    virtual void paintContent(QPainter& painter, const QRectF& bounds) = 0;

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    OnboardingPressStyle pressStyle() const;
    void setHovering(bool hovering);
    void pressedChanged(bool pressed);

    OnboardingPalette palette_;
    OnboardingPressStyle::Surface surface_;
    bool hovering_ = false;
    OnboardingAnimator* pressAnimator_;
    OnboardingAnimator* hoverAnimator_;
    OnboardingFocusRingView* ring_;
};

// What the three onboarding buttons share: the title as the label in the kind's font and colour,
// the kind's padding, surface and ring, and its shortcut while the button is on screen. The
// accessible name is the title.
class OnboardingButton : public OnboardingPressableButton {
    Q_OBJECT
public:
    OnboardingButtonKind kind() const { return kind_; }
    // The label colour now (the text button's follows the hover).
    QColor currentLabelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    OnboardingButton(OnboardingButtonKind kind, const QString& title, const OnboardingPalette& palette,
                     std::function<void()> action, QWidget* parent);

    void paintContent(QPainter& painter, const QRectF& bounds) override;
    bool event(QEvent* event) override;

private:
    OnboardingButtonKind kind_;
    OnboardingButtonMetrics metrics_;
    QShortcut* shortcut_ = nullptr;
};

// The filled capsule of a screen's main action; Return presses it.
class OnboardingPrimaryButton : public OnboardingButton {
    Q_OBJECT
public:
    OnboardingPrimaryButton(const QString& title, const OnboardingPalette& palette, std::function<void()> action,
                            QWidget* parent = nullptr);
};

// The outlined capsule of a secondary action (Back); Ctrl+[ presses it.
class OnboardingGhostButton : public OnboardingButton {
    Q_OBJECT
public:
    OnboardingGhostButton(const QString& title, const OnboardingPalette& palette, std::function<void()> action,
                          QWidget* parent = nullptr);
};

// A quiet text action without a surface or a shortcut.
class OnboardingTextButton : public OnboardingButton {
    Q_OBJECT
public:
    OnboardingTextButton(const QString& title, const OnboardingPalette& palette, std::function<void()> action,
                         QWidget* parent = nullptr);
};

// The row of progress dots: one per step, the current step a 22 × 7 pill, the others 7 × 7
// circles, done and current steps in jade. One accessible element, "Step 3 of 8".
class OnboardingProgressDotsView : public QWidget {
    Q_OBJECT
public:
    OnboardingProgressDotsView(int total, std::optional<int> current, const OnboardingPalette& palette,
                               bool reduceMotion, QWidget* parent = nullptr);

    // A new current step moves with the selection spring, or at once with reduce motion.
    void setCurrent(std::optional<int> current);
    void setTotal(int total);
    void setReduceMotion(bool reduceMotion) { reduceMotion_ = reduceMotion; }
    void setOnboardingPalette(const OnboardingPalette& palette);
    int total() const { return total_; }
    std::optional<int> current() const { return current_; }
    // Where dot `index` is drawn now (its capsule), and in what colour.
    QRectF dotRect(int index) const;
    QColor dotColor(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the current step at rest, without animation.
    void settle();

    int total_;
    std::optional<int> current_;
    // Each dot's scale and colour where the running move began.
    std::vector<double> fromScales_;
    std::vector<QColor> fromColors_;
    OnboardingPalette palette_;
    bool reduceMotion_;
    OnboardingAnimator* animator_;
};

// A key of the keyboard: the symbol on a rounded face with a darker edge below it; a pressed key
// sinks by 2 and its edge shrinks from 3 to 1. Hidden from accessibility.
class OnboardingKeycapView : public QWidget {
    Q_OBJECT
public:
    OnboardingKeycapView(const QString& symbol, const OnboardingPalette& palette, bool isPressed,
                         QWidget* parent = nullptr);

    void setPressed(bool pressed);
    void setSymbol(const QString& symbol);
    void setOnboardingPalette(const OnboardingPalette& palette);
    QString symbol() const { return symbol_; }
    bool isPressed() const { return pressed_; }
    // The face's frame and the edge's, in the widget.
    QRectF faceRect() const;
    QRectF edgeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString symbol_;
    OnboardingPalette palette_;
    bool pressed_;
};

} // namespace velmora
