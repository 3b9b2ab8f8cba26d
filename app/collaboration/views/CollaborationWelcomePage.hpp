#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

#include <vector>

class QLabel;

namespace velmora {

class CollaborationRowDivider;
class Executor;
class FeatureRowView;
class OnboardingCard;
class OnboardingCardShadowView;

// The introduction's first page: the sealed vault mark (104, never animated in), "Welcome to
// Shared Pinboards" over its subhead, and the card of the three welcome rows with its shadow.
// It does not scroll.
class CollaborationWelcomePage : public QWidget {
    Q_OBJECT
public:
    CollaborationWelcomePage(Executor& main, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    const std::vector<FeatureRowView*>& rows() const { return rows_; }
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
    QLabel* subhead_;
    OnboardingCard* card_;
    OnboardingCardShadowView* shadow_;
    std::vector<FeatureRowView*> rows_;
    std::vector<CollaborationRowDivider*> dividers_;
};

} // namespace velmora
