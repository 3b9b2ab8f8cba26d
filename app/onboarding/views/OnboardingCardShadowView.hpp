#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"

#include <QImage>

namespace velmora {

// The lift of an onboarding card: the two stacked drop shadows of `OnboardingCardShadow`, drawn
// under the card (outside its frame) by a widget that follows the card. The card keeps its own
// shape (a continuous rounded rectangle, radius 20 unless told otherwise).
//
//   auto* card = new OnboardingCard(palette, rows, parent);
//   new OnboardingCardShadowView(card, palette, ColorScheme::dark);
class OnboardingCardShadowView : public OnboardingTrackingOverlay {
    Q_OBJECT
public:
    OnboardingCardShadowView(QWidget* card, const OnboardingPalette& palette, ColorScheme scheme,
                             double cornerRadius = 20);

    // The palette does not change the shadows; the scheme swaps them.
    void setAppearance(const OnboardingPalette& palette, ColorScheme scheme);
    ColorScheme colorScheme() const { return scheme_; }

    // The shadows as drawn, for the card's current size (transparent where nothing falls).
    const QImage& shadowImage();

    // How far the shadows reach beyond the card on each side. The shadow is drawn inside the
    // card's parent widget, so a parent that should show all of it leaves this much room around
    // the card.
    static QMargins reachBeyondCard(ColorScheme scheme);

protected:
    QMargins outsets() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPalette palette_;
    ColorScheme scheme_;
    double cornerRadius_;
    QImage cache_;
    QSize cachedFor_;
    ColorScheme cachedScheme_ = ColorScheme::light;
};

// The onboarding window's backdrop: the palette's canvas gradient from top to bottom and, when
// asked (the welcome step), the jade wash from the middle of the top edge. Hidden from
// accessibility; it fills whatever it is given.
class OnboardingWarmBackgroundView : public QWidget {
    Q_OBJECT
public:
    OnboardingWarmBackgroundView(const OnboardingPalette& palette, bool showWelcomeWash, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    void setShowWelcomeWash(bool show);
    bool showsWelcomeWash() const { return showWelcomeWash_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingPalette palette_;
    bool showWelcomeWash_;
    QImage image_;
    OnboardingPalette imagePalette_{};
    bool imageWash_ = false;
};

} // namespace velmora
