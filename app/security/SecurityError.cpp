#include "app/security/SecurityError.hpp"

namespace velmora {

SecurityError::SecurityError(Code code, std::optional<SecurityThreat> threat)
    : std::runtime_error(describe(code, threat)), code_(code), threat_(threat) {}

std::string SecurityError::describe(Code code, std::optional<SecurityThreat> threat) {
    switch (code) {
    case Code::threatDetected:
        return "Security threat detected: " +
               std::string(threat ? message(*threat) : message(SecurityThreat::suspiciousActivity));
    case Code::authenticationFailed: return "Authentication failed";
    case Code::biometricNotAvailable: return "Biometric authentication not available";
    case Code::biometricNotEnrolled: return "Biometric authentication not enrolled";
    case Code::sessionExpired: return "Security session expired";
    case Code::insufficientPermissions: return "Insufficient permissions";
    case Code::keyGenerationFailed: return "Failed to generate encryption key";
    case Code::keyRotationFailed: return "Failed to rotate encryption key";
    case Code::secureEnclaveUnavailable: return "Secure Enclave not available";
    case Code::memoryProtectionFailed: return "Memory protection failed";
    case Code::securityLevelInsufficient: return "Security level insufficient for operation";
    case Code::lockoutActive: return "Account temporarily locked";
    case Code::maxAttemptsExceeded: return "Maximum authentication attempts exceeded";
    }
    return {};
}

} // namespace velmora
