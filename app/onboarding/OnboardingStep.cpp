#include "app/onboarding/OnboardingStep.hpp"

#include "app/diagnostics/TelemetryEvent.hpp"

namespace velmora {

std::optional<OnboardingStep> onboardingStep(int raw) {
    if (raw < 0 || raw >= static_cast<int>(allOnboardingSteps.size())) return std::nullopt;
    return allOnboardingSteps[static_cast<std::size_t>(raw)];
}

std::optional<OnboardingStep> nextStep(OnboardingStep step) { return onboardingStep(rawValue(step) + 1); }

std::optional<OnboardingStep> previousStep(OnboardingStep step) { return onboardingStep(rawValue(step) - 1); }

TelemetryEvent telemetryEvent(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return TelemetryEvent::onboardingStepWelcome;
    case OnboardingStep::smartHistory: return TelemetryEvent::onboardingStepSmartHistory;
    case OnboardingStep::keyboard: return TelemetryEvent::onboardingStepKeyboard;
    case OnboardingStep::trust: return TelemetryEvent::onboardingStepTrust;
    case OnboardingStep::sharing: return TelemetryEvent::onboardingStepSharing;
    case OnboardingStep::sync: return TelemetryEvent::onboardingStepSync;
    case OnboardingStep::permission: return TelemetryEvent::onboardingStepPermission;
    case OnboardingStep::finish: return TelemetryEvent::onboardingStepFinish;
    }
    return TelemetryEvent::onboardingStepWelcome;
}

const char* name(OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return "welcome";
    case OnboardingStep::smartHistory: return "smartHistory";
    case OnboardingStep::keyboard: return "keyboard";
    case OnboardingStep::trust: return "trust";
    case OnboardingStep::sharing: return "sharing";
    case OnboardingStep::sync: return "sync";
    case OnboardingStep::permission: return "permission";
    case OnboardingStep::finish: return "finish";
    }
    return "unknown";
}

} // namespace velmora
