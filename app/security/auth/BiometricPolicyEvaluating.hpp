#pragma once

#include "app/security/SecurityError.hpp"
#include "platform/runtime/Task.hpp"

#include <stdexcept>
#include <string>

namespace velmora {

// Why a device-owner check did not confirm the owner. The numbers are the
// outcome codes written into audit records ("laErrorCode").
enum class DeviceOwnerCheckOutcome : int {
    // The password was wrong: counts toward the lock-out.
    authenticationFailed = -1,
    // The owner closed the prompt.
    userCancel = -2,
    // The check cannot run on this computer (no PAM service, PAM broken).
    notAvailable = -6,
    // No prompt can be shown (no display, no password prompt).
    notInteractive = -1004,
};

// Thrown by an evaluator when the check ended without confirming the owner.
class DeviceOwnerCheckError : public std::runtime_error {
public:
    explicit DeviceOwnerCheckError(DeviceOwnerCheckOutcome outcome);
    DeviceOwnerCheckOutcome outcome() const { return outcome_; }
    int code() const { return static_cast<int>(outcome_); }

private:
    DeviceOwnerCheckOutcome outcome_;
};

// The refusal the authentication service throws when the check could not run
// at all (no prompt can be shown, no PAM service): an authenticationFailed
// SecurityError that also says why.
class DeviceOwnerCheckUnavailable : public SecurityError {
public:
    explicit DeviceOwnerCheckUnavailable(DeviceOwnerCheckOutcome outcome)
        : SecurityError(SecurityError::Code::authenticationFailed), outcome_(outcome) {}
    DeviceOwnerCheckOutcome outcome() const { return outcome_; }

private:
    DeviceOwnerCheckOutcome outcome_;
};

// The refusal the authentication service throws when the owner closed the prompt: an
// authenticationFailed SecurityError that also says no password was refused.
class DeviceOwnerCheckCancelled : public SecurityError {
public:
    DeviceOwnerCheckCancelled() : SecurityError(SecurityError::Code::authenticationFailed) {}
};

// Runs one device-owner check with `localizedReason` shown as the prompt's
// reason. True: the owner was confirmed. False, or DeviceOwnerCheckError:
// not confirmed. Called on the main executor.
class BiometricPolicyEvaluating {
public:
    virtual ~BiometricPolicyEvaluating() = default;
    virtual Task<bool> evaluate(std::string localizedReason) = 0;
    // How the owner proves who they are ("password"): the method written into
    // the audit records of this check's outcomes.
    virtual std::string method() const = 0;
};

} // namespace velmora
