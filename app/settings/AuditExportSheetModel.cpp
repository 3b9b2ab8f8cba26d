/*
 * Builds an audit exporter with its authorisation hooks, and runs exports for two views: a fixed
 * 30-day one, and one with a chosen period, format and framework. Both await the exporter and turn
 * a thrown std::exception into error text that the view reads afterwards. The sheet goes from save
 * dialog to request, export and copy, and its result and saved path change only once the copy has
 * succeeded. The models keep their state in plain members without a lock, so calls on one model
 * must not overlap across threads.
 */
#include "app/settings/AuditExportSheetModel.hpp"

#include "app/security/auth/AuditExportAuthorizer.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Clock.hpp"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace velmora {

namespace {

// The same moment `days` calendar days earlier in the zone (empty: the system's).
Date sheetPeriodStart(Date end, int days, const std::string& timeZone) {
    // ICU reports failure through `status`, so each step runs only while the earlier ones
    // succeeded. Calendar days keep the local time of day: across a spring clock change of one
    // hour, 30 days back is 719 hours, not 720. ICU times are in milliseconds, hence the factor of
    // 1000.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        timeZone.empty() ? icu::Calendar::createInstance(status)
                         : icu::Calendar::createInstance(icu::TimeZone::createTimeZone(timeZone.c_str()), status));
    if (U_SUCCESS(status)) calendar->setTime(end.timeIntervalSince1970() * 1000.0, status);
    if (U_SUCCESS(status)) calendar->add(UCAL_DATE, -days, status);
    if (U_SUCCESS(status)) {
        const UDate shifted = calendar->getTime(status);
        if (U_SUCCESS(status)) return Date::fromTimeIntervalSince1970(shifted / 1000.0);
    }
    // Without a working calendar, a day is taken as 86400 seconds, so the start may be an hour off
    // across a clock change.
    return end.addingTimeInterval(-86400.0 * days);
}

std::string sheetFileExtension(AuditExportFormat format) {
    switch (format) {
    case AuditExportFormat::json:
        return ".json";
    case AuditExportFormat::csv:
        return ".csv";
    case AuditExportFormat::complianceReport:
        return ".md";
    }
    return ".json";
}

Task<bool> refuseWithoutOwnerCheck() { co_return false; }

// `policy` is taken by value so that the coroutine frame owns it and does not depend on the lambda
// that started it. `allowAuditExport` counts only while the policy is enabled; a disabled policy
// permits the export.
Task<bool> dashboardPolicyAllows(std::function<AdminAuditExportPolicy()> policy) {
    const AdminAuditExportPolicy current = policy();
    co_return current.isEnabled ? current.allowAuditExport : true;
}

Task<bool> dashboardAlwaysAsksOwner() { co_return true; }

} // namespace

std::shared_ptr<AuditLogExporter> DashboardAuditExporter::make(Inputs inputs) {
    if (!inputs.auditLogger || !inputs.policy || !inputs.main || !inputs.clock) {
        throw std::invalid_argument("The dashboard's audit exporter needs the audit log, the policy, the main executor "
                                    "and a clock");
    }
    // A missing owner check is replaced by one that answers false, so the exporter can still be
    // built but its exports are refused, with the cause logged once here.
    auto ownerCheck = std::move(inputs.freshOwnerCheck);
    if (!ownerCheck) {
        Logger("AuditExport").error("No device-owner check was given: every audit export from the settings is refused");
        ownerCheck = [] { return refuseWithoutOwnerCheck(); };
    }
    AuditExportAuthorizer::Operations operations;
    operations.isPolicyAllowed = [policy = inputs.policy] { return dashboardPolicyAllows(policy); };
    operations.isBiometricRequired = [] { return dashboardAlwaysAsksOwner(); };
    operations.performBiometricAuth = std::move(ownerCheck);
    // The denial hook holds the log weakly and does not extend its life; a denial arriving after
    // the log is gone leaves no entry.
    std::weak_ptr<SecurityAuditLogger> log = inputs.auditLogger;
    operations.logDenial = [log](const std::string& reason, const std::string& source) {
        if (const auto logger = log.lock()) {
            logger->logSecurityEvent(
                SecurityAuditEvent::EventType::authorization,
                {{"action", "audit_export"}, {"decision", "denied"}, {"reason", reason}, {"source", source}});
        }
    };
    AuditLogExporter::Environment environment{inputs.auditLogger,
                                              std::make_shared<AuditExportAuthorizer>(std::move(operations)),
                                              inputs.exportDirectory,
                                              *inputs.main,
                                              *inputs.clock,
                                              std::move(inputs.complianceReport),
                                              {},
                                              std::string()};
    return std::make_shared<AuditLogExporter>(std::move(environment));
}

AuditQuickExportModel::AuditQuickExportModel(std::shared_ptr<AuditLogExporter> exporter)
    : exporter_(std::move(exporter)) {
    if (!exporter_) throw std::invalid_argument("The quick audit export needs the exporter");
}

