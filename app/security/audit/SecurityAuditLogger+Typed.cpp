/*
 * Turns typed calls such as sign-ins, data access, threats and sync actions into audit events with
 * a fixed set of detail keys. The typed methods pick an event type, a severity and an acting user,
 * lay any extra details over their own, and have makeEvent build the event. It then goes to the
 * logSecurityEvent overload that takes a finished event, which queues it for writing. Nothing here
 * touches the log file or the hash chain, and no method waits for its entry to reach the disk.
 */
#include "app/security/audit/SecurityAuditLogger.hpp"

#include "platform/foundation/ProcessInfo.hpp"

namespace velmora {

namespace {

using EventType = SecurityAuditEvent::EventType;
using Severity = SecurityAuditEvent::Severity;

// Base details with the caller's pairs set over them.
SecurityAuditLogger::Details merged(SecurityAuditLogger::Details base, const SecurityAuditLogger::Details& caller) {
    // The caller wins on a shared key: base {action: a} with caller {action: b, n: 1} gives
    // {action: b, n: 1}. A plain insert would keep the base value instead.
    for (const auto& [key, value] : caller) base.insert_or_assign(key, value);
    return base;
}

} // namespace

// Runs on the calling thread, so the id and the time belong to the moment of the call even when
// the queue writes the entry later. Entries are chained in the order they are queued, which can
// differ from timestamp order when several threads log at once.
SecurityAuditEvent SecurityAuditLogger::makeEvent(EventType type, Severity severity, std::string userId,
                                                  const Details& details) const {
    SecurityAuditEvent event;
    event.id = Uuid::random();
    event.timestamp = now();
    event.type = type;
    event.severity = severity;
    event.userId = std::move(userId);
    // Typed values become text here, so a flag or a count reaches the log as a string.
    for (const auto& [key, value] : details) event.details.emplace(key, value.text());
    event.sessionId = ProcessInfo::globallyUniqueString();
    event.ipAddress = "127.0.0.1";
    return event;
}

void SecurityAuditLogger::logSecurityEvent(EventType type, const Details& details) {
    logSecurityEvent(makeEvent(type, Severity::info, ProcessInfo::userName(), details));
}

void SecurityAuditLogger::logAuthentication(bool success, const std::string& method,
                                            const std::optional<std::string>& userId, const Details& details) {
    // This time is read separately from the event's own timestamp, so the two can differ slightly.
    const Details base{{"success", success}, {"method", method}, {"timestamp", now().iso8601String()}};
    logSecurityEvent(makeEvent(EventType::authentication, success ? Severity::info : Severity::warning,
                               userId.value_or(ProcessInfo::userName()), merged(base, details)));
}

void SecurityAuditLogger::logDataAccess(const std::string& itemId, const std::string& action,
                                        const std::string& classification, bool success) {
    logSecurityEvent(makeEvent(EventType::dataAccess, Severity::info, ProcessInfo::userName(),
                               {{"itemId", itemId},
                                {"action", action},
                                {"classification", classification},
                                {"success", success}}));
}

void SecurityAuditLogger::logSecurityThreat(const std::string& threatType, Severity severity,
                                            const Details& details) {
    const Details base{{"threatType", threatType}, {"detected", now().iso8601String()}};
    logSecurityEvent(makeEvent(EventType::securityThreat, severity, ProcessInfo::userName(), merged(base, details)));
}

void SecurityAuditLogger::logSystemEvent(const std::string& action, const Details& details) {
    logSecurityEvent(makeEvent(EventType::systemEvent, Severity::info, systemUserId,
                               merged({{"action", action}}, details)));
}

// A key in extra that matches one of the fixed ones replaces it, so additional figures need names
// of their own.
void SecurityAuditLogger::logRetentionSweep(const std::string& sweep, std::int64_t itemCount,
                                            std::int64_t bytesFreed, const std::string& policyValue,
                                            bool complianceActive, const Details& extra) {
    const Details base{{"action", "retention_sweep"},   {"sweep", sweep},
                       {"itemCount", itemCount},         {"bytesFreed", bytesFreed},
                       {"policyValue", policyValue},     {"complianceActive", complianceActive}};
    logSecurityEvent(makeEvent(EventType::complianceEvent, Severity::info, systemUserId, merged(base, extra)));
}

void SecurityAuditLogger::logHistoryIndexQuarantine(const std::string& disposition,
                                                    const std::optional<std::string>& destinationName) {
    Details details{{"action", "history_index_quarantine"}, {"disposition", disposition}};
    // Without a destination the key is left out rather than written empty, so a reader can tell
    // the two apart.
    if (destinationName) details.insert_or_assign("destinationName", *destinationName);
    logSecurityEvent(makeEvent(EventType::complianceEvent, Severity::warning, systemUserId, details));
}

void SecurityAuditLogger::logSyncEvent(const std::string& action, Severity severity, const Details& details) {
    logSecurityEvent(makeEvent(EventType::syncEvent, severity, systemUserId, merged({{"action", action}}, details)));
}

void SecurityAuditLogger::logContentReplacement(const std::string& itemId, std::optional<std::int64_t> revision,
                                                ContentReplacementSource source, std::int64_t sizeBytes) {
    // The source decides both the type and the actor: a peer's change is a sync event by the
    // system user, a local edit is a data access by the process's user. A missing revision is
    // written as "unknown", so the key is present either way.
    const bool peer = source == ContentReplacementSource::peer;
    const Details details{{"action", "content_replaced"},
                          {"itemId", itemId},
                          {"source", peer ? "peer" : "local_edit"},
                          {"revision", revision ? std::to_string(*revision) : std::string("unknown")},
                          {"sizeBytes", sizeBytes}};
    logSecurityEvent(makeEvent(peer ? EventType::syncEvent : EventType::dataAccess, Severity::info,
                               peer ? std::string(systemUserId) : ProcessInfo::userName(), details));
}

} // namespace velmora
