#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace velmora {

class CollaborationRowDivider;
class Executor;
class FeatureRowView;
class OnboardingCard;
class OnboardingCardShadowView;

// The introduction's first page: the sealed vault mark (104, never animated in), "Welcome to
// Shared Pinboards" over its subhead, and the card of the three welcome rows with its shadow.
// It does not scroll while it fits; at a desktop font too large for the sheet its gaps close up
// first, and only what still does not fit scrolls, so no line is ever cut.
class CollaborationWelcomePage : public QWidget {
    Q_OBJECT
public:
    CollaborationWelcomePage(Executor& main, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    const std::vector<FeatureRowView*>& rows() const { return rows_; }
    QLabel* titleLabel() const { return title_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    void widenTitle();

    QWidget* content_;
    QVBoxLayout* column_;
    QVBoxLayout* heading_;
    QLabel* title_;
    QLabel* subhead_;
    OnboardingCard* card_;
    OnboardingCardShadowView* shadow_;
    std::vector<FeatureRowView*> rows_;
    std::vector<CollaborationRowDivider*> dividers_;
};

} // namespace velmora
