#pragma once

#include "app/onboarding/OnboardingPalette.hpp"
#include "app/onboarding/OnboardingStep.hpp"

class QWidget;

namespace velmora {

class OnboardingFlowModel;
class OnboardingStepScreen;

// The screen of one step, built once for the window's life.
OnboardingStepScreen* makeOnboardingStepScreen(OnboardingStep step, OnboardingFlowModel& model,
                                               const OnboardingPalette& palette, QWidget* parent);

} // namespace velmora
