/*
 * Turns a date range of audit events into a file in the export folder, and lists what that folder
 * holds. An export moves to the main executor, waits for authorisation, fetches the events from
 * the audit logger, filters them and passes them to the writer for the requested format. It then
 * publishes the result and logs a complianceEvent. The listing is cached against the folder's
 * modification time, and a finished export drops that cache.
 */
#include "app/security/audit/AuditLogExporter.hpp"

#include "app/security/audit/AuditError.hpp"
#include "app/security/audit/AuditExport.hpp"
#include "app/security/audit/AuditLogExportFiles.hpp"
#include "app/security/audit/SecurityAuditLogger.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

// Because of AT_SYMLINK_NOFOLLOW a symbolic link is dated by its own birth time, not its target's.
std::optional<Date> birthTime(const std::filesystem::path& file) {
    struct statx info {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0) return std::nullopt;
    // The call can succeed on a file system that keeps no birth time. The bit is then clear and
    // stx_btime means nothing, so the mask has to be checked as well as the return code.
    if ((info.stx_mask & STATX_BTIME) == 0) return std::nullopt;
    return Date::fromTimeIntervalSince1970(static_cast<double>(info.stx_btime.tv_sec) +
                                           info.stx_btime.tv_nsec / 1e9);
}

// The same moment `days` calendar days earlier in the zone (empty: the system's).
Date calendarDaysBefore(Date moment, int days, const std::string& timeZone) {
    // ICU reports errors through this status. Each step below runs only while it shows success,
    // since after a failed creation there may be no calendar to call.
    UErrorCode status = U_ZERO_ERROR;
    // createInstance adopts the zone object, so only the calendar needs an owner here.
    std::unique_ptr<icu::Calendar> calendar(
        timeZone.empty() ? icu::Calendar::createInstance(status)
                         : icu::Calendar::createInstance(icu::TimeZone::createTimeZone(timeZone.c_str()), status));
    // ICU counts milliseconds and Date counts seconds, hence the factor here and the division on
    // the way back.
    if (U_SUCCESS(status)) calendar->setTime(moment.timeIntervalSince1970() * 1000.0, status);
    // Calendar days keep the local time of day. Going back 30 days over a one-hour spring change
    // covers 719 hours, not 720.
    if (U_SUCCESS(status)) calendar->add(UCAL_DATE, -days, status);
    if (U_SUCCESS(status)) {
        const UDate shifted = calendar->getTime(status);
        if (U_SUCCESS(status)) return Date::fromTimeIntervalSince1970(shifted / 1000.0);
    }
    // Fallback when ICU fails: days of exactly 86400 seconds, so 30 days are 2592000 seconds and
    // the local hour may shift across a clock change.
    return moment.addingTimeInterval(-86400.0 * days);
}

} // namespace

// The parameter is moved into environment_ first, so the formatter must read the zone from the
// member. This relies on environment_ being declared before nameFormatter_.
AuditLogExporter::AuditLogExporter(Environment environment)
    : environment_(std::move(environment)),
      nameFormatter_("yyyy-MM-dd_HHmmss", "en_US_POSIX", environment_.timeZone) {
    // Both are dereferenced without a check during an export, so a missing one is refused here.
    if (!environment_.auditLogger || !environment_.authorizer) {
        throw std::invalid_argument("the audit exporter needs the audit log and an export authoriser");
    }
    // With the default filled in, listExports can call creationDate unconditionally. The report
    // builder stays optional and is checked when used.
    if (!environment_.creationDate) environment_.creationDate = birthTime;
    // The reports name what was copied and when: their folder is the user's alone (an older,
    // wider one is narrowed). A folder that cannot be made now makes the first export fail on its write.
    try {
        Files::ensurePrivateDirectory(environment_.exportDirectory);
    } catch (const std::exception& error) {
        logger_.error("The audit reports' folder could not be made private: {}", {priv(std::string(error.what()))});
    }
}

Date AuditLogExporter::now() const { return Date::fromTimePoint(environment_.clock.wallNow()); }

