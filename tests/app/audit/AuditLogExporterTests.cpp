/*
 * Runs the exporter that turns recorded events into report files, from choosing the events to
 * publishing the result and listing earlier reports. The fixture logs one event of each of four
 * types half a minute before the clock's time, and its requests cover just the minute before that
 * time. An export is a task on the main executor which also waits for the logger's queue, so the
 * fixture keeps pumping that executor until the task is done. The exporter, the logger and the
 * tests share one folder, one clock and one authoriser, which lets a test steer names, order and
 * refusals.
 */
#include "AuditTestSupport.hpp"

#include "app/security/audit/AuditExport.hpp"
#include "app/security/audit/AuditLogExporter.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <thread>

namespace velmora::testing {
namespace {

using EventType = SecurityAuditEvent::EventType;
using Types = std::set<EventType>;

// Sets up a logger with four events and an exporter on top of it. File creation dates come from a
// map the tests fill, so the order of the listing does not hang on the file system.
class AuditExporterTest : public AuditLogTest {
protected:
    void SetUp() override {
        logger = makeLogger();
        for (const auto type : {EventType::authentication, EventType::dataAccess, EventType::securityEvent,
                                EventType::syncEvent}) {
            logger->logSecurityEvent(sampleEvent(start().addingTimeInterval(-30), {{"say", "\"hi\""}, {"n", "1"}}, type));
        }
        logger->flushPendingWrites();
        exporter = makeExporter();
    }
    // Without an argument the builder is an empty function, which makes requests for a compliance
    // report fail. The other formats work without it.
    std::unique_ptr<AuditLogExporter> makeExporter(AuditLogExporter::ComplianceReportBuilder report = {}) {
        return std::make_unique<AuditLogExporter>(AuditLogExporter::Environment{
            logger, authorizer, folder / "Exports", main, clock, std::move(report),
            [this](const std::filesystem::path& file) -> std::optional<Date> {
                // Counting the lookups lets a test see whether a listing was rebuilt or came from
                // the cache. A file missing from the map has no creation date.
                ++creationDateReads;
                const auto found = creationDates.find(file.filename().string());
                if (found == creationDates.end()) return std::nullopt;
                return found->second;
            },
            "UTC"});
    }
    static Date start() { return Date::fromTimeIntervalSince1970(noonFirstOfMarch); }
    AuditExportRequest request(AuditExportFormat format = AuditExportFormat::json) {
        AuditExportRequest made;
        // The minute before now: the exports' own audit events fall outside it.
        made.startDate = start().addingTimeInterval(-60);
        made.endDate = start().addingTimeInterval(-1);
        made.format = format;
        return made;
    }
    // Runs an export on the main executor while the audit queue works.
    AuditExportResult run(Task<AuditExportResult> task) {
        auto handle = spawn(main, std::move(task));
        // The executor advances only when it is pumped here, so blocking on the handle instead
        // would leave the export's continuations waiting for ever. The short sleep gives the audit
        // queue's thread time to work.
        while (!handle.isDone()) {
            main.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An exception thrown inside the task comes out of this call, which is what the
        // EXPECT_THROW checks around run() build on.
        return handle.result();
    }
    std::vector<SecurityAuditEvent> recordedExports() {
        logger->flushPendingWrites();
        std::vector<SecurityAuditEvent> found;
        for (const auto& event : logger->readAuditEvents(Date(0), Date::fromTimeIntervalSince1970(4e9))) {
            if (event.type == EventType::complianceEvent) found.push_back(event);
        }
        return found;
    }

    std::map<std::string, Date> creationDates;
    int creationDateReads = 0;
    // Declared after creationDates and therefore destroyed before it; the exporter holds a
    // callback that reads that map through the fixture.
    std::unique_ptr<AuditLogExporter> exporter;
};

TEST_F(AuditExporterTest, EventsAreSelectedByTypeSetThenFrameworkThenAll) {
    // Both selectors are optional so that "not given" differs from "given but empty": no type set
    // means no restriction by type, while an empty set selects nothing.
    struct Case {
        const char* name;
        std::optional<AuditComplianceFramework> framework;
        std::optional<Types> types;
        Types expected;
        std::string namePrefix;
    };
    const Case cases[] = {
        {"everything", std::nullopt, std::nullopt,
         {EventType::authentication, EventType::dataAccess, EventType::securityEvent, EventType::syncEvent},
         "velmora_audit_2025-03-01_120000"},
        {"gdpr", AuditComplianceFramework::gdpr, std::nullopt, {EventType::authentication, EventType::dataAccess},
         "velmora_audit_gdpr_"},
        {"soc 2 leaves out sync", AuditComplianceFramework::soc2, std::nullopt,
         {EventType::authentication, EventType::dataAccess, EventType::securityEvent}, "velmora_audit_soc_2_"},
        {"set over framework", AuditComplianceFramework::pciDSS, Types{EventType::syncEvent}, {EventType::syncEvent},
         "velmora_audit_pci_dss_"},
        {"empty set", std::nullopt, Types{}, {}, "velmora_audit_"},
    };
    // All cases export within the same second, and the first and last have no framework, so their
    // base names are equal. Checking just the prefix leaves room for the suffix that keeps such
    // names apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = request();
        made.framework = c.framework;
        // When both are given, the type set alone picks the events, but the framework still shapes
        // the name: the PCI DSS case exports one sync event to a file starting with
        // velmora_audit_pci_dss_.
        made.eventTypes = c.types;
        const auto result = run(exporter->exportAudit(made));
        const auto document = AuditExport::fromJSON(nlohmann::json::parse(readText(result.fileURL)));
        ASSERT_TRUE(document);
        Types written;
        for (const auto& event : document->events) written.insert(event.type);
        EXPECT_EQ(written, c.expected);
        // One event was logged per type, so the number of types expected is also the number of
        // events.
        EXPECT_EQ(result.eventCount, static_cast<std::int64_t>(c.expected.size()));
        EXPECT_TRUE(result.fileURL.filename().string().starts_with(c.namePrefix)) << result.fileURL;
        EXPECT_EQ(result.fileURL.extension(), ".json");
        EXPECT_EQ(document->validationPerformed, false);
        EXPECT_FALSE(document->integrityPassed);
    }
}

TEST_F(AuditExporterTest, AFinishedExportIsPublishedAndRecorded) {
    auto made = request(AuditExportFormat::csv);
    made.includeIntegrityVerification = true;
    const auto result = run(exporter->exportAudit(made));
    EXPECT_EQ(result.format, AuditExportFormat::csv);
    EXPECT_EQ(result.eventCount, 4);
    EXPECT_EQ(result.fileSizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(result.fileURL)));
    EXPECT_TRUE(result.integrityVerified);
    EXPECT_EQ(result.dateRange, std::make_pair(made.startDate, made.endDate));
    EXPECT_EQ(exporter->lastExport.get(), result);
    EXPECT_FALSE(exporter->isExporting.get());
    const auto rows = splitLines(readText(result.fileURL));
    // A header and one row for each of the four events.
    ASSERT_EQ(rows.size(), 5u);
    // Details are joined as key=value pairs in key order, separated by "; ". The row ends in three
    // quotes: a doubled one closing "hi" and the one closing the field.
    EXPECT_TRUE(rows[1].ends_with(",\"n=1; say=\"\"hi\"\"\"")) << rows[1];
    const auto recorded = recordedExports();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].details, (std::map<std::string, std::string>{
                                       {"action", "audit_export"},
                                       {"format", "CSV"},
                                       {"framework", "none"},
                                       {"event_count", "4"},
                                       {"file_size", std::to_string(result.fileSizeBytes)}}));
    EXPECT_EQ(authorizer->sources(), std::vector<std::string>{"AuditLogExporter"});
}

