#pragma once

#include "app/collaboration/CollaborationFeatureCard.hpp"
#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

#include <vector>

class QLabel;

namespace velmora {

class OnboardingCard;

// One card of the introduction's features page: the title (15 semibold, `heading`) over the
// description (13, `muted`), then one line per feature, each after a 5-point `accent` dot
// (12, `bodyText`). Inset 14 on every side; as wide as the list it stands in, as tall as its
// text needs there. No shadow.
class CollaborationFeatureCardView : public QWidget {
    Q_OBJECT
public:
    CollaborationFeatureCardView(const CollaborationFeatureCard& card, const OnboardingPalette& palette,
                                 QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    QLabel* titleLabel() const { return title_; }
    const std::vector<QLabel*>& featureLabels() const { return features_; }

private:
    OnboardingCard* card_;
    QLabel* title_;
    QLabel* description_;
    std::vector<QLabel*> features_;
    std::vector<QWidget*> dots_;
};

} // namespace velmora
