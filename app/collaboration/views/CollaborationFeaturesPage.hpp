#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;

namespace velmora {

class CollaborationFeatureCardView;

// The introduction's second page: "Powerful Collaboration Features" fixed at the top, the four
// feature cards scrolling under it.
class CollaborationFeaturesPage : public QWidget {
    Q_OBJECT
public:
    explicit CollaborationFeaturesPage(const OnboardingPalette& palette, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    const std::vector<CollaborationFeatureCardView*>& cards() const { return cards_; }
    QLabel* titleLabel() const { return title_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    QLabel* title_;
    QScrollArea* scroll_;
    std::vector<CollaborationFeatureCardView*> cards_;
};

} // namespace velmora
