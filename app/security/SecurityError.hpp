#pragma once

#include "app/security/SecurityThreat.hpp"

#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The error of the security services. what() is the user-facing description.
class SecurityError : public std::runtime_error {
public:
    enum class Code {
        threatDetected,
        authenticationFailed,
        biometricNotAvailable,
        biometricNotEnrolled,
        sessionExpired,
        insufficientPermissions,
        keyGenerationFailed,
        keyRotationFailed,
        secureEnclaveUnavailable,
        memoryProtectionFailed,
        securityLevelInsufficient,
        lockoutActive,
        maxAttemptsExceeded,
    };

    static SecurityError threatDetected(SecurityThreat threat) { return SecurityError(Code::threatDetected, threat); }
    // Any case but threatDetected.
    explicit SecurityError(Code code) : SecurityError(code, std::nullopt) {}

    Code code() const { return code_; }
    // The threat of threatDetected; none for the other cases.
    std::optional<SecurityThreat> threat() const { return threat_; }
    std::string errorDescription() const { return what(); }

    friend bool operator==(const SecurityError& a, const SecurityError& b) {
        return a.code_ == b.code_ && a.threat_ == b.threat_;
    }

private:
    SecurityError(Code code, std::optional<SecurityThreat> threat);
    static std::string describe(Code code, std::optional<SecurityThreat> threat);

    Code code_;
    std::optional<SecurityThreat> threat_;
};

} // namespace velmora