TEST_F(AuditExporterTest, TheReportsFolderAndEveryReportAreTheUsersAlone) {
    const auto mode = [](const std::filesystem::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type bits and keeps the permission bits along with set-user-ID,
        // set-group-ID and sticky, so a stray special bit would fail the comparison too.
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(folder / "Exports"), 0700u);
    const auto report = run(exporter->exportAudit(request()));
    EXPECT_EQ(mode(report.fileURL), 0600u);
    // A folder left readable by an earlier version is narrowed at the next start.
    ASSERT_EQ(::chmod((folder / "Exports").c_str(), 0755), 0);
    exporter = makeExporter();
    EXPECT_EQ(mode(folder / "Exports"), 0700u);
}

TEST_F(AuditExporterTest, RefusalsAndBadRangesLeaveNoTrace) {
    authorizer->refuse = true;
    EXPECT_THROW(run(exporter->exportAudit(request())), AuditError);
    authorizer->refuse = false;
    auto backwards = request();
    // One second after the end is enough to turn the range round.
    backwards.startDate = backwards.endDate.addingTimeInterval(1);
    try {
        run(exporter->exportAudit(backwards));
        // FAIL records the failure and returns from the test; it throws nothing, so the handler
        // below cannot swallow it.
        FAIL() << "exported a backwards range";
    } catch (const AuditError& error) {
        EXPECT_EQ(error, AuditError::invalidDateRange());
    }
    // The busy flag must drop on failure as well as on success, or observers would see an export
    // running for ever.
    EXPECT_FALSE(exporter->isExporting.get());
    EXPECT_FALSE(exporter->lastExport.get());
    EXPECT_TRUE(recordedExports().empty());
    EXPECT_TRUE(exporter->listExports().empty());
}

