/*
 * Translates the history's audit calls into entries of the security audit logger. Each method
 * makes a single logger call, filling in with fixed arguments what the history does not state.
 * Local and peer replacements end in the same logger call and are told apart by the source passed.
 */
#include "app/history/SecurityAuditHistoryOperationAudit.hpp"

#include "app/security/audit/SecurityAuditLogger.hpp"

namespace velmora {

namespace {

// The two Details types are converted entry by entry; empty details give an empty result.
SecurityAuditLogger::Details converted(const HistoryOperationAudit::Details& details) {
    SecurityAuditLogger::Details out;
    for (const auto& [key, value] : details) out.emplace(key, value);
    return out;
}

} // namespace

void SecurityAuditHistoryOperationAudit::systemEvent(const std::string& action, const Details& details) {
    logger_.logSystemEvent(action, converted(details));
}

// The user parameter is unnamed because its value is dropped: a user missing from `details` does
// not reach the logger through this call.
void SecurityAuditHistoryOperationAudit::complianceEvent(const std::string&, const Details& details) {
    // The entry carries the user in its "userId" detail; the event's own user
    // is the logged-in user, as for every event the logger writes.
    logger_.logSecurityEvent(SecurityAuditEvent::EventType::complianceEvent, converted(details));
}

void SecurityAuditHistoryOperationAudit::retentionSweep(const std::string& sweep, std::int64_t itemCount,
                                                        std::int64_t bytesFreed, const std::string& policyValue) {
    logger_.logRetentionSweep(sweep, itemCount, bytesFreed, policyValue, false);
}

// The revision may be absent for a local edit, and is passed on as absent; the peer variant below
// always has a number.
void SecurityAuditHistoryOperationAudit::contentReplacement(const std::string& itemId,
                                                            std::optional<std::int64_t> revision,
                                                            std::int64_t sizeBytes) {
    logger_.logContentReplacement(itemId, revision, SecurityAuditLogger::ContentReplacementSource::localEdit,
                                  sizeBytes);
}

// sync edit merge
void SecurityAuditHistoryOperationAudit::peerContentReplacement(const std::string& itemId, std::int64_t revision,
                                                                std::int64_t sizeBytes) {
    logger_.logContentReplacement(itemId, revision, SecurityAuditLogger::ContentReplacementSource::peer, sizeBytes);
}

} // namespace velmora
