#pragma once

#include "app/onboarding/views/OnboardingStepScreen.hpp"

class QLabel;

namespace velmora {

class OnboardingIllustrationHolder;
class OnboardingDisclosureButton;
class OnboardingTrustCard;

// The trust step: the security seal, "Your clipboard stays yours.", the trust card and the
// "What this means" disclosure, which shares its open state with the welcome step's.
class OnboardingTrustScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingTrustScreen(OnboardingFlowModel& model, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;
    void stepShown() override;

    QLabel* heading() const { return title_; }
    OnboardingIllustrationHolder* illustrationHolder() const { return illustration_; }
    OnboardingTrustCard* trustCard() const { return card_; }
    // "What this means": checked while open.
    OnboardingDisclosureButton* disclosureButton() const { return disclosureButton_; }
    QLabel* disclosureDetail() const { return disclosureDetail_; }
    QWidget* openedDetails() const override;

private:
    void holdNewSeal();

    OnboardingIllustrationHolder* illustration_;
    QLabel* title_;
    OnboardingTrustCard* card_;
    OnboardingDisclosureButton* disclosureButton_;
    QLabel* disclosureDetail_;
};

} // namespace velmora
