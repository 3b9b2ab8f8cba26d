/*
 * Checks what the typed logging calls of SecurityAuditLogger leave in the log, and that an event
 * sent through MasterKeyAuditSink arrives there whole. Both tests write through the logger, flush
 * its queue and read the events back with readAuditEvents, so writing and reading are tested
 * together. The clock stands still throughout, which lets timestamps be compared for equality.
 */
#include "AuditTestSupport.hpp"

#include "app/crypto/keychain/MasterKeyAuditSink.hpp"
#include "platform/foundation/ProcessInfo.hpp"

#include <set>

namespace velmora::testing {
namespace {

using EventType = SecurityAuditEvent::EventType;
using Severity = SecurityAuditEvent::Severity;
using Details = std::map<std::string, std::string>;
using Source = SecurityAuditLogger::ContentReplacementSource;

TEST_F(AuditLogTest, TypedOperationsFollowTheirConventions) {
    logger = makeLogger();
    const std::string now = "2025-03-01T12:00:00Z";
    const std::string me = ProcessInfo::userName();
    struct Case {
        const char* name;
        std::function<void()> call;
        EventType type;
        Severity severity;
        std::string userId;
        Details details;
    };
    // The rows are called in this order and later compared by index. Numbers and truth values
    // become text, 3 to "3" and true to "true". A caller's detail wins over the computed one, as
    // with the timestamp "mine". Without a user the process user is logged, while system
    // operations go under SYSTEM. A missing second argument of the quarantine call adds no key,
    // but a missing revision is written as "unknown". Content replaced by a peer is a sync event
    // by SYSTEM, a local edit a data access by the user.
    const Case cases[] = {
        {"plain event", [&] { logger->logSecurityEvent(EventType::authorization, {{"n", 3}, {"ok", true}}); },
         EventType::authorization, Severity::info, me, {{"n", "3"}, {"ok", "true"}}},
        {"failed authentication", [&] { logger->logAuthentication(false, "password", std::nullopt); },
         EventType::authentication, Severity::warning, me,
         {{"success", "false"}, {"method", "password"}, {"timestamp", now}}},
        {"authentication with caller details",
         [&] { logger->logAuthentication(true, "pam", "alice", {{"timestamp", "mine"}, {"extra", 1}}); },
         EventType::authentication, Severity::info, "alice",
         {{"success", "true"}, {"method", "pam"}, {"timestamp", "mine"}, {"extra", "1"}}},
        {"data access", [&] { logger->logDataAccess("ID", "reveal", "secret", false); }, EventType::dataAccess,
         Severity::info, me, {{"itemId", "ID"}, {"action", "reveal"}, {"classification", "secret"}, {"success", "false"}}},
        {"threat", [&] { logger->logSecurityThreat("t", Severity::critical, {{"threatType", "override"}}); },
         EventType::securityThreat, Severity::critical, me, {{"threatType", "override"}, {"detected", now}}},
        {"system", [&] { logger->logSystemEvent("restore", {{"count", 2}}); }, EventType::systemEvent,
         Severity::info, "SYSTEM", {{"action", "restore"}, {"count", "2"}}},
        {"retention", [&] { logger->logRetentionSweep("daily", 4, 1024, "30d", true, {{"action", "custom"}}); },
         EventType::complianceEvent, Severity::info, "SYSTEM",
         {{"action", "custom"}, {"sweep", "daily"}, {"itemCount", "4"}, {"bytesFreed", "1024"},
          {"policyValue", "30d"}, {"complianceActive", "true"}}},
        {"quarantine", [&] { logger->logHistoryIndexQuarantine("moved", std::nullopt); }, EventType::complianceEvent,
         Severity::warning, "SYSTEM", {{"action", "history_index_quarantine"}, {"disposition", "moved"}}},
        {"sync", [&] { logger->logSyncEvent("paused", Severity::error, {}); }, EventType::syncEvent, Severity::error,
         "SYSTEM", {{"action", "paused"}}},
        {"peer content", [&] { logger->logContentReplacement("ID", std::nullopt, Source::peer, 10); },
         EventType::syncEvent, Severity::info, "SYSTEM",
         {{"action", "content_replaced"}, {"itemId", "ID"}, {"source", "peer"}, {"revision", "unknown"},
          {"sizeBytes", "10"}}},
        {"local edit", [&] { logger->logContentReplacement("ID", 7, Source::localEdit, 0); }, EventType::dataAccess,
         Severity::info, me,
         {{"action", "content_replaced"}, {"itemId", "ID"}, {"source", "local_edit"}, {"revision", "7"},
          {"sizeBytes", "0"}}},
    };
    for (const auto& c : cases) c.call();
    logger->flushPendingWrites();
    // The end of the range is the very time the events carry, so it must count as inside.
    const auto events = logger->readAuditEvents(Date(0), Date::fromTimePoint(clock.wallNow()));
    // Stops here on a wrong count, since the loop uses the event's index on cases as well.
    ASSERT_EQ(events.size(), std::size(cases));
    std::set<std::string> sessions;
    std::set<Uuid> ids;
    for (std::size_t index = 0; index < events.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(events[index].type, cases[index].type);
        EXPECT_EQ(events[index].severity, cases[index].severity);
        EXPECT_EQ(events[index].userId, cases[index].userId);
        EXPECT_EQ(events[index].details, cases[index].details);
        EXPECT_EQ(events[index].ipAddress, "127.0.0.1");
        EXPECT_EQ(events[index].timestamp, Date::fromTimePoint(clock.wallNow()));
        sessions.insert(events[index].sessionId);
        ids.insert(events[index].id);
    }
    // A set drops duplicates, so equal sizes mean that no two events share a session or, below, an
    // id.
    EXPECT_EQ(sessions.size(), events.size());
    EXPECT_EQ(ids.size(), events.size());
}

TEST_F(AuditLogTest, TheKeyManagersEventsReachTheLogThroughItsSink) {
    logger = makeLogger();
    ManualExecutor keyQueue;
    MasterKeyAuditSink sink(keyQueue, std::weak_ptr<SecurityAuditSink>(logger));
    const auto event = sampleEvent(Date::fromTimePoint(clock.wallNow()), {{"event", "key_conflict"}},
                                   EventType::securityEvent);
    // Two steps lie between sending and reading: keyQueue has to run what the sink gave it, and
    // then the logger's own queue has to be flushed.
    sink.send(event);
    keyQueue.runUntilIdle();
    logger->flushPendingWrites();
    // Compares whole events, so the id, session and user made by sampleEvent must come through
    // unchanged.
    EXPECT_EQ(logger->readAuditEvents(Date(0), event.timestamp), std::vector<SecurityAuditEvent>{event});
}

} // namespace
} // namespace velmora::testing
