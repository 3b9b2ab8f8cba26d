/*
 * Drives the logger's own reading and exporting over three events recorded a minute apart, one of
 * which holds commas and quotes. The first tests call the synchronous functions and inspect the
 * files they leave in the Exports folder. The last goes through the awaited variants, which ask
 * the authorisation first and add an audit event of their own after success. The fixture writes
 * through the logger and flushes before reading, so the files hold everything logged so far.
 */
#include "AuditTestSupport.hpp"

#include "app/security/audit/AuditExport.hpp"

#include <nlohmann/json.hpp>

namespace velmora::testing {
namespace {

using EventType = SecurityAuditEvent::EventType;

// Adds three recorded events to the shared logger fixture. Tests address them by minute: at(0) is
// noon, at(1) the awkward event and at(2) the last.
class AuditExportTest : public AuditLogTest {
protected:
    void SetUp() override {
        logger = makeLogger();
        // Three events a minute apart, the middle one with awkward values.
        for (int minute = 0; minute < 3; ++minute) {
            auto event = sampleEvent(at(minute), minute == 1 ? std::map<std::string, std::string>{{"note", "say \"hi\", ok"}}
                                                             : std::map<std::string, std::string>{});
            if (minute == 1) event.userId = "doe, jane";
            logger->logSecurityEvent(event);
        }
        logger->flushPendingWrites();
    }
    static Date at(int minute) { return Date::fromTimeIntervalSince1970(noonFirstOfMarch + 60.0 * minute); }
    std::vector<SecurityAuditEvent> recorded() {
        // Events still waiting in the logger's queue would be missed by a read, hence the flush
        // first. The upper bound of 4e9 seconds lies in the year 2096.
        logger->flushPendingWrites();
        return logger->readAuditEvents(Date(0), Date::fromTimeIntervalSince1970(4e9));
    }
};

TEST_F(AuditExportTest, ReadingKeepsBoundsInclusiveSkipsNonEventsAndSortsAcrossFiles) {
    // With both bounds on the same instant, only an inclusive comparison at each end still finds
    // the event.
    EXPECT_EQ(logger->readAuditEvents(at(1), at(1)).size(), 1u);
    EXPECT_EQ(logger->readAuditEvents(at(0), at(2)).size(), 3u);
    // An older day file written later in the listing, and a line that is no event.
    IndependentChain chain(signingKey());
    // This event dates from 11:00 on 1 March but goes into the file named for 28 February. It must
    // still be found in a range that starts at 10:20 on 1 March, so the event's own timestamp
    // decides and not the day in the file name.
    auto early = sampleEvent(at(-60));
    writeText(dayFile("2025-02-28"), "not json at all\n" + chain.line(SecurityAuditLogger::createStructuredLogEntry(early)));
    const auto events = logger->readAuditEvents(at(-100), at(5));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.front(), early);
    // The early event takes index 0 after sorting, which moves the noon event to 1 and the awkward
    // one to 2.
    EXPECT_EQ(events[2].details.at("note"), "say \"hi\", ok");
    // A start after the end is refused by reading and by both kinds of export alike, rather than
    // giving an empty result.
    for (const auto& call : {std::function<void()>([&] { logger->readAuditEvents(at(1), at(0)); }),
                             std::function<void()>([&] { logger->createCSVExport(at(1), at(0)); }),
                             std::function<void()>([&] { logger->createAuditExport(at(1), at(0), {}); })}) {
        EXPECT_THROW(call(), AuditError);
    }
}

TEST_F(AuditExportTest, JSONExportIsSortedPrettyAndCarriesIntegrityOnlyWhenAsked) {
    const auto plain = logger->createAuditExport(at(0), at(1), {});
    EXPECT_EQ(plain.parent_path(), folder / "Exports");
    EXPECT_EQ(std::filesystem::status(plain).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string text = readText(plain);
    EXPECT_TRUE(text.starts_with("{\n  \"endDate\" : \"2025-03-01T12:01:00Z\",\n  \"events\" : ["));
    const auto document = AuditExport::fromJSON(nlohmann::json::parse(text));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->events.size(), 2u);
    EXPECT_EQ(document->validationPerformed, false);
    EXPECT_FALSE(document->integrityReports);
    // Searching the raw text proves that the key is left out altogether; a decoded null could look
    // the same as a missing key.
    EXPECT_EQ(text.find("integrityPassed"), std::string::npos);

    // File names carry the clock's second, so moving on by one gives the next export a name of its
    // own.
    clock.advance(std::chrono::seconds(1));
    const auto checked = logger->createAuditExport(at(0), at(5), {.validateSignatures = true});
    const auto valid = AuditExport::fromJSON(nlohmann::json::parse(readText(checked)));
    ASSERT_TRUE(valid && valid->integrityReports);
    EXPECT_EQ(valid->integrityPassed, true);
    EXPECT_EQ(valid->integrityReports->back().logFile, "Rotated-file inventory");

    auto l = lines();
    // Removing the middle event leaves the other lines unchanged, so only the link between them
    // shows the gap.
    l.erase(l.begin() + 1);
    writeText(dayFile(), joinLines(l));
    LogLines logs;
    // A broken chain does not stop the export: the file is still written, with integrityPassed
    // false, and the problem is logged as an error.
    const auto failed = AuditExport::fromJSON(
        nlohmann::json::parse(readText(logger->createAuditExport(at(0), at(5), {.validateSignatures = true}))));
    EXPECT_EQ(failed->integrityPassed, false);
    EXPECT_EQ(logs.count(LogLevel::error, "Audit export validation detected integrity issues"), 1);
}

TEST_F(AuditExportTest, CSVQuotesEveryFieldAndExportsOfOneSecondKeepDistinctNames) {
    const auto first = logger->createCSVExport(at(0), at(2));
    // The clock has not moved, so the base name is taken and _2 is appended. No event lies between
    // minutes 5 and 6, which leaves a file holding just the header row.
    const auto second = logger->createCSVExport(at(5), at(6));
    EXPECT_NE(first, second);
    EXPECT_EQ(first.filename(), "audit_export_1740830400.csv");
    EXPECT_EQ(second.filename(), "audit_export_1740830400_2.csv");
    const auto rows = splitLines(readText(first));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "Timestamp,Event Type,Severity,User ID,Session ID,Details");
    const auto events = recorded();
    EXPECT_EQ(rows[1], "\"2025-03-01T12:00:00Z\",\"dataAccess\",\"info\",\"tester\",\"" + events[0].sessionId + "\",\"\"");
    // Inside a quoted field the comma of "doe, jane" needs no escape, while each inner quote is
    // doubled: say "hi" becomes say ""hi"".
    EXPECT_EQ(rows[2], "\"2025-03-01T12:01:00Z\",\"dataAccess\",\"info\",\"doe, jane\",\"" + events[1].sessionId +
                           "\",\"note:say \"\"hi\"\", ok\"");
    EXPECT_EQ(readText(second), "Timestamp,Event Type,Severity,User ID,Session ID,Details\n");
    // Exports never land among the audit files.
    EXPECT_FALSE(std::filesystem::exists(auditDirectory() / first.filename()));
}

