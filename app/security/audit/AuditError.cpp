/*
 * Builds the two kinds of audit failure, each through a factory that pairs a code with the text
 * what() returns.
 */
#include "app/security/audit/AuditError.hpp"

#include <utility>

namespace velmora {

AuditError::AuditError(Code code, std::string message, const std::string& description)
    : std::runtime_error(description), code_(code), message_(std::move(message)) {}

AuditError AuditError::exportFailed(std::string message) {
    // Composed before message is moved from below.
    const std::string description = "Audit export failed: " + message;
    return AuditError(Code::exportFailed, std::move(message), description);
}

AuditError AuditError::invalidDateRange() {
    return AuditError(Code::invalidDateRange, {}, "Invalid date range for audit export");
}

} // namespace velmora
