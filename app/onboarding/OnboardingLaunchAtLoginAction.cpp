#include "app/onboarding/OnboardingLaunchAtLoginAction.hpp"

#include "app/desktop/launch/LaunchAtLoginError.hpp"
#include "app/desktop/launch/LaunchAtLoginManaging.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

OnboardingLaunchAtLoginAction::Outcome OnboardingLaunchAtLoginAction::apply(bool desired,
                                                                            LaunchAtLoginManaging& manager) {
    const Logger logger("OnboardingLaunchAtLoginAction");
    Outcome outcome;
    if (!desired) {
        try {
            manager.disable();
        } catch (const LaunchAtLoginError& error) {
            logger.error("Could not switch launch at login off ({}); the switch shows off", {pub(std::string(error.what()))});
        }
        return outcome;
    }
    bool enabled = true;
    try {
        manager.enable();
    } catch (const LaunchAtLoginError& error) {
        logger.error("Could not switch launch at login on ({}); the switch falls back to off", {pub(std::string(error.what()))});
        enabled = false;
        outcome.failure = error.what();
    }
    outcome.needsApproval = manager.requiresApproval();
    outcome.isOn = enabled && (outcome.needsApproval || manager.isEnabled());
    return outcome;
}

} // namespace velmora