TEST_F(AuditExportTest, ExportsAskTheAuthorisationAndRecordOnlySuccess) {
    const auto location = syncWait(logger->exportAuditLogsAsCSV(at(0), at(2)));
    EXPECT_TRUE(std::filesystem::exists(location));
    EXPECT_EQ(authorizer->sources(), std::vector<std::string>{"SecurityAuditLogger.exportAuditLogsAsCSV"});
    // Reads the log afresh on each call, so the counts below include whatever the export just
    // before has recorded.
    const auto exports = [&] {
        std::vector<SecurityAuditEvent> found;
        for (const auto& event : recorded()) {
            if (event.type == EventType::complianceEvent) found.push_back(event);
        }
        return found;
    };
    ASSERT_EQ(exports().size(), 1u);
    EXPECT_EQ(exports()[0].details, (std::map<std::string, std::string>{
                                         {"action", "audit_export"},
                                         {"format", "csv"},
                                         {"source", "SecurityAuditLogger.exportAuditLogsAsCSV"}}));

    authorizer->refuse = true;
    EXPECT_THROW(syncWait(logger->exportAuditLogs(at(0), at(2), {})), AuditError);
    EXPECT_EQ(authorizer->sources().back(), "SecurityAuditLogger.exportAuditLogs");
    // The refused export has added neither an event nor a file: both counts still stand at one
    // from the CSV export.
    EXPECT_EQ(exports().size(), 1u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "Exports"), {}), 1);

    authorizer->refuse = false;
    const auto json = syncWait(logger->exportAuditLogs(at(0), at(2), {.includeIntegrityReport = true}));
    EXPECT_EQ(json.extension(), ".json");
    ASSERT_EQ(exports().size(), 2u);
    EXPECT_EQ(exports()[1].details.at("format"), "json");
}

} // namespace
} // namespace velmora::testing
