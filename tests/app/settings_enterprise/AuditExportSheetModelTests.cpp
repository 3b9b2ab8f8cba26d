/*
 * Exports audit events through the sheet and the quick export, using a real log, a real exporter
 * and a temporary folder. The dialog, the owner's answer, the policy and the organisation are
 * fixture members read through callbacks, so a test sets them and then runs the export. drive()
 * runs that export to its end on the manual executor. The results are checked on the model, on
 * disk and in the audit log, where refusals leave entries of their own.
 */
#include "app/settings/AuditExportSheetModel.hpp"

#include "app/audit/AuditTestSupport.hpp"
#include "app/security/audit/AuditLogExporter.hpp"

#include <thread>

namespace velmora::testing {
namespace {

using EventType = SecurityAuditEvent::EventType;

// The sheet and the quick export over the dashboard's exporter, a real audit log and a
// device-owner check that answers as told and counts how often it was asked.
class AuditExportSheetTest : public AuditLogTest {
protected:
    void SetUp() override {
        logger = makeLogger();
        // The event lies one hour before the clock's noon, so it falls inside even the shortest
        // export period and accounts for the "1 events" expected later.
        logger->logSecurityEvent(sampleEvent(Date::fromTimeIntervalSince1970(noonFirstOfMarch - 3600)));
        // The event is flushed so that it is in the log before an export reads it.
        logger->flushPendingWrites();
        exporter = makeDashboardExporter(true);
    }

    // Without an owner check the callback is left unset, which stands for a device that has no way
    // to ask. The exporter is expected to refuse then, not to go ahead.
    std::shared_ptr<AuditLogExporter> makeDashboardExporter(bool withOwnerCheck) {
        DashboardAuditExporter::Inputs inputs;
        inputs.auditLogger = logger;
        // The policy is read at the time of the call, so a later change to the member reaches an
        // exporter that already exists.
        inputs.policy = [this] { return policy; };
        if (withOwnerCheck) {
            // The coroutine reaches the fixture through its lambda's capture, so the stored
            // function must outlive a task it has started.
            inputs.freshOwnerCheck = [this]() -> Task<bool> {
                ++ownerChecks;
                co_return ownerAnswer;
            };
        }
        inputs.exportDirectory = folder / "Exports";
        inputs.main = &main;
        inputs.clock = &clock;
        // The report is reduced to the number of events, which makes the exported text exact and
        // easy to compare.
        inputs.complianceReport = [](const std::vector<SecurityAuditEvent>& events, const AuditExportRequest&) {
            return "# Report\n" + std::to_string(events.size()) + " events\n";
        };
        return DashboardAuditExporter::make(std::move(inputs));
    }

    // The sheet gets a plain pointer to the exporter, so the exporter passed in must outlive the
    // sheet.
    std::unique_ptr<AuditExportSheetModel> makeSheet(AuditLogExporter& target) {
        AuditExportSheetModel::Environment environment;
        environment.exporter = &target;
        environment.clock = &clock;
        environment.organizationId = [this] { return organization; };
        // The suggested name is recorded before the answer is given, so it can be checked. An
        // empty destination is the answer of a cancelled dialog.
        environment.chooseDestination = [this](const std::string& suggested) -> std::optional<std::filesystem::path> {
            suggestedNames.push_back(suggested);
            return destination;
        };
        environment.timeZone = "UTC";
        return std::make_unique<AuditExportSheetModel>(std::move(environment));
    }

