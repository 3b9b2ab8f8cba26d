/*
 * Runs the device-owner check for guarded actions and keeps the state that decides whether one may
 * be asked at all. Each request hops to the main executor, passes the lock-out test, then either
 * reuses a recent success (reveals only) or awaits the evaluator. A success clears the failure
 * count and opens the reuse window; a failure is counted or excused, may lock the service, and
 * reaches the caller as an exception. The failure count and the time points are plain members with
 * no mutex, so they depend on that hop.
 */
#include "app/security/auth/AuthenticationService.hpp"

#include "app/security/SecurityError.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

// "5.0", "10.0": the lock-out minutes as a real number.
std::string authMinutesText(double minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", minutes);
    return text;
}

} // namespace

DeviceOwnerCheckError::DeviceOwnerCheckError(DeviceOwnerCheckOutcome outcome)
    : std::runtime_error("device-owner check ended with code " + std::to_string(static_cast<int>(outcome))),
      outcome_(outcome) {}

AuthenticationService::AuthenticationService(Environment environment) : environment_(std::move(environment)) {}

std::chrono::steady_clock::time_point AuthenticationService::now() const { return environment_.clock.monotonicNow(); }

void AuthenticationService::configureAuthentication(SecurityLevel level) const {
    logger_.info("Authentication context configured for security level: {}", {pub(rawValue(level))});
}

Task<bool> AuthenticationService::authenticateForReveal(AuthBoundary boundary) {
    co_await resumeOn(environment_.main);
    enforceLockout(boundary);
    // Reuse does not move the time of the last success: after a check at 0 s, reveals at 100 s and
    // 224 s pass without a prompt, and one at 225 s asks again.
    if (hasRecentSuccessfulAuthentication()) {
        logger_.debug("Reveal gate: reusing recent authentication within reuse window");
        recordAuthenticationAudit(true, boundary, {{"outcome", "reused"}});
        co_return true;
    }
    auto authentication = performBiometricAuthentication(boundary);
    co_return co_await std::move(authentication);
}

// Skips the reuse window, so a success one second ago does not spare the prompt. Its own success
// still opens the window for later reveals, as both entry points share
// performBiometricAuthentication().
Task<bool> AuthenticationService::authenticateFresh(AuthBoundary boundary) {
    co_await resumeOn(environment_.main);
    enforceLockout(boundary);
    auto authentication = performBiometricAuthentication(boundary);
    co_return co_await std::move(authentication);
}

bool AuthenticationService::hasRecentSuccessfulAuthentication() const {
    if (isLocked.get() || !lastSuccessfulAuthentication_) return false;
    return now() - *lastSuccessfulAuthentication_ < authenticationReuseDuration;
}

void AuthenticationService::enforceLockout(AuthBoundary boundary) {
    const auto current = now();
    // No timer ends a lock-out: isLocked stays true past the end time until a request comes
    // through here. failedAttempts_ is left as it is, so after the first lock-out the next
    // punitive failure is the sixth and locks for 10 minutes.
    if (lockoutEndTime_ && current >= *lockoutEndTime_) {
        // The lock-out is over: so is the lock it set.
        lockoutEndTime_.reset();
        isLocked.set(false);
        logger_.info("Authentication lock-out ended");
    }
    if (lockoutEndTime_) {
        const auto seconds = std::chrono::duration<double>(*lockoutEndTime_ - current).count();
        // Whole minutes rounded down, plus one, so a running lock-out is never recorded as 0: 90
        // seconds left gives 1 + 1 = 2, and 20 seconds gives 0 + 1 = 1.
        const auto remaining = static_cast<std::int64_t>(seconds / 60.0) + 1;
        recordAuthenticationAudit(false, boundary, {{"outcome", "denied_lockout"}, {"remainingMinutes", remaining}});
        throw SecurityError(SecurityError::Code::lockoutActive);
    }
    // The lock is set but no lock-out runs, as after a direct call of lockSystem(). The recorded 0
    // tells this apart from a timed lock-out, which records at least 1.
    if (isLocked.get()) {
        recordAuthenticationAudit(false, boundary, {{"outcome", "denied_lockout"}, {"remainingMinutes", 0}});
        throw SecurityError(SecurityError::Code::lockoutActive);
    }
}