Task<void> AuditQuickExportModel::run() {
    error_.reset();
    // This copy lives in the coroutine frame and keeps the exporter alive across the suspension,
    // independently of the member.
    const std::shared_ptr<AuditLogExporter> exporter = exporter_;
    try {
        auto exporting = exporter->exportLast30Days();
        co_await std::move(exporting);
    } catch (const std::exception& failure) {
        error_ = failure.what();
    }
}

AuditExportSheetModel::AuditExportSheetModel(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.exporter || !environment_.clock) {
        throw std::invalid_argument("The audit export sheet needs the exporter and a clock");
    }
}

// Out-of-range input is moved to the nearest limit, so 0 becomes 1 and 400 becomes 365; the
// period's start therefore always lies before its end.
void AuditExportSheetModel::setDays(int days) { days_ = std::clamp(days, minimumDays, maximumDays); }

std::string AuditExportSheetModel::periodText() const { return "Period: " + std::to_string(days_) + " days"; }

// The period ends at the moment of the call, so two calls with the same choices give different
// dates. A framework is sent only with a compliance report, whatever `framework` holds, and the
// organisation stays unset when no lookup was given.
AuditExportRequest AuditExportSheetModel::request() const {
    AuditExportRequest request;
    request.endDate = Date::fromTimePoint(environment_.clock->wallNow());
    request.startDate = sheetPeriodStart(request.endDate, days_, environment_.timeZone);
    request.format = format;
    if (format == AuditExportFormat::complianceReport) request.framework = framework;
    request.includeIntegrityVerification = includeIntegrity;
    if (environment_.organizationId) request.organizationId = environment_.organizationId();
    return request;
}

// The framework reaches the file stem under the same condition as in request(), so a JSON or CSV
// name never carries one left over from an earlier choice.
std::string AuditExportSheetModel::suggestedFileName() const {
    const std::optional<AuditComplianceFramework> chosen =
        showsFramework() ? std::optional(framework) : std::nullopt;
    return environment_.exporter->exportFileStem(chosen) + sheetFileExtension(format);
}

std::string AuditExportSheetModel::resultText(const AuditExportResult& result) {
    return "Exported " + std::to_string(result.eventCount) + " events";
}

Task<void> AuditExportSheetModel::performExport() {
    // A call made while an export is suspended returns before touching the error or opening
    // another dialog.
    if (running_) co_return;
    // Only the error is cleared: the result and path of the last successful export survive a
    // cancelled or failed attempt.
    exportError_.reset();
    if (!environment_.chooseDestination) {
        exportError_ = noSaveDialogMessage;
        co_return;
    }
    const auto destination = environment_.chooseDestination(suggestedFileName());
    if (!destination) co_return;
    running_ = true;
    std::optional<AuditExportResult> result;
    try {
        // The request is built after the dialog closes, so the period ends at the export and not
        // when the dialog opened.
        auto exporting = environment_.exporter->exportAudit(request());
        result = co_await std::move(exporting);
    } catch (const std::exception& failure) {
        exportError_ = failure.what();
    }
    // Reached after success and after a caught failure alike, so the sheet can export again. On
    // failure `result` is still empty and nothing is copied.
    running_ = false;
    if (result) saveCopy(*result, *destination);
}

void AuditExportSheetModel::saveCopy(const AuditExportResult& result, const std::filesystem::path& destination) {
    std::error_code error;
    // The user may have picked the exporter's own output file, and a file must not be copied onto
    // itself. The comparison can also report an error, for instance when the destination does not
    // exist yet, so that error is cleared before the copy sets its own.
    if (!std::filesystem::equivalent(result.fileURL, destination, error)) {
        error.clear();
        std::filesystem::copy_file(result.fileURL, destination, std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    if (error) {
        Logger("AuditExport").error("Could not copy the audit report to the chosen place: {}", {pub(error.message())});
        // The exporter's file stays in its folder, so the message names it and the user can still
        // find the report.
        exportError_ = "The report was written to " + result.fileURL.filename().string() +
                       " in the export folder but could not be saved as " + destination.filename().string() + ": " +
                       error.message();
        return;
    }
    savedTo_ = destination;
    exportResult_ = result;
}

std::string auditExportFileIcon(const std::filesystem::path& file) {
    // The extension includes the dot and starts at the last one, so "a.b.csv" gives ".csv". A file
    // named just ".json" has no extension and gets the plain "doc".
    const std::string extension = file.extension().string();
    if (extension == ".json") return "doc.text";
    if (extension == ".csv") return "tablecells";
    if (extension == ".md") return "doc.richtext";
    return "doc";
}

std::string auditLastExportText(const AuditExportResult& result) {
    return "Last export: " + std::to_string(result.eventCount) + " events";
}

} // namespace velmora