TEST_F(AuditExporterTest, VerifiedJSONCarriesTheFullReportAndExportsOfOneSecondDoNotCollide) {
    auto made = request();
    made.includeIntegrityVerification = true;
    const auto first = run(exporter->exportAudit(made));
    // The clock stands still between the two exports, so the names can differ only through a
    // suffix.
    const auto second = run(exporter->exportAudit(made));
    EXPECT_NE(first.fileURL, second.fileURL);
    EXPECT_TRUE(std::filesystem::exists(first.fileURL));
    const auto document = AuditExport::fromJSON(nlohmann::json::parse(readText(second.fileURL)));
    ASSERT_TRUE(document && document->integrityReports);
    EXPECT_EQ(document->integrityPassed, true);
    EXPECT_EQ(document->validationPerformed, true);
    EXPECT_EQ(document->integrityReports->size(), 2u); // today's file and the inventory
}

TEST_F(AuditExporterTest, ComplianceReportsComeFromTheirBuilder) {
    EXPECT_THROW(run(exporter->exportAudit(request(AuditExportFormat::complianceReport))), AuditError);
    std::size_t seen = 0;
    exporter = makeExporter([&](const std::vector<SecurityAuditEvent>& events, const AuditExportRequest&) {
        seen = events.size();
        return std::string("# Report\n");
    });
    const auto result = run(exporter->exportAudit(request(AuditExportFormat::complianceReport)));
    // The attempt that failed above fell in the same second, yet this name has no suffix: the
    // failure left no file holding it.
    EXPECT_EQ(result.fileURL.filename(), "velmora_audit_2025-03-01_120000.md");
    EXPECT_EQ(readText(result.fileURL), "# Report\n");
    EXPECT_EQ(seen, 4u);
}

TEST_F(AuditExporterTest, ListingIsNewestFirstAndCachedWhileTheFolderIsUnchanged) {
    for (const auto* name : {"a.json", "b.json", "c.json"}) writeText(folder / "Exports" / name, "{}");
    // The date of b.json is left out on purpose: files without a date sort after those with one,
    // giving c (10 s), a (0 s), b.
    creationDates = {{"a.json", start()}, {"c.json", start().addingTimeInterval(10)}};
    const auto names = [](const std::vector<std::filesystem::path>& paths) {
        std::vector<std::string> result;
        for (const auto& path : paths) result.push_back(path.filename().string());
        return result;
    };
    EXPECT_EQ(names(exporter->listExports()), (std::vector<std::string>{"c.json", "a.json", "b.json"}));
    const int reads = creationDateReads;
    exporter->listExports();
    // An unchanged count proves that the second listing looked up no dates again.
    EXPECT_EQ(creationDateReads, reads);

    clock.advance(std::chrono::seconds(30));
    const auto result = run(exporter->exportAudit(request()));
    // Must be set before the next listing, or the new report would count as undated and sort last.
    // Its arrival in the folder is what makes the cached list stale.
    creationDates[result.fileURL.filename().string()] = start().addingTimeInterval(30);
    EXPECT_EQ(names(exporter->listExports()).front(), result.fileURL.filename().string());
}

TEST_F(AuditExporterTest, TheLastThirtyDaysAreCalendarDays) {
    const auto result = run(exporter->exportLast30Days());
    // The exporter was built with the UTC zone, which has no clock changes, so thirty calendar
    // days are exactly 30 × 86,400 seconds. In a zone with summer time the two could differ by an
    // hour.
    EXPECT_EQ(result.dateRange.first, Date::fromTimeIntervalSince1970(noonFirstOfMarch - 30 * 86400.0));
    EXPECT_EQ(result.dateRange.second, start());
    EXPECT_TRUE(result.integrityVerified);
    EXPECT_EQ(result.format, AuditExportFormat::json);
}

} // namespace
} // namespace velmora::testing
