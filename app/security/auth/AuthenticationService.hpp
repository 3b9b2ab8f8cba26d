#pragma once

#include "app/security/auth/AuthBoundary.hpp"
#include "app/security/auth/AuthenticationAuditing.hpp"
#include "app/security/auth/BiometricPolicyEvaluating.hpp"
#include "app/security/auth/RevealAuthenticating.hpp"
#include "app/security/SecurityLevel.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Clock;
class Executor;

// Asks the person at the computer to prove they own it before a guarded
// action. A success is reused for reveals for `authenticationReuseDuration`;
// punitive failures (a wrong password) are counted, and the fifth in a row
// locks requests out for 5 minutes, then 10, 20, 40 and at most 60. Cancelled
// or impossible checks never count. Every outcome is recorded in the audit log
// with the check's method ("none" without a check).
//
// Bound to the main executor: every entry point hops there first. Times come
// from the Clock's monotonic time, so a changed calendar clock neither ends
// nor stretches a lock-out.
//
// Locks: the lock a lock-out sets ends with the lock-out (the first request
// after its end finds both cleared). A lock set by calling lockSystem() while
// no lock-out runs has no end time and lasts until the process ends: nothing
// in the program can lift it, so everything it guards stays closed.
class AuthenticationService final : public RevealAuthenticating, public SecretKeyRevealAuthorizing {
public:
    struct Environment {
        Executor& main;
        const Clock& clock;
        // The device-owner check; none: every check is "not available".
        std::shared_ptr<BiometricPolicyEvaluating> evaluator;
        // The audit sink; none: outcomes reach only the log (said once).
        std::shared_ptr<AuthenticationAuditing> auditLogger;
        // Told of each lockdown; none: no other part hides what it shows at one (said once).
        SecurityLockdownListener* lockdown = nullptr;
    };

    static constexpr int maxFailedAttempts = 5;
    static constexpr std::chrono::seconds authenticationReuseDuration{225};
    static constexpr std::array<int, 12> nonPunitiveAuthErrors{-2, -9, -4, -3, -8, -12, -13, -6, -7, -5, -10, -1004};

    explicit AuthenticationService(Environment environment);

    Task<bool> authenticateForReveal(AuthBoundary boundary) override;
    Task<bool> authenticateFresh(AuthBoundary boundary) override;
    // Throws SecurityError(lockoutActive) while a lock-out or a lock is in force
    // (and records the refusal); clears a lock-out whose time has passed.
    void enforceLockout(AuthBoundary boundary);
    void lockSystem();
    // No biometry on this platform.
    std::string getBiometricType() const { return "None"; }
    void configureAuthentication(SecurityLevel level) const;

    bool hasRecentSuccessfulAuthentication() const;
    int failedAttempts() const { return failedAttempts_; }
    std::optional<std::chrono::steady_clock::time_point> lockoutEndTime() const { return lockoutEndTime_; }
    Published<bool> isLocked{false};
    Published<bool> isAuthenticated{false};

private:
    Task<bool> performBiometricAuthentication(AuthBoundary boundary);
    void handleAuthenticationFailure(std::optional<int> code, AuthBoundary boundary);
    void recordAuthenticationAudit(bool success, AuthBoundary boundary, SecurityAuditLogger::Details extra);
    std::chrono::steady_clock::time_point now() const;

    Environment environment_;
    const Logger logger_{"Authentication"};
    int failedAttempts_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lockoutEndTime_;
    std::optional<std::chrono::steady_clock::time_point> lastSuccessfulAuthentication_;
    bool saidNoAuditLogger_ = false;
    bool saidNoLockdownListener_ = false;
    void announceLockdown(const std::string& reason);
};

} // namespace velmora
