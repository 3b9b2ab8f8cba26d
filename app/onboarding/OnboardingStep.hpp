#pragma once

#include <array>
#include <optional>

namespace velmora {

struct TelemetryEvent;

// The eight steps of the first-run window, in the order they are shown; the raw value is the
// position. Compared by position.
enum class OnboardingStep : int {
    welcome = 0,
    smartHistory = 1,
    keyboard = 2,
    trust = 3,
    sharing = 4,
    sync = 5,
    permission = 6,
    finish = 7,
};

inline constexpr std::array<OnboardingStep, 8> allOnboardingSteps{
    OnboardingStep::welcome, OnboardingStep::smartHistory, OnboardingStep::keyboard, OnboardingStep::trust,
    OnboardingStep::sharing, OnboardingStep::sync,         OnboardingStep::permission, OnboardingStep::finish,
};

constexpr int rawValue(OnboardingStep step) { return static_cast<int>(step); }
// The step of a raw value; none outside 0 to 7.
std::optional<OnboardingStep> onboardingStep(int raw);
// The step one further on or one back; none past either end.
std::optional<OnboardingStep> nextStep(OnboardingStep step);
std::optional<OnboardingStep> previousStep(OnboardingStep step);
// The usage event recorded each time the step is shown ("onboarding_step_welcome", ...).
TelemetryEvent telemetryEvent(OnboardingStep step);
// "welcome", "smartHistory", ...: for logs and test names.
const char* name(OnboardingStep step);

} // namespace velmora
