#include "app/security/SecurityThreat.hpp"

namespace velmora {

std::string_view rawValue(SecurityThreat threat) {
    switch (threat) {
    case SecurityThreat::screenRecordingDetected: return "screen_recording_detected";
    case SecurityThreat::suspiciousActivity: return "suspicious_activity";
    case SecurityThreat::unauthorizedAccess: return "unauthorized_access";
    case SecurityThreat::maliciousContent: return "malicious_content";
    case SecurityThreat::keyloggerDetected: return "keylogger_detected";
    case SecurityThreat::memoryDumpAttempt: return "memory_dump_attempt";
    }
    return {};
}

template <>
std::optional<SecurityThreat> fromRawValue<SecurityThreat>(std::string_view raw) {
    return memberWithRawValue<SecurityThreat>(allSecurityThreats, raw);
}

std::string_view message(SecurityThreat threat) {
    switch (threat) {
    case SecurityThreat::screenRecordingDetected: return "Screen recording software detected";
    case SecurityThreat::suspiciousActivity: return "Suspicious user activity detected";
    case SecurityThreat::unauthorizedAccess: return "Unauthorized access attempt";
    case SecurityThreat::maliciousContent: return "Malicious content detected";
    case SecurityThreat::keyloggerDetected: return "Keylogger software detected";
    case SecurityThreat::memoryDumpAttempt: return "Memory dump attempt detected";
    }
    return {};
}

} // namespace velmora
