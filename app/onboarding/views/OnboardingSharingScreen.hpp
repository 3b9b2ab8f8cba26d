#pragma once

#include "app/onboarding/views/OnboardingStepScreen.hpp"

class QLabel;

namespace velmora {

class OnboardingIllustrationHolder;
class OnboardingSharingCard;

// The sharing step: the vault mark, "Help make Velmora better", the sharing card with the
// questions this build asks (none when it has nowhere to send usage data or crash reports) and
// the footnote. Each answer is written through the model the moment it is given.
class OnboardingSharingScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingSharingScreen(OnboardingFlowModel& model, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;

    QLabel* heading() const { return title_; }
    OnboardingIllustrationHolder* illustrationHolder() const { return illustration_; }
    OnboardingSharingCard* sharingCard() const { return card_; }
    QLabel* footnote() const { return footnote_; }

private:
    OnboardingIllustrationHolder* illustration_;
    QLabel* title_;
    OnboardingSharingCard* card_;
    QLabel* footnote_;
};

} // namespace velmora
