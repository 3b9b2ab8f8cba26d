#pragma once

#include "app/onboarding/OnboardingPalette.hpp"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;

namespace velmora {

class CollaborationRowDivider;
class Executor;
class FeatureRowView;
class OnboardingCard;
class OnboardingCardShadowView;
class SecuritySealView;

// The introduction's third page: the seal picture (sealing as it appears unless motion is
// reduced) and "Your Security is Our Priority" fixed at the top, the card of the five security
// rows scrolling under them.
class CollaborationSecurityPage : public QWidget {
    Q_OBJECT
public:
    CollaborationSecurityPage(Executor& main, const OnboardingPalette& palette, bool reduceMotion,
                              QWidget* parent = nullptr);

    void setOnboardingPalette(const OnboardingPalette& palette);
    // Makes the picture anew for the setting, so it plays its sealing again (or not at all).
    void resetSeal(bool reduceMotion);
    const std::vector<FeatureRowView*>& rows() const { return rows_; }
    QLabel* titleLabel() const { return title_; }
    SecuritySealView* seal() const { return seal_; }

private:
    Executor& main_;
    OnboardingPalette palette_;
    QWidget* sealHolder_;
    SecuritySealView* seal_ = nullptr;
    QLabel* title_;
    QScrollArea* scroll_;
    OnboardingCard* card_;
    OnboardingCardShadowView* shadow_;
    std::vector<FeatureRowView*> rows_;
    std::vector<CollaborationRowDivider*> dividers_;
};

} // namespace velmora
