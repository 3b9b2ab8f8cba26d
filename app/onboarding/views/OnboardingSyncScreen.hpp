#pragma once

#include "app/onboarding/views/OnboardingStepScreen.hpp"

class QLabel;

namespace velmora {

class OnboardingIllustrationHolder;
class OnboardingSyncChoiceCard;

// The sync step: the vault mark, "Sync only if you want to." and the sync choice card over the
// availability as it stands (or the window's override). The choice is only remembered here;
// the completion acts on it.
class OnboardingSyncScreen : public OnboardingStepScreen {
    Q_OBJECT
public:
    OnboardingSyncScreen(OnboardingFlowModel& model, const OnboardingPalette& palette, QWidget* parent = nullptr);

    void refresh() override;
    void setOnboardingPalette(const OnboardingPalette& palette) override;

    QLabel* heading() const { return title_; }
    OnboardingIllustrationHolder* illustrationHolder() const { return illustration_; }
    OnboardingSyncChoiceCard* choiceCard() const { return card_; }

private:
    OnboardingIllustrationHolder* illustration_;
    QLabel* title_;
    OnboardingSyncChoiceCard* card_;
};

} // namespace velmora