    // The executor makes progress only when it is pumped, so it is run until the task is done. The
    // short sleep gives other threads time to hand work back. There is no time limit: a task that
    // does not finish hangs the test.
    void drive(Task<void> task) {
        auto handle = spawn(main, std::move(task));
        while (!handle.isDone()) {
            main.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        handle.result();
    }

    std::vector<SecurityAuditEvent> recorded(EventType type) {
        // Writes still waiting would be absent from the read, so they are flushed before counting.
        logger->flushPendingWrites();
        std::vector<SecurityAuditEvent> found;
        for (const auto& event : logger->readAuditEvents(Date(0), Date::fromTimeIntervalSince1970(4e9))) {
            if (event.type == type) found.push_back(event);
        }
        return found;
    }

    std::size_t exportedFiles() {
        std::error_code error;
        std::size_t count = 0;
        // With the error code, a folder that does not exist yields an empty range and not an
        // exception, so the count is 0 before the first export.
        for (const auto& entry : std::filesystem::directory_iterator(folder / "Exports", error)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    AdminAuditExportPolicy policy{false, true, false};
    bool ownerAnswer = true;
    int ownerChecks = 0;
    std::optional<Uuid> organization;
    // Empty means that the save dialog was cancelled.
    std::optional<std::filesystem::path> destination;
    std::vector<std::string> suggestedNames;
    std::shared_ptr<AuditLogExporter> exporter;
};

TEST_F(AuditExportSheetTest, OpensOnASoc2ReportOfThirtyDaysAndClampsThePeriod) {
    auto sheet = makeSheet(*exporter);
    EXPECT_EQ(sheet->format, AuditExportFormat::complianceReport);
    EXPECT_EQ(sheet->framework, AuditComplianceFramework::soc2);
    EXPECT_EQ(sheet->days(), 30);
    EXPECT_TRUE(sheet->includeIntegrity);
    // The period is held between 1 and 365 days: 0 and -4 become 1, 366 becomes 365, and the
    // limits themselves are kept.
    const std::pair<int, int> periods[] = {{0, 1}, {-4, 1}, {1, 1}, {365, 365}, {366, 365}, {90, 90}};
    for (const auto& [asked, kept] : periods) {
        sheet->setDays(asked);
        EXPECT_EQ(sheet->days(), kept) << asked;
    }
    sheet->setDays(1);
    EXPECT_EQ(sheet->periodText(), "Period: 1 days");
}

TEST_F(AuditExportSheetTest, TheRequestCarriesTheFrameworkOnlyForAReportAndTheOrganisationWhenLoaded) {
    auto sheet = makeSheet(*exporter);
    sheet->setDays(7);
    auto request = sheet->request();
    EXPECT_EQ(request.framework, AuditComplianceFramework::soc2);
    EXPECT_EQ(request.endDate, Date::fromTimeIntervalSince1970(noonFirstOfMarch));
    // The period ends at the clock's present and starts whole days of 86400 seconds earlier, here
    // seven.
    EXPECT_EQ(request.startDate, Date::fromTimeIntervalSince1970(noonFirstOfMarch - 7 * 86400));
    EXPECT_FALSE(request.organizationId);
    EXPECT_FALSE(request.eventTypes);
    EXPECT_TRUE(request.includeIntegrityVerification);
    EXPECT_TRUE(sheet->suggestedFileName().ends_with(".md"));

    // The framework is changed before the format switches to JSON. The request then leaves it out,
    // but the sheet has to remember it.
    sheet->framework = AuditComplianceFramework::hipaa;
    sheet->format = AuditExportFormat::json;
    organization = Uuid::random();
    request = sheet->request();
    EXPECT_FALSE(request.framework);
    EXPECT_EQ(request.organizationId, organization);
    EXPECT_TRUE(sheet->suggestedFileName().ends_with(".json"));
    // The hidden choice is kept for when the report is chosen again.
    sheet->format = AuditExportFormat::complianceReport;
    EXPECT_EQ(sheet->request().framework, AuditComplianceFramework::hipaa);
}

TEST_F(AuditExportSheetTest, AnExportIsRefusedWithoutAFreshOwnerCheck) {
    // "asked" is the number of owner checks expected, which shows how far the export got before it
    // was refused.
    struct Case {
        const char* name;
        bool hasCheck;
        bool answer;
        AdminAuditExportPolicy policy;
        const char* error;
        int asked;
        const char* reason;
    };
    // A declined check and an absent one give the same message and reason, but the count is 1 and
    // 0. A forbidding policy also gives 0 although a check exists, so the policy is decided before
    // the owner is asked.
    const Case cases[] = {
        {"the owner declines", true, false, {false, true, false},
         "Audit export failed: Authentication required to export audit logs.", 1, "biometric_auth_declined"},
        {"no owner check here", false, true, {false, true, false},
         "Audit export failed: Authentication required to export audit logs.", 0, "biometric_auth_declined"},
        {"the policy forbids exports", true, true, {true, false, false},
         "Audit export failed: Audit export is disabled by admin policy.", 0, "admin_policy_denied"},
    };
    for (const auto& c : cases) {
        ownerChecks = 0;
        ownerAnswer = c.answer;
        policy = c.policy;
        auto target = makeDashboardExporter(c.hasCheck);
        auto sheet = makeSheet(*target);
        sheet->format = AuditExportFormat::json;
        destination = folder / (std::string(c.name) + ".json");
        // The log is shared by the cases and keeps the earlier refusals, so this counts the
        // increase and not the total.
        const auto denialsBefore = recorded(EventType::authorization).size();
        drive(sheet->performExport());
        EXPECT_EQ(sheet->exportError(), c.error) << c.name;
        EXPECT_FALSE(sheet->exportResult()) << c.name;
        EXPECT_EQ(ownerChecks, c.asked) << c.name;
        EXPECT_FALSE(std::filesystem::exists(*destination)) << c.name;
        // The exporter's own folder must stay empty too, not just the chosen destination.
        EXPECT_EQ(exportedFiles(), 0u) << c.name;
        const auto denials = recorded(EventType::authorization);
        ASSERT_EQ(denials.size(), denialsBefore + 1) << c.name;
        EXPECT_EQ(denials.back().details.at("reason"), c.reason);
        EXPECT_EQ(denials.back().details.at("decision"), "denied");
    }
}

TEST_F(AuditExportSheetTest, WithTheCheckTheReportIsSavedWhereChosenAndAudited) {
    auto sheet = makeSheet(*exporter);
    destination = folder / "chosen-report.md";
    drive(sheet->performExport());
    // The message is evaluated only when the assertion fails, so the error is read just when there
    // is one.
    ASSERT_FALSE(sheet->exportError()) << *sheet->exportError();
    ASSERT_TRUE(sheet->exportResult());
    EXPECT_EQ(ownerChecks, 1);
    EXPECT_EQ(sheet->savedTo(), destination);
    // The exporter writes a file of its own, and the file at the chosen path must have the same
    // contents.
    EXPECT_EQ(readText(*destination), readText(sheet->exportResult()->fileURL));
    EXPECT_EQ(readText(*destination), "# Report\n1 events\n");
    EXPECT_EQ(AuditExportSheetModel::resultText(*sheet->exportResult()), "Exported 1 events");
    EXPECT_EQ(exporter->lastExport.get(), sheet->exportResult());
    ASSERT_EQ(suggestedNames.size(), 1u);
    // The framework's title "SOC 2" appears in lower case with an underscore in the file name.
    EXPECT_TRUE(suggestedNames[0].starts_with("velmora_audit_soc_2_")) << suggestedNames[0];
    auto exports = recorded(EventType::complianceEvent);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].details.at("action"), "audit_export");
    EXPECT_EQ(exports[0].details.at("framework"), "SOC 2");

    // A second export asks the owner again; its failure shows under the earlier success.
    ownerAnswer = false;
    drive(sheet->performExport());
    EXPECT_EQ(ownerChecks, 2);
    EXPECT_EQ(sheet->exportError(), "Audit export failed: Authentication required to export audit logs.");
    EXPECT_TRUE(sheet->exportResult());
    EXPECT_EQ(recorded(EventType::complianceEvent).size(), 1u);
}

TEST_F(AuditExportSheetTest, ACancelledSaveDialogExportsNothingAndAMissingOneSaysSo) {
    auto sheet = makeSheet(*exporter);
    destination.reset();
    drive(sheet->performExport());
    // The dialog comes before the owner check, so cancelling it does not bother the owner.
    EXPECT_EQ(ownerChecks, 0);
    EXPECT_FALSE(sheet->exportError());
    EXPECT_FALSE(sheet->exportResult());
    EXPECT_EQ(exportedFiles(), 0u);

    // No dialog callback is set here. That must give an error, unlike a cancelled dialog, which
    // ends without one.
    AuditExportSheetModel::Environment environment;
    environment.exporter = exporter.get();
    environment.clock = &clock;
    AuditExportSheetModel withoutDialog(std::move(environment));
    drive(withoutDialog.performExport());
    EXPECT_EQ(withoutDialog.exportError(), AuditExportSheetModel::noSaveDialogMessage);
    EXPECT_EQ(ownerChecks, 0);
}

TEST_F(AuditExportSheetTest, ADestinationThatCannotBeWrittenIsAnErrorNotASuccess) {
    auto sheet = makeSheet(*exporter);
    sheet->format = AuditExportFormat::csv;
    // The parent folder is not created, so the file cannot be written even though the owner and
    // the policy allow the export.
    destination = folder / "no-such-folder" / "report.csv";
    drive(sheet->performExport());
    ASSERT_TRUE(sheet->exportError());
    EXPECT_NE(sheet->exportError()->find("could not be saved as report.csv"), std::string::npos) << *sheet->exportError();
    EXPECT_FALSE(sheet->exportResult());
    // No path may be reported as saved when the write has failed.
    EXPECT_FALSE(sheet->savedTo());
}

TEST_F(AuditExportSheetTest, TheQuickExportAsksTheOwnerAndKeepsItsErrorUntilTheNextRun) {
    AuditQuickExportModel quick(exporter);
    ownerAnswer = false;
    drive(quick.run());
    EXPECT_EQ(quick.error(), "Audit export failed: Authentication required to export audit logs.");
    ownerAnswer = true;
    drive(quick.run());
    EXPECT_FALSE(quick.error());
    ASSERT_TRUE(exporter->lastExport.get());
    // The sample event and the first run's refusal, both within the 30 days.
    EXPECT_EQ(auditLastExportText(*exporter->lastExport.get()), "Last export: 2 events");
    EXPECT_EQ(ownerChecks, 2);
    // The refused first run left no file, so the list holds just the second.
    EXPECT_EQ(exporter->listExports().size(), 1u);
}

TEST(AuditExportFileIcons, ChosenByTheExactExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.json", "doc.text"}, {"a.csv", "tablecells"}, {"a.md", "doc.richtext"},
        {"a.txt", "doc"},       {"a.JSON", "doc"},       {"a", "doc"},
    };
    for (const auto& [name, icon] : cases) EXPECT_EQ(auditExportFileIcon(name), icon) << name;
}

} // namespace
} // namespace velmora::testing