// The name resolves to one second. Two exports for the same framework within a second share a
// stem, and writeUnique then gives the second one "_2".
std::string AuditLogExporter::exportFileStem(const std::optional<AuditComplianceFramework>& framework) const {
    std::string stem = "velmora_audit";
    if (framework) stem.append("_").append(fileNamePart(*framework));
    stem.append("_").append(nameFormatter_.format(now()));
    return stem;
}

// The request is taken by value so that it lives in the coroutine frame across the suspensions.
Task<AuditExportResult> AuditLogExporter::exportAudit(AuditExportRequest request) {
    co_await resumeOn(environment_.main);
    // A refusal throws here, before isExporting is raised, so nothing has to be undone.
    co_await environment_.authorizer->authorize("AuditLogExporter");
    isExporting.set(true);
    logger_.info("Starting audit export: {}, framework: {}",
                 {pub(std::string(rawValue(request.format))),
                  pub(request.framework ? std::string(rawValue(*request.framework)) : std::string("none"))});
    // The failure is held until isExporting has been lowered, then rethrown. A failed export
    // leaves lastExport and the listing cache as they were and logs no event here.
    std::optional<AuditExportResult> result;
    std::exception_ptr failure;
    try {
        result = co_await run(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        isExporting.set(false);
        std::rethrow_exception(failure);
    }
    lastExport.set(result);
    // The new file also changes the folder's modification time, but two changes may fall within
    // one timestamp step. Dropping the cache makes the next listing read the folder regardless.
    listingCache_.reset();
    // Logged after the events were fetched, so an export does not contain its own record. The
    // count is that of the selected events.
    environment_.auditLogger->logSecurityEvent(
        SecurityAuditEvent::EventType::complianceEvent,
        {{"action", "audit_export"},
         {"format", std::string(rawValue(request.format))},
         {"framework", request.framework ? std::string(rawValue(*request.framework)) : std::string("none")},
         {"event_count", result->eventCount},
         {"file_size", result->fileSizeBytes}});
    logger_.info("Audit export complete: {} events, {} bytes", {pub(result->eventCount), pub(result->fileSizeBytes)});
    isExporting.set(false);
    co_return *result;
}

Task<AuditExportResult> AuditLogExporter::run(AuditExportRequest request) {
    // Throws invalidDateRange when the start lies after the end, before any file is written.
    const auto events = co_await environment_.auditLogger->fetchAuditEvents(request.startDate, request.endDate);
    std::vector<SecurityAuditEvent> selected;
    for (const auto& event : events) {
        // An explicit set of event types wins over the framework, and with neither every event
        // passes. A request with both is filtered by eventTypes alone, though the file name still
        // carries the framework. A set that is present but empty selects nothing.
        const bool chosen = request.eventTypes  ? request.eventTypes->contains(event.type)
                            : request.framework ? selectedEventTypes(*request.framework).contains(event.type)
                                                : true;
        if (chosen) selected.push_back(event);
    }
    std::filesystem::path file;
    switch (request.format) {
    case AuditExportFormat::json:
        file = co_await generateJSONExport(selected, request);
        break;
    case AuditExportFormat::csv:
        file = generateCSVExport(selected, request);
        break;
    case AuditExportFormat::complianceReport:
        file = generateComplianceReport(selected, request);
        break;
    }
    AuditExportResult result;
    result.fileURL = file;
    result.format = request.format;
    result.eventCount = static_cast<std::int64_t>(selected.size());
    result.dateRange = {request.startDate, request.endDate};
    // Measured on the written file; file_size throws if it cannot be read, and the export then
    // counts as failed.
    result.fileSizeBytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
    result.generatedAt = now();
    result.integrityVerified = request.includeIntegrityVerification;
    co_return result;
}

// The references stay valid across the suspension because run awaits this task while its own
// locals are alive.
Task<std::filesystem::path> AuditLogExporter::generateJSONExport(const std::vector<SecurityAuditEvent>& events,
                                                                 const AuditExportRequest& request) {
    AuditExport document;
    if (request.includeIntegrityVerification) {
        // The integrity report takes no dates, so it is not limited to the requested range.
        // Without verification both integrity fields stay unset.
        document.integrityReports = co_await environment_.auditLogger->fullIntegrityReport();
        document.integrityPassed = std::all_of(document.integrityReports->begin(), document.integrityReports->end(),
                                               [](const AuditIntegrityReport& report) { return report.isValid; });
    }
    document.exportDate = now();
    document.startDate = request.startDate;
    document.endDate = request.endDate;
    document.events = events;
    document.validationPerformed = request.includeIntegrityVerification;
    co_return AuditLogExportFiles::writeUnique(environment_.exportDirectory, exportFileStem(request.framework), ".json",
                                               document.fileText());
}

std::filesystem::path AuditLogExporter::generateCSVExport(const std::vector<SecurityAuditEvent>& events,
                                                          const AuditExportRequest& request) {
    // Details are written as key=value here, while the logger's own CSV export uses a colon.
    return AuditLogExportFiles::writeUnique(environment_.exportDirectory, exportFileStem(request.framework), ".csv",
                                            AuditLogExportFiles::csvText(events, "="));
}

std::filesystem::path AuditLogExporter::generateComplianceReport(const std::vector<SecurityAuditEvent>& events,
                                                                 const AuditExportRequest& request) {
    // Checked after the events were read but before writing, so no file is left behind.
    if (!environment_.complianceReport) throw AuditError::exportFailed("Compliance reports are not available");
    return AuditLogExportFiles::writeUnique(environment_.exportDirectory, exportFileStem(request.framework), ".md",
                                            environment_.complianceReport(events, request));
}

Task<AuditExportResult> AuditLogExporter::exportLast30Days() {
    // The clock is read when the method is called, so time spent waiting for authorisation does
    // not move the range.
    const Date end = now();
    AuditExportRequest request;
    request.startDate = calendarDaysBefore(end, 30, environment_.timeZone);
    request.endDate = end;
    request.format = AuditExportFormat::json;
    request.includeIntegrityVerification = true;
    return exportAudit(request);
}

std::optional<Date> AuditLogExporter::directoryModificationDate() const {
    // The error_code form turns a missing folder into an empty result instead of an exception.
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(environment_.exportDirectory, error);
    if (error) return std::nullopt;
    // file_clock may count from a different epoch than the system clock, so its value has to be
    // converted before it becomes a Date.
    const auto system = std::chrono::file_clock::to_sys(modified);
    return Date::fromTimePoint(std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
}

std::vector<std::filesystem::path> AuditLogExporter::listExports() {
    // Read before the folder is walked. If a file arrives during the walk, the cached time is
    // older than the folder's and the next call lists again.
    const auto modified = directoryModificationDate();
    // A folder's time changes when entries are added, removed or renamed, not when a file's
    // content is rewritten, which is enough for a list of paths.
    if (listingCache_ && modified && listingCache_->directoryModified == *modified) return listingCache_->exports;
    std::vector<std::pair<std::filesystem::path, Date>> entries;
    try {
        for (const auto& entry : std::filesystem::directory_iterator(environment_.exportDirectory)) {
            if (entry.path().filename().string().starts_with(".")) continue;
            entries.emplace_back(entry.path(),
                                 environment_.creationDate(entry.path()).value_or(Date(-63113904000.0)));
        }
    } catch (const std::exception&) {
        // A folder that cannot be walked gives an empty list that is not cached, so the next call
        // tries again.
        listingCache_.reset();
        return {};
    }
    // Files with equal dates keep the order in which the folder returned them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& lhs, const auto& rhs) { return lhs.second > rhs.second; });
    std::vector<std::filesystem::path> exports;
    for (auto& entry : entries) exports.push_back(std::move(entry.first));
    // Without a modification time there is nothing to compare later, so the list is returned
    // uncached.
    if (modified) {
        listingCache_ = ListingCache{*modified, exports};
    } else {
        listingCache_.reset();
    }
    return exports;
}

} // namespace velmora
