/*
 * Wraps another authenticator, remembering the error of a refused attempt so that a caller can ask
 * afterwards for a sentence to show. An attempt that succeeds leaves nothing recorded, because the
 * old refusal is cleared first.
 */
#include "app/security/auth/RevealRefusalRecorder.hpp"

#include "app/security/auth/BiometricPolicyEvaluating.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

namespace velmora {

Task<bool> RevealRefusalRecorder::authenticateForReveal(AuthBoundary boundary) {
    lastRefusal_ = nullptr;
    if (!inner_) {
        lastRefusal_ = std::make_exception_ptr(DeviceOwnerCheckUnavailable(DeviceOwnerCheckOutcome::notAvailable));
        std::rethrow_exception(lastRefusal_);
    }
    // The local copy keeps the inner authenticator alive while the task is suspended; the recorder
    // itself must also last that long, since a refusal is written into it afterwards.
    auto inner = inner_;
    try {
        auto asked = inner->authenticateForReveal(boundary);
        co_return co_await std::move(asked);
    } catch (...) {
        lastRefusal_ = std::current_exception();
    }
    // Reached just after a caught error, as success has already returned.
    std::rethrow_exception(lastRefusal_);
}

std::optional<std::string> RevealRefusalRecorder::lastUnavailableReason() const {
    return inspectStoredException<DeviceOwnerCheckUnavailable>(
        lastRefusal_, std::optional<std::string>(),
        [](const DeviceOwnerCheckUnavailable& error) -> std::optional<std::string> {
            if (error.outcome() == DeviceOwnerCheckOutcome::notInteractive) {
                return "Velmora can't show its password prompt here, so it can't confirm it's you.";
            }
            return "Velmora can't check your password on this computer, so it can't confirm it's you.";
        });
}

} // namespace velmora
