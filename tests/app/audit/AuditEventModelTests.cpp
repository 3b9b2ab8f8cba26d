/*
 * Pins the two text forms of an audit event: the exact entry text the logger builds for a log
 * line, and the JSON object that decodes back into an event or is refused. Each test starts from a
 * sample event at a fixed time, changes one aspect and compares the outcome. The raw names of
 * types and severities and the messages of the error type are held fixed too, since stored logs
 * and callers depend on them.
 */
#include "AuditTestSupport.hpp"

#include <nlohmann/json.hpp>

namespace velmora::testing {
namespace {

using EventType = SecurityAuditEvent::EventType;

TEST(AuditEventModelTest, EntryTextIsSortedCompactJSONWithTheAddressOnlyWhenPresent) {
    // The map holds the details in key order, so "a" comes before "b" although "b" is given first.
    // The slash must come out as \/ and the extra 0.75 s must vanish from the timestamp.
    auto event = sampleEvent(Date::fromTimeIntervalSince1970(noonFirstOfMarch + 0.75), {{"b", "2"}, {"a", "x/y"}});
    // With id and session fixed, the whole text can be compared byte for byte. That matters
    // because a log line's hash is computed over this text, so one changed escape or key order
    // changes the hash.
    event.id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    event.sessionId = "S";
    EXPECT_EQ(SecurityAuditLogger::createStructuredLogEntry(event),
              R"({"details":{"a":"x\/y","b":"2"},"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("ipAddress":"127.0.0.1","sessionId":"S","severity":"info","timestamp":"2025-03-01T12:00:00Z",)"
              R"("type":"dataAccess","userId":"tester"})");
    event.ipAddress.reset();
    EXPECT_EQ(SecurityAuditLogger::createStructuredLogEntry(event).find("ipAddress"), std::string::npos);
}

TEST(AuditEventModelTest, DecodingNeedsEveryKeyButTheAddressAndKnownRawValues) {
    const auto base = sampleEvent(Date::fromTimeIntervalSince1970(noonFirstOfMarch)).toJSON();
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        bool decodes;
    };
    const Case cases[] = {
        {"unchanged", [](nlohmann::json&) {}, true},
        {"configurationChange", [](nlohmann::json& j) { j["type"] = "configurationChange"; }, true},
        {"unknown type", [](nlohmann::json& j) { j["type"] = "login"; }, false},
        {"unknown severity", [](nlohmann::json& j) { j["severity"] = "fatal"; }, false},
        {"no address", [](nlohmann::json& j) { j.erase("ipAddress"); }, true},
        {"null address", [](nlohmann::json& j) { j["ipAddress"] = nullptr; }, true},
        {"no session", [](nlohmann::json& j) { j.erase("sessionId"); }, false},
        {"number detail", [](nlohmann::json& j) { j["details"]["n"] = 3; }, false},
        {"extra key", [](nlohmann::json& j) { j["extra"] = true; }, true},
        {"bad date", [](nlohmann::json& j) { j["timestamp"] = "yesterday"; }, false},
    };
    // Every case changes its own copy of the base object, so no change leaks into the next case.
    for (const auto& c : cases) {
        auto json = base;
        c.change(json);
        const auto decoded = SecurityAuditEvent::fromJSON(json);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
        if (decoded && std::string(c.name) == "null address") {
            EXPECT_FALSE(decoded->ipAddress.has_value());
        }
        if (decoded && std::string(c.name) == "configurationChange") {
            EXPECT_EQ(decoded->type, EventType::configurationChange);
        }
    }
}

TEST(AuditEventModelTest, RawValuesRoundTripAndAllCasesLeaveOutSync) {
    // Relies on the enumerators running from 0 without gaps and on syncEvent being the last; one
    // added after it would not be reached here.
    for (int index = 0; index <= static_cast<int>(EventType::syncEvent); ++index) {
        const auto type = static_cast<EventType>(index);
        EXPECT_EQ(SecurityAuditEvent::eventType(SecurityAuditEvent::rawValue(type)), type);
    }
    EXPECT_EQ(SecurityAuditEvent::allEventTypes.size(), 8u);
    EXPECT_EQ(std::count(SecurityAuditEvent::allEventTypes.begin(), SecurityAuditEvent::allEventTypes.end(),
                         EventType::syncEvent),
              0);
    EXPECT_EQ(SecurityAuditEvent::rawValue(SecurityAuditEvent::Severity::critical), "critical");
}

TEST(AuditEventModelTest, TimestampsKeepWholeSecondsOnly) {
    // Nine tenths of a second tell cutting from rounding: 12:00:00.9 must decode as 12:00:00,
    // while rounding would give 12:00:01.
    const auto event = sampleEvent(Date::fromTimeIntervalSince1970(noonFirstOfMarch + 0.9));
    const auto decoded = SecurityAuditEvent::fromJSON(event.toJSON());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->timestamp, Date::fromTimeIntervalSince1970(noonFirstOfMarch));
}

TEST(AuditEventModelTest, ErrorsDescribeThemselves) {
    EXPECT_STREQ(AuditError::exportFailed("Logger deallocated").what(), "Audit export failed: Logger deallocated");
    EXPECT_STREQ(AuditError::invalidDateRange().what(), "Invalid date range for audit export");
}

} // namespace
} // namespace velmora::testing