Task<bool> AuthenticationService::performBiometricAuthentication(AuthBoundary boundary) {
    // Stays empty after a plain "no" or an unexpected exception; the failure handler counts an
    // empty code as punitive.
    std::optional<int> failureCode;
    if (!environment_.evaluator) {
        logger_.error("No device-owner check is available — refusing");
        failureCode = static_cast<int>(DeviceOwnerCheckOutcome::notAvailable);
    } else {
        try {
            auto evaluation = environment_.evaluator->evaluate(std::string(prompt(boundary)));
            const bool confirmed = co_await std::move(evaluation);
            if (confirmed) {
                isAuthenticated.set(true);
                failedAttempts_ = 0;
                lastSuccessfulAuthentication_ = now();
                recordAuthenticationAudit(true, boundary, {{"outcome", "success"}});
                co_return true;
            }
            // A plain "no" counts like a wrong password.
        } catch (const DeviceOwnerCheckError& error) {
            failureCode = error.code();
        } catch (const std::exception& error) {
            logger_.error("The device-owner check broke: {}", {pub(error.what())});
        }
    }
    // C++ does not allow co_await inside a catch handler, so the hop to the main executor comes
    // after the handlers, before the failure state is changed.
    co_await resumeOn(environment_.main);
    handleAuthenticationFailure(failureCode, boundary);
    if (failureCode == static_cast<int>(DeviceOwnerCheckOutcome::notAvailable) ||
        failureCode == static_cast<int>(DeviceOwnerCheckOutcome::notInteractive)) {
        throw DeviceOwnerCheckUnavailable(static_cast<DeviceOwnerCheckOutcome>(*failureCode));
    }
    if (failureCode == static_cast<int>(DeviceOwnerCheckOutcome::userCancel)) throw DeviceOwnerCheckCancelled();
    throw SecurityError(SecurityError::Code::authenticationFailed);
}

void AuthenticationService::handleAuthenticationFailure(std::optional<int> code, AuthBoundary boundary) {
    // Leaves before the count and before the last success is dropped, so a cancelled prompt does
    // not close an open reuse window. An empty code or -1 does not match the list and goes on to
    // be counted.
    if (code &&
        std::find(nonPunitiveAuthErrors.begin(), nonPunitiveAuthErrors.end(), *code) != nonPunitiveAuthErrors.end()) {
        logger_.info("Authentication not completed (non-punitive: {}) — not counted toward lockout", {pub(*code)});
        recordAuthenticationAudit(false, boundary,
                                  {{"outcome", "cancelled"}, {"punitive", false}, {"laErrorCode", *code}});
        return;
    }
    ++failedAttempts_;
    logger_.error("Authentication failed (attempt {}/{})", {pub(failedAttempts_), pub(maxFailedAttempts)});
    recordAuthenticationAudit(false, boundary,
                              {{"outcome", "failed"}, {"punitive", true}, {"failedAttempts", failedAttempts_}});
    if (failedAttempts_ >= maxFailedAttempts) {
        // The fifth failure gives 0 doublings and 5 minutes, the sixth 10, the seventh 20, the
        // eighth 40; the ninth would give 80 and is cut to 60. The limit of 8 keeps the power
        // small however far the count grows.
        const int doublings = std::min(failedAttempts_ - maxFailedAttempts, 8);
        const double minutes = std::min(5.0 * std::pow(2.0, doublings), 60.0);
        // Without this end time, the lock set below would be one that enforceLockout() does not
        // lift.
        lockoutEndTime_ = now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double, std::ratio<60>>(minutes));
        logger_.error("Max authentication attempts reached. Lockout for {} minutes", {pub(authMinutesText(minutes))});
        recordAuthenticationAudit(false, boundary,
                                  {{"outcome", "lockout"},
                                   {"failedAttempts", failedAttempts_},
                                   {"maxFailedAttempts", maxFailedAttempts},
                                   {"lockoutMinutes", authMinutesText(minutes)}});
        lockSystem();
        announceLockdown("Max authentication attempts");
    }
    // The first four punitive failures do not lock, so this line is what closes the reuse window
    // for them.
    lastSuccessfulAuthentication_.reset();
}

void AuthenticationService::lockSystem() {
    isLocked.set(true);
    isAuthenticated.set(false);
    lastSuccessfulAuthentication_.reset();
    logger_.info("System locked");
    announceLockdown("Manual lock");
}

void AuthenticationService::announceLockdown(const std::string& reason) {
    if (environment_.lockdown != nullptr) {
        environment_.lockdown->securityLockdownActivated(reason);
    } else if (!saidNoLockdownListener_) {
        saidNoLockdownListener_ = true;
        logger_.error("A lockdown reaches no other part: what they show stays on screen ({})", {pub(reason)});
    }
}

void AuthenticationService::recordAuthenticationAudit(bool success, AuthBoundary boundary,
                                                      SecurityAuditLogger::Details extra) {
    extra.insert_or_assign("boundary", std::string(auditName(boundary)));
    if (!environment_.auditLogger) {
        if (!saidNoAuditLogger_) {
            saidNoAuditLogger_ = true;
            logger_.error("No audit log is available — authentication outcomes are not recorded");
        }
        return;
    }
    // The method is the check's own; with no check at all nothing was asked.
    const std::string method = environment_.evaluator ? environment_.evaluator->method() : "none";
    environment_.auditLogger->logAuthentication(success, method, std::nullopt, extra);
}

} // namespace velmora
