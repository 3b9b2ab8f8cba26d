#pragma once

#include "app/security/auth/BiometricPolicyEvaluating.hpp"
#include "app/security/auth/DeviceOwnerPasswordPrompt.hpp"
#include "platform/auth/PamDeviceOwnerCheck.hpp"
#include "platform/foundation/Logger.hpp"

#include <memory>

namespace velmora {

class Executor;

// The device-owner check of this platform: the owner types their login
// password into the prompt, and PAM checks it on the background executor.
// Fails closed: no prompt → notInteractive, no PAM service or a broken PAM →
// notAvailable, cancelled → userCancel, wrong password → authenticationFailed.
class DeviceOwnerPolicyEvaluator final : public BiometricPolicyEvaluating {
public:
    struct Environment {
        Executor& main;
        Executor& background;
        // None: no prompt can be shown (every check is notInteractive).
        std::shared_ptr<DeviceOwnerPasswordPrompt> prompt;
        std::shared_ptr<const PamDeviceOwnerCheck> check;
    };

    explicit DeviceOwnerPolicyEvaluator(Environment environment);
    Task<bool> evaluate(std::string localizedReason) override;
    // The owner's login password.
    std::string method() const override { return "password"; }

private:
    Environment environment_;
    const Logger logger_{"DeviceOwnerPolicyEvaluator"};
};

} // namespace velmora
